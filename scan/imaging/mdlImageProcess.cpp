/*
 * Carries out the image steps of scanning on ImageInstance objects: counting pages, reading blank,
 * barcode and patch results for a page, and saving pages as TIFF, JPEG, PDF or other kinds. Most
 * entry points run their body through Guarded with a log prefix and a default result. SaveImage,
 * SavePDF and SavePDFPages use SaveGuarded instead, which also releases the instance and logs its
 * error code. An instance left with a nonzero ImagError is released before it is used again, and
 * save options (kind, compression, append flag, JPEG factors) are set on the instance before each
 * Save. Multi-page copies are gathered in a temporary file beside the target and renamed over it
 * at the end.
 */
#include "scan/imaging/mdlImageProcess.h"

#include "barcode/PatchCode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "scan/imaging/PdfWriter.h"
#include "scan/imaging/TiffFile.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"
#include "scan/store/mdlBarcodeOCX.h"

namespace mdlImageProcess {

namespace {

using quire::Guarded;

// Instances left with an error code are emptied before they are used again.
void ReleaseIfFailed(ImageInstance& image) {
    if (image.ImagError() != 0) image.Release();
}

// Marked noreturn, so callers can raise on a failed step without a return after it.
[[noreturn]] void Raise(const ImageInstance& image) {
    throw std::runtime_error(image.ErrorDescription());
}

void CreateTargetFolder(const std::string& target) {
    // An empty target creates no folder.
    if (!target.empty()) CreatePath(GetFilePath(target));
}

std::string UpperExtension(const std::string& path) {
    // GetFileExtName gives the whole text when there is no point.
    if (std::filesystem::path(path).filename().string().find('.') == std::string::npos) return {};
    std::string ext = GetFileExtName(path);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext;
}

ImageCompression CompressionFor(const ImageInstance& image, bool compress) {
    if (!compress) return ImageCompression::None;
    // Pages deeper than 1 bit get JPEG; bitonal pages get Group 4.
    return image.BitsPerPixel() > 1 ? ImageCompression::Jpeg : ImageCompression::Group4;
}

// Returns true or throws the instance's error description.
bool SaveHeld(ImageInstance& image, const std::string& target, bool compress, bool append) {
    CreateTargetFolder(target);
    auto& options = image.SaveOptions();
    options.append = append;
    options.fileKind = ImageFileKind::Tiff;
    options.compression = CompressionFor(image, compress);
    const bool saved = image.Save(target);
    quire::DoEvents();
    // A save that failed is a failure, not a success with a stale file.
    if (!saved) Raise(image);
    return true;
}

// The shell of SaveImage and SavePDF: a raised error releases the instance
// (clearing its append flag) and logs the description and the code it had.
template <class Body>
bool SaveGuarded(const std::string& prefix, ImageInstance& image, Body&& body) {
    try {
        return body();
    } catch (...) {
        const std::string description = quire::DescribeCurrentException();
        // The code is read before Release empties the instance, so the log shows the code the
        // failure left.
        const int code = image.ImagError();
        image.SaveOptions().append = false;
        image.Release();
        WriteLog(prefix + description + " ImgControl.ImagError =" + std::to_string(code),
                 quire::kScanTitle);
        return false;
    }
}

// Loads page n for a save: an instance left failing is released first,
// clearing its append flag, which is then set as asked.
void LoadForSave(ImageInstance& image, const std::string& source, int page, bool append) {
    if (image.ImagError() != 0) {
        image.SaveOptions().append = false;
        image.Release();
    }
    image.SaveOptions().append = append;
    if (!image.LoadPage(source, page)) Raise(image);
}

bool FinishSave(ImageInstance& image, const std::string& target) {
    // Save's own result is not used. Success is judged by ImagError, and the instance is released
    // either way.
    image.Save(target);
    quire::DoEvents();
    const bool ok = image.ImagError() == 0;
    image.Release();
    return ok;
}

}  // namespace

void ApplyCompressionRatio(ImageSaveOptions& options, int iCompressionRatio) {
    // Ratio 1 picks the medium factors and ratio 2 the high ones. Any other value, such as the 0
    // that SaveAsImage passes, leaves the factors as they are.
    const int factor = iCompressionRatio == 1   ? kMediumRatioJpegFactor
                       : iCompressionRatio == 2 ? kHighRatioJpegFactor
                                                : 0;
    if (factor != 0) options.jpegLuminanceFactor = options.jpegChrominanceFactor = factor;
}

int TifPagesCount(ImageInstance& objImage1, ImageInstance& objImage2,
                  const std::string& sFileName) {
    bool tooLong = false;
    // Counted with objImage1 first. A count of exactly 1 is taken again from objImage2, and that
    // answer is used.
    const int count = Guarded("mdlImageProcess-TifPagesCount Err:", 1, [&] {
        ReleaseIfFailed(objImage1);
        ReleaseIfFailed(objImage2);
        int pages = objImage1.PageCount(sFileName);
        if (objImage1.ImagError() != 0) {
            // Remembered before raising, so the result below can be 0 for a file with too many
            // pages.
            tooLong = objImage1.ImagError() == kImagTooManyPages;
            Raise(objImage1);
        }
        if (pages == 1) {
            pages = objImage2.PageCount(sFileName);
            if (objImage2.ImagError() != 0) Raise(objImage2);
        }
        return pages;
    });
    // Counted as one page, a file longer than a document would be copied,
    // split or exported as its first page alone.
    return tooLong ? 0 : count;
}

PagePtr GetPageInfoFromFile(ImageInstance& objImage, const std::string& sFileName, int iPageNum,
                            bool bAnalyseBlank, bool bAnalyseBarcode, bool bAnalysePatch) {
    // Records the stage reached, which is added to the error as "Err=n": 2 is the blank check, 3
    // the bitmap, 31 the barcode, 32 the patch code and 4 the release.
    int step = 1;
    return Guarded("mdlImageProcess-GetPageInfoFromFile-", std::make_shared<Page>(), [&] {
        try {
            auto page = std::make_shared<Page>();
            ReleaseIfFailed(objImage);
            if (!objImage.LoadPage(sFileName, iPageNum)) Raise(objImage);
            if (bAnalyseBlank) {
                step = 2;
                page->IsBlankPage = objImage.IsBlankPage();
                if (objImage.ImagError() != 0) Raise(objImage);
            }
            if (bAnalyseBarcode || bAnalysePatch) {
                step = 3;
                // DibFree frees the bitmap when this goes out of scope, whether the barcode and
                // patch reads succeed or throw.
                std::unique_ptr<void, void (*)(void*)> handle(
                    reinterpret_cast<void*>(objImage.GetDib()),
                    [](void* h) { DibFree(reinterpret_cast<DibHandle>(h)); });
                if (!handle) throw std::runtime_error("no bitmap of the page");
                step = 31;
                if (bAnalyseBarcode) {
                    page->BarcodeValue = mdlBarcodeOCX::GetBarcodeResultForhDIB(
                        reinterpret_cast<DibHandle>(handle.get()), false);
                }
                step = 32;
                if (bAnalysePatch) {
                    const auto patch =
                        ReadPatchCode(*DibGet(reinterpret_cast<DibHandle>(handle.get())));
                    if (patch) page->PatchCode = PatchName(*patch);
                }
            }
            step = 4;
            objImage.Release();
            return page;
        } catch (...) {
            // Any failure releases the instance and rethrows with the stage, so an error leaves
            // the instance empty.
            objImage.Release();
            throw std::runtime_error(quire::DescribeCurrentException() +
                                     " Err=" + std::to_string(step));
        }
    });
}

bool SaveImageEx2(ImageInstance& objImage, const std::string& sTarget, bool bCompress,
                  bool bAppend) {
    // Same body as SaveImageEx; only the log prefix differs.
    return Guarded("mdlImageProcess-SaveImageEx2-", false,
                   [&] { return SaveHeld(objImage, sTarget, bCompress, bAppend); });
}

bool SaveImageEx(ImageInstance& objImage, const std::string& sTarget, bool bCompress,
                 bool bAppend) {
    return Guarded("mdlImageProcess-SaveImageEx-", false,
                   [&] { return SaveHeld(objImage, sTarget, bCompress, bAppend); });
}

bool SaveImage(ImageInstance& objImage, const std::string& sSourceFile, int iPageNum,
               const std::string& sTarget, bool bCompress, int iCompressionRatio, bool bAppend) {
    return SaveGuarded("mdlImageProcess-SaveImage-", objImage, [&] {
        LoadForSave(objImage, sSourceFile, iPageNum, bAppend);
        CreateTargetFolder(sTarget);
        auto& options = objImage.SaveOptions();
        // Pages deeper than 1 bit are JPEG-compressed: a target ending in .jpg, in any case, is
        // written as a JPEG file, and any other target as a TIFF with JPEG compression. Bitonal
        // pages become Group 4 TIFF.
        if (objImage.BitsPerPixel() > 1) {
            options.fileKind =
                UpperExtension(sTarget) == "JPG" ? ImageFileKind::Jpeg : ImageFileKind::Tiff;
            options.compression = ImageCompression::Jpeg;
            ApplyCompressionRatio(options, iCompressionRatio);
        } else {
            options.fileKind = ImageFileKind::Tiff;
            options.compression = ImageCompression::Group4;
        }
        // Without compression every page becomes an uncompressed TIFF, even under a .jpg name,
        // overriding the choices above.
        if (!bCompress) {
            options.fileKind = ImageFileKind::Tiff;
            options.compression = ImageCompression::None;
        }
        return FinishSave(objImage, sTarget);
    });
}

bool SavePDF(ImageInstance& objImage, const std::string& sSourceFile, int iPageNum,
             const std::string& sTarget, bool bCompress, int iCompressionRatio, bool bAppend) {
    return SaveGuarded("mdlImageProcess-SavePDF-", objImage, [&] {
        LoadForSave(objImage, sSourceFile, iPageNum, bAppend);
        CreateTargetFolder(sTarget);
        auto& options = objImage.SaveOptions();
        options.fileKind = ImageFileKind::Pdf;
        // The ratio applies only to pages deeper than 1 bit, which are JPEG when compressed;
        // CompressionFor then picks the compression.
        if (objImage.BitsPerPixel() > 1) ApplyCompressionRatio(options, iCompressionRatio);
        options.compression = CompressionFor(objImage, bCompress);
        return FinishSave(objImage, sTarget);
    });
}

bool SavePDFPages(ImageInstance& objImage, const std::string& sSourceFile,
                  const std::vector<int>& aryPageNums, const std::string& sTarget, bool bCompress,
                  int iCompressionRatio, bool bAppend) {
    return SaveGuarded("mdlImageProcess-SavePDFPages-", objImage, [&] {
        ReleaseIfFailed(objImage);
        if (sTarget.empty()) throw std::invalid_argument("no PDF file to write");
        CreateTargetFolder(sTarget);
        // The target path is passed only when appending; otherwise an empty path is passed.
        quire::imaging::PdfBuilder pdf(bAppend ? std::filesystem::path(sTarget)
                                               : std::filesystem::path());
        auto& options = objImage.SaveOptions();
        options.fileKind = ImageFileKind::Pdf;
        ApplyCompressionRatio(options, iCompressionRatio);
        // Group 4 and JPEG pages that go in unchanged are located through
        // one open file, page after page, and their data is copied straight
        // from the file when the document is written.
        std::optional<quire::imaging::Tiff> tiff;
        // Pages already stored as JPEG are taken as they are only when both factors are the
        // default ones; other factors need the page encoded again.
        const bool defaultFactors = options.jpegLuminanceFactor == kDefaultJpegFactor &&
                                    options.jpegChrominanceFactor == kDefaultJpegFactor;
        // The stored-data path needs compression on and a file whose first bytes mark it as TIFF.
        if (bCompress && quire::imaging::LooksLikeTiff(sSourceFile)) {
            tiff = quire::imaging::Tiff::Open(sSourceFile, "r");
        }
        for (int page : aryPageNums) {
            if (tiff) {
                try {
                    const auto raw = quire::imaging::LocateEncodedPage(*tiff, page);
                    // Group 4 pages always go in as stored, and JPEG pages only with default
                    // factors. Any other compression, or a page that PdfImageFromStoredPage cannot
                    // take, is loaded and added through objImage.
                    const bool unchanged = raw.compression == COMPRESSION_CCITTFAX4 ||
                                           (raw.compression == COMPRESSION_JPEG && defaultFactors);
                    auto image = quire::imaging::PdfImageFromStoredPage(raw, sSourceFile);
                    if (unchanged && image) {
                        pdf.AddPage(std::move(*image));
                        quire::DoEvents();
                        continue;
                    }
                } catch (const quire::imaging::TiffError&) {
                    // Read again below, where a failure is reported.
                } catch (const quire::imaging::ImagingError&) {
                }
            }
            if (!objImage.LoadPage(sSourceFile, page)) {
                throw std::runtime_error("page " + std::to_string(page) + ": " +
                                         objImage.ErrorDescription());
            }
            // Chosen for each page, since the pages of one file may differ in bit depth.
            options.compression = CompressionFor(objImage, bCompress);
            if (!objImage.AddPdfPage(pdf)) {
                throw std::runtime_error("page " + std::to_string(page) + ": " +
                                         objImage.ErrorDescription());
            }
            quire::DoEvents();
        }
        // Written once, after every page has been added.
        pdf.Write(sTarget);
        objImage.Release();
        return true;
    });
}

bool SaveNotTiffImageEx(ImageInstance& objImage, int iFileType, const std::string& sTarget,
                        bool /*bCompress: these kinds have one encoding each*/) {
    return Guarded("mdlImageProcess-SaveNotTiffImageEx-Err:", false, [&] {
        CreateTargetFolder(sTarget);
        // With an empty target, success is checked on the instance's loaded file name.
        const std::string written = sTarget.empty() ? objImage.FileName() : sTarget;
        // iFileType is used as an ImageFileKind value as it stands.
        objImage.SaveOptions().fileKind = static_cast<ImageFileKind>(iFileType);
        const bool saved = objImage.Save(sTarget);
        quire::DoEvents();
        // An existing file that the save did not replace is no success.
        if (!saved) Raise(objImage);
        return FileExist(written);
    });
}

bool ReplaceImage(ImageInstance& objViewer, ImageInstance& objInsert, ImageInstance& objDelete,
                  int iPageNum, bool bCompress) {
    return Guarded("mdlImageProcess-ReplaceImage-", false, [&] {
        const std::string document = objViewer.FileName();
        if (document.empty()) throw std::runtime_error("no document file loaded");
        // The working file is made from the document's path and closed, so that the save can write
        // to it by path.
        quire::TempFile work(document);
        work.Close();
        const std::string temp = work.path().string();
        if (!SaveImageEx(objViewer, temp, bCompress, false)) return false;
        bool replaced = false;
        ReleaseIfFailed(objInsert);
        // The old page is then deleted at iPageNum + 1, the place the insertion before it moved it
        // to: replacing page 3 inserts at 3 and deletes 4.
        if (objInsert.InsertPage(temp, document, iPageNum)) {
            ReleaseIfFailed(objDelete);
            replaced = objDelete.DeletePage(document, iPageNum + 1);
        }
        return replaced;
    });
}

bool SaveAsImage(ImageInstance& objImage, ImageInstance& objImage2, ImageInstance& /*objInsert*/,
                 const std::string& sSourceFile, const std::string& sTargetFile, bool bCompress) {
    return Guarded("mdlImageProcess-SaveAsImage-", false, [&] {
        CreateTargetFolder(sTargetFile);
        // The instances are passed in swapped order, so objImage2 counts first. A count of 0, as
        // for a file with too many pages, writes nothing.
        const int count = TifPagesCount(objImage2, objImage, sSourceFile);
        if (count < 1) return false;
        // The copy is gathered beside the target, page after page, and
        // replaces it only when complete: a failure leaves an earlier
        // target as it was.
        quire::TempFile work(sTargetFile);
        work.Close();
        const std::string temp = work.path().string();
        for (int i = 1; i <= count; ++i) {
            // Page 1 starts the file and later pages are appended. Ratio 0 leaves the instance's
            // JPEG factors as they are.
            if (!SaveImage(objImage, sSourceFile, i, temp, bCompress, 0, i > 1)) return false;
        }
        // The file is renamed over the target only after every page has been saved.
        std::filesystem::rename(temp, sTargetFile);
        work.Release();
        return FileExist(sTargetFile);
    });
}

}  // namespace mdlImageProcess
