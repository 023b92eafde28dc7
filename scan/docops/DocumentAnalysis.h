#pragma once
// Building a Document from an image file: one Page per page of the file,
// with blank-page and barcode analysis on request. Long documents are
// analysed on worker threads; the pages and the log lines come out exactly
// as page-by-page work would give them.

#include <string>
#include <vector>

#include "scan/store/Document.h"

namespace quire {

// Nothing is written. The identifier is new when bNewDocumentID is set,
// else the file's base name; Title is the base name, DocType the extension
// as written. Logs and gives null on failure, a file that cannot be read as
// an image included.
DocumentPtr CreateDocumentForImage(const std::string& sFileName, bool bNewDocumentID,
                                   bool bAnalyseBlankPage, bool bAnalysBarcode,
                                   bool bAnalysePatch = false);

// The information of pages 1..count of the file, in page order, with
// PageNo set. `workers` 0 picks a number from the machine and the page
// count; 1 works page by page on the calling thread.
std::vector<PagePtr> AnalysePages(const std::string& sFileName, int count, bool bAnalyseBlankPage,
                                  bool bAnalysBarcode, int workers = 0, bool bAnalysePatch = false);

// Documents shorter than this are analysed on the calling thread.
inline constexpr int kParallelAnalysisMinPages = 8;

}  // namespace quire
