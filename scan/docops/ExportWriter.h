#pragma once
// Writing a document out of the batch for export: one multi-page file or
// one file per page, as TIFF, JPEG or PDF (see ExportLayout.h for where the
// files go).

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PdfWriter.h"

namespace quire {

// What a PDF carries besides its pages' images.
struct PdfOutputOptions {
    bool Recognize = false;  // an invisible text layer of the recognised text
    bool Archival = false;   // PDF/A-2b
    std::string Languages;   // empty: the default, chi_sim+eng
    const std::atomic<bool>* Cancel = nullptr;
    // Recognise at a lower priority than the window's thread.
    bool Background = false;
    // Pages recognised, pages to recognise, of the document being written.
    std::function<void(int done, int total)> Progress;
};

struct ExportRequest {
    int SaveFileType = 0;       // 0 TIFF, 1 JPEG, other PDF
    bool IsPageFile = false;    // one file per page
    int CompressionType = 0;    // 0 compressed, other uncompressed
    int CompressionRatios = 0;  // colour JPEG factor level 0, 1, 2
    std::string SavePath;       // target folder
    std::string SubFolderType;  // "1": a folder of its own
    std::string NewDocumentID;  // the exported name
    PdfOutputOptions Pdf;       // for PDF files
};

// Thrown with the text that follows the member's log prefix.
struct ExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Exports every page of `sourceFile`. A multi-page file is gathered in a
// temporary file and replaces an earlier export only once complete; a page
// file that fails is removed, the page files before it stay. Throws
// ExportError ("按页保存时出错。页码：N", "按文档保存时出错。页码：N") or
// std::runtime_error; an unsafe new name is refused before anything is
// written.
void ExportDocumentFiles(ImageInstance& image, ImageInstance& counter,
                         const std::string& sourceFile, const ExportRequest& request);

// Every page of `sourceFile` into one PDF built in a single pass; an earlier
// file at `target` is replaced only on success.
void ExportPdf(ImageInstance& image, ImageInstance& counter, const std::string& sourceFile,
               bool compress, int ratio, const std::string& target);

// Pages `pages` (from 1) of the TIFF document `sourceFile` into one PDF at
// `target`, with the images as stored where they can go in unchanged; with
// a text layer and as PDF/A as `options` ask. Nothing is written at
// `target` when recognition fails or is cancelled (ocr::RecognitionCancelled).
// Returns the recognised text of each page when it recognised.
std::vector<std::vector<imaging::PdfWord>> WriteDocumentPdf(ImageInstance& image,
                                                            const std::string& sourceFile,
                                                            const std::vector<int>& pages,
                                                            const std::string& target,
                                                            const PdfOutputOptions& options,
                                                            bool compress = true, int ratio = 0);

// Page `page` of `sourceFile` as a real JPEG file: bitonal pages are widened
// to 8-bit grey at the page's resolution, since a JPEG cannot hold them as
// they are. The JPEG factors follow the ratio (ApplyCompressionRatio).
// False on failure, with the instance's error left set.
bool SaveJpegPage(ImageInstance& image, const std::string& sourceFile, int page,
                  const std::string& target, int ratio);

// A reduced JPEG copy of the first page of `filePath` at `filePath` + "_B":
// width and height divided by `thumbSize`. Throws on any failure.
void WriteThumbnail(ImageInstance& image, ImageInstance& crop, const std::string& filePath,
                    int thumbSize);

}  // namespace quire
