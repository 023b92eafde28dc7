#pragma once
// File-level image operations every document operation is built from. They
// keep no state: the imaging instances they work with are the caller's, and
// the save options set on an instance (JPEG factors above all) stay set for
// its next save. None of them throws; failures are logged and end in the
// failure value.

#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/ScanPageCorrections.h"
#include "scan/store/Page.h"

namespace mdlImageProcess {

// Pages of the file. A count of exactly 1 from the first instance is asked
// again of the second, whose answer wins. An unreadable file counts 1; a
// file of more pages than a document holds counts 0, so that no caller
// takes it for a one-page document.
int TifPagesCount(ImageInstance& objImage1, ImageInstance& objImage2, const std::string& sFileName);

// Loads the page and fills IsBlankPage, BarcodeValue and PatchCode as asked.
// Never null: on failure an empty Page.
PagePtr GetPageInfoFromFile(ImageInstance& objImage, const std::string& sFileName, int iPageNum,
                            bool bAnalyseBlank, bool bAnalyseBarcode, bool bAnalysePatch = false);

// Saves the image the instance holds: to sTarget (the loaded file when
// empty), as a TIFF page, Group 4 for a bitonal image and JPEG otherwise,
// uncompressed when bCompress is false; bAppend adds it as the last page.
bool SaveImageEx2(ImageInstance& objImage, const std::string& sTarget, bool bCompress,
                  bool bAppend);
bool SaveImageEx(ImageInstance& objImage, const std::string& sTarget, bool bCompress, bool bAppend);

// The JPEG factors of the export compression ratios. Ratio 0 ("一般")
// leaves the factors as the instance has them (kDefaultJpegFactor on a
// fresh one); 1 ("中") and 2 ("高") compress progressively harder.
inline constexpr int kMediumRatioJpegFactor = 30;
inline constexpr int kHighRatioJpegFactor = 40;
static_assert(kDefaultJpegFactor < kMediumRatioJpegFactor &&
              kMediumRatioJpegFactor < kHighRatioJpegFactor);

// Sets both JPEG factors for ratio 1 or 2; any other ratio leaves them.
void ApplyCompressionRatio(ImageSaveOptions& options, int iCompressionRatio);

// Loads page iPageNum of sSourceFile and saves it to sTarget: colour pages
// as JPEG (a JPEG file when sTarget ends in .jpg), bitonal pages as Group 4
// TIFF, everything as uncompressed TIFF when bCompress is false. The JPEG
// factors follow iCompressionRatio (ApplyCompressionRatio).
bool SaveImage(ImageInstance& objImage, const std::string& sSourceFile, int iPageNum,
               const std::string& sTarget, bool bCompress, int iCompressionRatio, bool bAppend);

// As SaveImage, into a PDF: with bAppend the page follows the last page of
// an existing PDF.
bool SavePDF(ImageInstance& objImage, const std::string& sSourceFile, int iPageNum,
             const std::string& sTarget, bool bCompress, int iCompressionRatio, bool bAppend);

// Writes the listed pages of sSourceFile into one PDF in a single pass (the
// document is built once, so the cost grows linearly with the pages). With
// bAppend and an existing PDF target the pages follow its last page.
// Logs and returns false on the first page that fails; the target is then
// left as it was before the call.
bool SavePDFPages(ImageInstance& objImage, const std::string& sSourceFile,
                  const std::vector<int>& aryPageNums, const std::string& sTarget, bool bCompress,
                  int iCompressionRatio, bool bAppend);

// Writes the image the instance holds in the given file kind (the codes of
// ImageFileKind) to sTarget, or over the loaded file when sTarget is empty.
// True when the written file exists.
bool SaveNotTiffImageEx(ImageInstance& objImage, int iFileType, const std::string& sTarget,
                        bool bCompress);

// Replaces page iPageNum of the multi-page TIFF objViewer loaded with the
// image objViewer holds now. True when the old page was removed.
bool ReplaceImage(ImageInstance& objViewer, ImageInstance& objInsert, ImageInstance& objDelete,
                  int iPageNum, bool bCompress);

// Copies every page of sSourceFile into a new multi-page sTargetFile,
// re-encoding each page. The copy is gathered in a temporary file and
// replaces an earlier target only when complete. True when the target
// exists at the end. (objInsert is kept for callers; pages are appended.)
bool SaveAsImage(ImageInstance& objImage, ImageInstance& objImage2, ImageInstance& objInsert,
                 const std::string& sSourceFile, const std::string& sTargetFile, bool bCompress);

}  // namespace mdlImageProcess

// ---- Corrections of scanned pages, as a scan profile asks for them. None
// of them shows a message; each logs its failure and returns false.

namespace mdlImageProcess {

// Corrects the one-page file sFileName in place with the per-page
// corrections (turn, deskew, fixed crop, white margin and black border) and
// saves it back compressed; without corrections the page is only re-saved.
// iPageNum is the page's number in the running scan. On failure the file
// stays as the scanner delivered it.
bool ScanImageProcess(ImageInstance& objImage, const std::string& sFileName, int iPageNum,
                      const ScanPageCorrections* objCorrections);

// Cuts every page of sSourceFile into iSplitNum pieces, stacked top to bottom
// (iDirection 0) or side by side (any other direction), into the multi-page
// sTargetFile in reading order: page 1's pieces, then page 2's, ... The
// piece file is a work file of the call's own beside the source, removed at
// the end. On failure the target is deleted; the source is never changed.
bool SplitImageProcess(ImageInstance& objImage, ImageInstance& objCrop, ImageInstance& objInsert,
                       const std::string& sSourceFile, const std::string& sTargetFile,
                       int iDirection, int iSplitNum);

// Piece j (from 1) of n of the bitmap, cut horizontally (SplitImageH: a band
// of the page's height) or vertically (SplitImageV: a band of its width), and
// saved compressed to sPieceFile. The band starts at (j - 1) x size / n and
// is size / n - 1 pixels long, both rounded half to even.
bool SplitImageH(ImageInstance& objCrop, DibHandle lhDIB, int j, int iSplitNum,
                 const std::string& sPieceFile);
bool SplitImageV(ImageInstance& objCrop, DibHandle lhDIB, int j, int iSplitNum,
                 const std::string& sPieceFile);

// Makes each front page and the back page after it one page, the front above
// the back. A last front without a back stays as it is. The merged pages go
// into a work file of the call's own beside the document, which replaces
// the document in one rename once every merged page was written.
bool MergeFaceBackPage(const std::string& sFileName, ImageInstance& objImage,
                       ImageInstance& objMerge);

}  // namespace mdlImageProcess
