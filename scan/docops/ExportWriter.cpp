/*
 * Turns a batch document file into export files and PDFs. ExportDocumentFiles checks the request,
 * creates the folder chosen by ExportLayout and counts the pages. It then hands off to one file
 * per page, a TiffAssembler for a multi-page TIFF, or a PdfBuilder for a PDF. One ImageInstance is
 * shared by every path: it loads a page, takes save options and is released before a helper
 * returns or throws. The second instance is used only for page counting and thumbnail drawing.
 * DoEvents is called after each page is written.
 */
#include "scan/docops/ExportWriter.h"

#include <filesystem>
#include <numeric>
#include <vector>

#include "scan/docops/ExportLayout.h"
#include "scan/docops/SourcePages.h"
#include "scan/docops/SplitWriter.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/PdfWriter.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/ocr/TextRecognition.h"
#include "scan/store/Host.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

void SetRatio(ImageInstance& image, int ratio) {
    // The ratio goes into the instance's save options, so every later save or encode through this
    // instance uses it.
    mdlImageProcess::ApplyCompressionRatio(image.SaveOptions(), ratio);
}

std::vector<int> AllPages(int count) {
    // Example: 3 gives {1, 2, 3}, the page numbers of the whole document.
    std::vector<int> pages(static_cast<std::size_t>(count));
    std::iota(pages.begin(), pages.end(), 1);
    return pages;
}

int CountPages(ImageInstance& image, ImageInstance& counter, const std::string& file) {
    // Both instances are released before the count is checked, so they are also free when this
    // throws.
    const int pages = mdlImageProcess::TifPagesCount(image, counter, file);
    image.Release();
    counter.Release();
    if (pages < 1) throw std::runtime_error(TooLong(file));
    return pages;
}

ExportError PageFailed(const char* layout, int page) {
    // The message is the layout's prefix followed by a page label and the failing page number.
    return ExportError(std::string(layout) + "页码：" + std::to_string(page));
}

// Every page into one PDF built once. Pages held as Group 4, or as JPEG
// that the save would not re-encode, go in as their compressed bytes; the
// others are decoded and encoded for the PDF. Recognition, when asked, runs
// before anything is written; an earlier file at `target` is replaced only
// once the whole document is written.
std::vector<std::vector<imaging::PdfWord>> WritePdfPages(ImageInstance& image,
                                                         const std::string& sourceFile,
                                                         const std::vector<int>& pages,
                                                         const std::string& target, bool compress,
                                                         int ratio, const PdfOutputOptions& o) {
    constexpr const char* kLayout = "按文档保存时出错。";
    // Plain output means neither a text layer nor PDF/A, the only kind the fallback path below can
    // make.
    const bool plain = !o.Recognize && !o.Archival;
    // Sources that SourcePages does not take are saved in one SavePDFPages call, which reports no
    // page, so a failure is given as page 1.
    if (!SourcePages::Takes(sourceFile)) {
        if (!plain) throw std::runtime_error("文字识别与PDF/A只用于TIFF文档：" + sourceFile);
        if (fs::path(target).has_parent_path()) {
            fs::create_directories(fs::path(target).parent_path());
        }
        if (!mdlImageProcess::SavePDFPages(image, sourceFile, pages, target, compress, ratio,
                                           false)) {
            image.Release();
            throw PageFailed(kLayout, 1);
        }
        image.Release();
        return {};
    }
    // One word list per requested page. The lists stay empty without recognition, so AddWords
    // below then adds nothing.
    std::vector<std::vector<imaging::PdfWord>> texts(pages.size());
    if (o.Recognize) {
        ocr::RecognitionOptions recognition;
        if (!o.Languages.empty()) recognition.languages = o.Languages;
        recognition.cancel = o.Cancel;
        recognition.background = o.Background;
        recognition.progress = o.Progress;
        const std::vector<ocr::PageText> found =
            ocr::RecognizeDocument(sourceFile, pages, recognition);
        // The k-th recognised page belongs to the k-th entry of pages, not to page number k.
        for (std::size_t k = 0; k < found.size(); ++k) {
            for (const ocr::OcrWord& w : ocr::JoinUnspacedRuns(found[k].words)) {
                texts[k].push_back({w.left, w.top, w.right, w.bottom, w.text});
            }
        }
    }
    // The folder is created only when the target names one; a bare file name has an empty parent
    // path.
    if (fs::path(target).has_parent_path()) fs::create_directories(fs::path(target).parent_path());
    SourcePages source(sourceFile);
    imaging::PdfBuilder pdf;
    // The target's file name without its extension is passed to SetArchival.
    if (o.Archival) pdf.SetArchival(fs::path(target).stem().string());
    SetRatio(image, ratio);
    // This is a reference into the instance's options, so the per-page compression set below
    // changes what AddPdfPage encodes with.
    ImageSaveOptions& options = image.SaveOptions();
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const int page = pages[k];
        try {
            std::optional<imaging::PdfImage> raw;
            // Stored bytes are copied in only when compressing and KeepsEncoding finds the save
            // would keep the page's encoding; every other page is decoded and re-encoded.
            if (compress) {
                const imaging::EncodedPage located = source.Locate(page);
                if (KeepsEncoding(located, options)) {
                    raw = imaging::PdfImageFromStoredPage(located, sourceFile);
                }
            }
            if (raw) {
                pdf.AddPage(std::move(*raw));
            } else {
                if (!image.LoadPage(sourceFile, page)) throw std::runtime_error("load");
                // Compression is chosen per page from its bit depth, so bitonal and colour pages
                // in one document each get their own.
                options.compression = compress ? imaging::CompressionForDepth(image.BitsPerPixel())
                                               : ImageCompression::None;
                if (!image.AddPdfPage(pdf)) throw std::runtime_error("encode");
            }
            pdf.AddWords(texts[k]);
        } catch (const std::exception&) {
            image.Release();
            throw PageFailed(kLayout, page);
        }
        DoEvents();
    }
    image.Release();
    // Cancellation is checked once all pages are added and before Write, so a cancelled run writes
    // nothing at the target.
    if (o.Cancel && o.Cancel->load()) throw ocr::RecognitionCancelled();
    pdf.Write(target);
    return texts;
}

void WritePdf(ImageInstance& image, const std::string& sourceFile, int pages,
              const std::string& target, bool compress, int ratio,
              const PdfOutputOptions& options = {}) {
    WritePdfPages(image, sourceFile, AllPages(pages), target, compress, ratio, options);
}

bool SavePageFile(ImageInstance& image, const std::string& sourceFile, int page,
                  const std::string& target, const ExportRequest& r) {
    // CompressionType 0 means compressed; any other value means uncompressed. The JPEG case does
    // not use it.
    const bool compress = r.CompressionType == 0;
    switch (r.SaveFileType) {
        case kExportTiff:
            return mdlImageProcess::SaveImage(image, sourceFile, page, target, compress,
                                              r.CompressionRatios, false);
        case kExportJpeg:
            return SaveJpegPage(image, sourceFile, page, target, r.CompressionRatios);
        default:
            return mdlImageProcess::SavePDF(image, sourceFile, page, target, compress,
                                            r.CompressionRatios, false);
    }
}

void ExportPageFiles(ImageInstance& image, const std::string& sourceFile, int pages,
                     const std::string& folder, const ExportRequest& r) {
    const std::string ext = ExportExtension(r.SaveFileType);
    for (int page = 1; page <= pages; ++page) {
        // These names match ExportTargetPaths, for example "/out/D7/001.jpg".
        const std::string target = folder + ExportPageFileName(page) + ext;
        // A failed save writes nothing under the target's name: an earlier
        // file there stays as it was.
        if (!SavePageFile(image, sourceFile, page, target, r)) {
            image.Release();
            // Files of the pages before the failing one are left in place.
            throw ExportError("按页保存时出错。页码：" + std::to_string(page));
        }
        DoEvents();
    }
}

void ExportMultiPageTiff(ImageInstance& image, const std::string& sourceFile, int pages,
                         const std::string& target, const ExportRequest& r) {
    // A source SourcePages cannot read fails as page 1 before the assembler is created.
    if (!SourcePages::Takes(sourceFile)) throw PageFailed("按文档保存时出错。", 1);
    SourcePages source(sourceFile);
    TiffAssembler out(target);
    SetRatio(image, r.CompressionRatios);
    for (int page = 1; page <= pages; ++page) {
        try {
            // Pages are taken from the source through PageForSave with the instance's save
            // options, which carry the ratio set just above; the instance loads nothing here.
            out.Add(PageForSave(source, page, r.CompressionType == 0, image.SaveOptions()));
        } catch (const std::exception&) {
            throw PageFailed("按文档保存时出错。", page);
        }
        DoEvents();
    }
    // The output is completed only by Commit, which is reached only after every page was added
    // without an exception.
    out.Commit();
}

}  // namespace

bool SaveJpegPage(ImageInstance& image, const std::string& sourceFile, int page,
                  const std::string& target, int ratio) {
    // A failed load returns false before any option is changed.
    if (!image.LoadPage(sourceFile, page)) return false;
    SetRatio(image, ratio);
    // The JPEG encoder widens a bitonal page to grey itself, keeping the
    // page's resolution.
    image.SaveOptions().fileKind = ImageFileKind::Jpeg;
    image.SaveOptions().compression = ImageCompression::Jpeg;
    image.SaveOptions().append = false;
    fs::create_directories(fs::path(target).parent_path());
    // Success needs both a true return from Save and an OK error code afterwards; the instance is
    // released either way.
    const bool saved = image.Save(target) && image.ImagError() == kImagOk;
    image.Release();
    return saved;
}

void ExportDocumentFiles(ImageInstance& image, ImageInstance& counter,
                         const std::string& sourceFile, const ExportRequest& r) {
    // The name is checked before any folder is created, so names such as ".." or "a/b" cannot
    // place files outside SavePath.
    if (!IsSingleFileName(r.NewDocumentID)) {
        throw std::runtime_error("导出文档名不能作为文件名：" + r.NewDocumentID);
    }
    if (r.SavePath.empty()) throw std::runtime_error("没有导出文件夹");
    if (!fs::is_regular_file(sourceFile)) throw std::runtime_error("文档不存在：" + sourceFile);
    const std::string folder = ExportDocumentFolder(r.SavePath, r.NewDocumentID, r.SubFolderType,
                                                    r.IsPageFile, r.SaveFileType);
    // The folder is created before pages are counted, so it exists even when counting then throws.
    fs::create_directories(folder);
    const int pages = CountPages(image, counter, sourceFile);
    if (ExportsPageFiles(r.SaveFileType, r.IsPageFile)) {
        ExportPageFiles(image, sourceFile, pages, folder, r);
        return;
    }
    // Example: folder "/out/" and name "D7" with TIFF give "/out/D7.tif".
    const std::string target = folder + r.NewDocumentID + ExportExtension(r.SaveFileType);
    if (r.SaveFileType == kExportTiff) {
        ExportMultiPageTiff(image, sourceFile, pages, target, r);
        return;
    }
    // Any type other than TIFF or JPEG that is not written per page ends here as one PDF, with the
    // request's PDF options.
    WritePdf(image, sourceFile, pages, target, r.CompressionType == 0, r.CompressionRatios, r.Pdf);
}

void ExportPdf(ImageInstance& image, ImageInstance& counter, const std::string& sourceFile,
               bool compress, int ratio, const std::string& target) {
    if (!fs::is_regular_file(sourceFile)) throw std::runtime_error("文档不存在：" + sourceFile);
    // Default PdfOutputOptions give a plain PDF: no text layer and no PDF/A.
    WritePdf(image, sourceFile, CountPages(image, counter, sourceFile), target, compress, ratio);
}

std::vector<std::vector<imaging::PdfWord>> WriteDocumentPdf(
    ImageInstance& image, const std::string& sourceFile, const std::vector<int>& pages,
    const std::string& target, const PdfOutputOptions& options, bool compress, int ratio) {
    if (!fs::is_regular_file(sourceFile)) throw std::runtime_error("文档不存在：" + sourceFile);
    return WritePdfPages(image, sourceFile, pages, target, compress, ratio, options);
}

void WriteThumbnail(ImageInstance& image, ImageInstance& crop, const std::string& filePath,
                    int thumbSize) {
    // Guards the divisions below. Example: 2480×3508 with thumbSize 4 gives 620×877.
    if (thumbSize == 0) throw std::runtime_error("缩略图比例不能为0");
    if (!image.LoadPage(filePath, 1)) throw std::runtime_error(image.ErrorDescription());
    const int width = image.Width() / thumbSize;
    const int height = image.Height() / thumbSize;
    // A 1-bit page is drawn onto an 8-bit canvas because a JPEG cannot be saved at 1 bit; other
    // depths are kept.
    const int depth = image.BitsPerPixel() == 1 ? 8 : image.BitsPerPixel();
    if (!crop.CreateImage(width, height, depth) || !crop.DrawImage(image, 0, 0, width, height)) {
        throw std::runtime_error(crop.ErrorDescription());
    }
    crop.SaveOptions().fileKind = ImageFileKind::Jpeg;
    crop.SaveOptions().compression = ImageCompression::Jpeg;
    crop.SaveOptions().append = false;
    // The thumbnail sits next to the source: "a.tif" gives "a.tif_B". Neither instance is released
    // here.
    if (!crop.Save(filePath + "_B") || crop.ImagError() != kImagOk) {
        throw std::runtime_error(crop.ErrorDescription());
    }
}

}  // namespace quire
