#pragma once
// Deleting a document's files and finding a free document name in the
// document root.

#include <string>

#include "scan/store/Document.h"

namespace quire {

// Deletes the image (a failure shows the file helper's message) and then,
// whatever that gave, the index and its backup. The result is the image
// deletion's; files already gone count as deleted.
bool DeleteDocument(const DocumentPtr& objDoc);

// Deletes root/id.tif and, only when that succeeded, the index and its
// backup (with messages).
bool DeleteDocumentForDocumentID(const std::string& sDocumentID);

// The identifier itself when no root/id.tif exists, else id_N for the first
// N from iStartIndex up to 1000 with no such file; empty when all are taken.
std::string MakeOnlyOneFileName(const std::string& sDocumentID, int iStartIndex = 2);

}  // namespace quire
