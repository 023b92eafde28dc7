#pragma once
// Page editing in multi-page TIFF document files. The imaging instances are
// the caller's: the document control passes its hidden ones, the viewer and
// the scan view theirs. Positions count from 1; a position one past the last
// page appends. None of them touches a document index: whoever holds the
// Document updates it.

#include <string>

#include "scan/imaging/ImageInstance.h"

namespace mdlDocumentHelper {

// Inserts the first page of sSourceFile as page iPageNum of sDestFile.
bool InsertPage(ImageInstance& ImgInsert, const std::string& sSourceFile,
                const std::string& sDestFile, int iPageNum);

// Inserts every page of sSourceFile, in order, from position iStartPage of
// sDestFile on. The pages are first extracted into a temporary file of the
// call's own beside sDestFile, then inserted in one replacement of it, so a
// failure leaves sDestFile as it was. A page that cannot be extracted is
// skipped and the next one takes its place; a source with no readable page
// fails. sSourceFile may be sDestFile.
bool InsertAllPage(ImageInstance& ImgControl, ImageInstance& ImgInsert, ImageInstance& ImgPageCount,
                   const std::string& sSourceFile, const std::string& sDestFile, int iStartPage);

// Moves page iFromPage so that it stands before the page now numbered
// iToPage (page count + 1 moves it to the end). When a compressed save
// would keep the page's data the file is rewritten once in the new order;
// otherwise the page is extracted to a temporary file of the call's own
// beside the file (compressed or not as bCompress says), inserted at
// iToPage, and the original removed.
bool MovePage(ImageInstance& ImgControl, ImageInstance& ImgPageCount, ImageInstance& ImgInsert,
              ImageInstance& ImgDelete, const std::string& sFileName, int iFromPage, int iToPage,
              bool bCompress);

// Removes page iPageNum of the file.
bool DeletePage(ImageInstance& ImgDelete, const std::string& sFileName, int iPageNum);

}  // namespace mdlDocumentHelper
