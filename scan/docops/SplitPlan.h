#pragma once
// Planning a split over a document's page list: which source pages go into
// which new document, and under which identifier. Nothing here touches a
// file; the pages are the source's own Page objects, shared, not copied.

#include <functional>
#include <string>
#include <vector>

#include "scan/store/Page.h"

namespace quire {

struct PlannedDocument {
    std::string DocumentID;
    std::vector<PagePtr> Pages;
};

using IdentifierSource = std::function<std::string()>;
// Whether a document file of that identifier already lies in the batch.
using DocumentFileExists = std::function<bool(const std::string& documentId)>;

// A blank page starts a new document and is its first page, or belongs to no
// document when `removeBlankPage` is set (so two blank pages in a row, or a
// blank last page, leave a document without pages).
std::vector<PlannedDocument> PlanBlankPageSplit(const std::vector<PagePtr>& pages,
                                                bool removeBlankPage,
                                                const IdentifierSource& newId);

// Documents of `pageNums` pages each, the last one holding the rest; a value
// below 1 keeps every page in one document.
std::vector<PlannedDocument> PlanPageCountSplit(const std::vector<PagePtr>& pages, int pageNums,
                                                const IdentifierSource& newId);

// A page with a barcode starts a new document (as its first page unless
// `removeBarcodePage`); pages before the first barcode page form a document
// of their own. With `nameByBarcode` a barcode-started document is named by
// its barcode text, made a safe file name and unique in the batch and the
// split. Throws when no free name is left.
std::vector<PlannedDocument> PlanBarcodeSplit(const std::vector<PagePtr>& pages,
                                              bool removeBarcodePage, bool nameByBarcode,
                                              const IdentifierSource& newId,
                                              const DocumentFileExists& fileExists);

// The patch types that mark a new document when none are chosen: Patch T
// and Patch 2 separate documents, Patch 3 batches.
inline constexpr const char* kDefaultSeparatorPatches = "T23";

// A page carrying one of the patch codes named in `separatorPatches` (their
// PatchName texts, as in "T23") starts a new document, as its first page
// unless `removePatchPage`; pages before the first separator form a
// document of their own. Other patch types are ordinary pages.
std::vector<PlannedDocument> PlanPatchSplit(const std::vector<PagePtr>& pages,
                                            const std::string& separatorPatches,
                                            bool removePatchPage, const IdentifierSource& newId);

// Every character that cannot stand in a file name (\ / : * ? " < > | and
// NUL) becomes "_".
std::string SanitiseBarcodeName(const std::string& text);

// Makes the barcode names of one split unique, in order. A name whose file
// already exists becomes name_N with the first N from 2 to 1000 that is free;
// a name an earlier document of the split already carries becomes name_N
// with the smallest N from 2 up that neither a file nor an earlier document
// uses. An empty entry (a document with a fresh identifier) is left alone.
std::vector<std::string> MakeBarcodeNamesUnique(const std::vector<std::string>& names,
                                                const DocumentFileExists& fileExists);

}  // namespace quire
