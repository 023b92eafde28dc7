#pragma once
// Writing a document out of the batch for export: one multi-page file or
// one file per page, as TIFF, JPEG or PDF (see ExportLayout.h for where the
// files go).

#include <stdexcept>
#include <string>

#include "scan/imaging/ImageInstance.h"

namespace quire {

struct ExportRequest {
    int SaveFileType = 0;       // 0 TIFF, 1 JPEG, other PDF
    bool IsPageFile = false;    // one file per page
    int CompressionType = 0;    // 0 compressed, other uncompressed
    int CompressionRatios = 0;  // colour JPEG factor level 0, 1, 2
    std::string SavePath;       // target folder
    std::string SubFolderType;  // "1": a folder of its own
    std::string NewDocumentID;  // the exported name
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
