#pragma once
// Where a document's files live: every path is the document root, "/", the
// identifier and an extension. The root is used as it stands (set without a
// trailing slash). The index is always "<id>.tif.db", whatever the image's
// extension.

#include <string>

#include "scan/store/Document.h"

namespace quire {

// root/id.tif
std::string GetImageFullPath(const std::string& sDocumentID);
// root/id.tif.db
std::string GetTifDBFullPath(const std::string& sDocumentID);
// The index path of a document; empty without a document.
std::string GetDocumentTifDBFullPath(const DocumentPtr& objDoc);
// root/id.ext
std::string GetFullPathForExt(const std::string& sDocumentID, const std::string& sExt);
// root/id.DocType ("tif" when DocType is empty); empty without a document.
std::string GetDocumentImageFullPath(const DocumentPtr& objDoc);

}  // namespace quire
