#pragma once
// The document index "<id>.tif.db" beside each document image: a `Document`
// root holding one empty `Page` element per page, in page order, each with
// the attributes No, IsBlankPage and BarcodeValue in that order. Written as
// UTF-8 without a declaration or indentation; flags as "True"/"False".

#include <string>

#include "scan/store/Document.h"

namespace quire {

// The index text of a document ("<Document/>" for one without pages).
std::string DocumentIndexXml(const Document& document);

// Reads the index of a document in the root. Null when there is no index
// file; a file that is not well-formed gives a document without pages;
// elements that do not make a page are skipped. Two pages with the same No
// make the read fail (logged, null).
DocumentPtr GetDocumentForTifDB(const std::string& sDocumentID);

// Writes the document's index through a work file of its own that is
// renamed over the old index once complete and flushed, so a failed or
// interrupted save keeps the previous index.
bool SaveDocumentToTifDB(const DocumentPtr& objDoc);

}  // namespace quire
