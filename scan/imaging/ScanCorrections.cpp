// Corrections of scanned pages: the per-page work of a scan profile and the
// document-level splitting and front/back merging after a new-document scan.

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/Guard.h"
#include "scan/store/TempFile.h"

namespace fs = std::filesystem;

namespace mdlImageProcess {

namespace {

using quire::Guarded;
using quire::TempFile;

// Clears an instance left with an error code by an earlier call, so the routine starts from a
// fresh load; an instance without an error is left as it is.
void ReleaseIfFailed(ImageInstance& image) {
    if (image.ImagError() != 0) image.Release();
}

// Turns a failed imaging call into the description the shell logs.
void Check(bool ok, const ImageInstance& image, const std::string& what) {
    // Only a failed call throws. The instance's description, when it has one, follows a colon, as
    // in "page 3: cannot crop: <description>"; when it is empty the message is just `what`.
    if (!ok) {
        const std::string description = image.ErrorDescription();
        throw std::runtime_error(what + (description.empty() ? "" : ": " + description));
    }
}

// Releases the instances a routine loaded, however it ends.
class ReleaseOnExit {
  public:
    // Holds plain pointers. The destructor releases every listed instance on a normal return and
    // on a throw alike, and copying is deleted so that no second object releases them again.
    explicit ReleaseOnExit(std::initializer_list<ImageInstance*> images) : images_(images) {}
    ~ReleaseOnExit() {
        for (auto* image : images_) image->Release();
    }
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

  private:
    std::vector<ImageInstance*> images_;
};

// size / n rounded to the nearest whole number, halves to even.
int RoundedShare(long long numerator, int n) {
    return static_cast<int>(std::nearbyint(static_cast<double>(numerator) / n));
}

// Cuts piece j of n out of the bitmap along one axis and saves it.
bool SplitPiece(ImageInstance& crop, DibHandle dib, int j, int n, const std::string& pieceFile,
                bool vertical) {
    // A null or -1 handle counts as no bitmap, so false is returned before any instance is
    // touched.
    if (dib == 0 || dib == -1) return false;
    ReleaseIfFailed(crop);
    if (n < 1 || j < 1 || j > n)
        throw std::invalid_argument("piece " + std::to_string(j) + " of " + std::to_string(n));
    // This is set only after validation; from here the crop instance is released on every way out,
    // including after the save.
    ReleaseOnExit release{&crop};
    Check(crop.SetDib(dib), crop, "cannot take the page");
    const int width = crop.Width(), height = crop.Height();
    // Vertical cuts across the width, giving side-by-side pieces; otherwise the pieces are stacked
    // along the height.
    const int length = vertical ? width : height;
    // Piece j starts at the rounded share of (j - 1) / n of the length, so piece 2 of 3 on 1000
    // pixels starts at 333.
    const int start = RoundedShare(static_cast<long long>(j - 1) * length, n);
    const int size = RoundedShare(length, n) - 1;
    const bool cut =
        vertical ? crop.Crop(start, 0, size, height) : crop.Crop(0, start, width, size);
    Check(cut, crop, "cannot cut piece " + std::to_string(j));
    return SaveImageEx(crop, pieceFile, true, false);
}

}  // namespace

// Loads page 1 of the file, applies the requested corrections and saves the result over the same
// file. With null corrections the page is just loaded and saved again.
bool ScanImageProcess(ImageInstance& objImage, const std::string& sFileName, int iPageNum,
                      const ScanPageCorrections* objCorrections) {
    return Guarded("mdlImageProcess-ScanImageProcess Err:", false, [&] {
        ReleaseIfFailed(objImage);
        ReleaseOnExit release{&objImage};
        const std::string page = "page " + std::to_string(iPageNum) + ": ";
        Check(objImage.LoadPage(sFileName, 1), objImage, page + "cannot load " + sFileName);
        // The order matters: the crop margins are in pixels of the turned and straightened page,
        // so the crop follows the rotation, the deskew and the upright turn.
        if (const ScanPageCorrections* c = objCorrections) {
            if (c->rotateDegrees != 0)
                Check(objImage.Rotate(c->rotateDegrees), objImage, page + "cannot turn");
            if (c->deskew) Check(objImage.Deskew(), objImage, page + "cannot deskew");
            if (c->uprightQuarterTurns) {
                // The copied bitmap goes to the callback and is freed by the unique_ptr's deleter
                // when the block ends, even if the callback or the rotation throws.
                std::unique_ptr<void, void (*)(void*)> dib(
                    reinterpret_cast<void*>(objImage.GetDib()),
                    [](void* h) { DibFree(reinterpret_cast<DibHandle>(h)); });
                // Clockwise quarter turns become a negative angle, as Rotate takes degrees
                // positive anticlockwise, so 3 gives -270. The % 4 wraps larger counts, so 5 acts
                // as 1.
                const int quarters =
                    c->uprightQuarterTurns(reinterpret_cast<DibHandle>(dib.get())) % 4;
                if (quarters != 0)
                    Check(objImage.Rotate(-90.0 * quarters), objImage,
                          page + "cannot turn upright");
            }
            if (c->crop) {
                // These are the width and height left after the margins: a 2480-pixel width minus
                // 50 on the left and 30 on the right gives 2400, starting at cropLeft.
                const int width = objImage.Width() - c->cropLeft - c->cropRight;
                const int height = objImage.Height() - c->cropTop - c->cropBottom;
                Check(objImage.Crop(c->cropLeft, c->cropTop, width, height), objImage,
                      page + "cannot crop");
            }
            if (c->clearBlack) {
                // The white margin goes entirely, so that the black border
                // then starts at the page's edge where its removal looks.
                if (c->cropBlankFirst)
                    Check(objImage.CropBlankMargin(0.01, 0, 10), objImage,
                          page + "cannot cut the white margin");
                Check(objImage.RemoveBlackBorder(c->blackScale, 2), objImage,
                      page + "cannot remove the black border");
            }
        }
        return SaveImageEx(objImage, sFileName, true, false);
    });
}

bool SplitImageH(ImageInstance& objCrop, DibHandle lhDIB, int j, int iSplitNum,
                 const std::string& sPieceFile) {
    return Guarded("mdlImageProcess-SplitImageH Err:", false,
                   [&] { return SplitPiece(objCrop, lhDIB, j, iSplitNum, sPieceFile, false); });
}

bool SplitImageV(ImageInstance& objCrop, DibHandle lhDIB, int j, int iSplitNum,
                 const std::string& sPieceFile) {
    return Guarded("mdlImageProcess-SplitImageV Err:", false,
                   [&] { return SplitPiece(objCrop, lhDIB, j, iSplitNum, sPieceFile, true); });
}

// Cuts each source page into iSplitNum pieces and writes them into sTargetFile in page order, then
// piece order; a nonzero iDirection cuts vertically. Two pages in three pieces give six target
// pages.
bool SplitImageProcess(ImageInstance& objImage, ImageInstance& objCrop, ImageInstance& objInsert,
                       const std::string& sSourceFile, const std::string& sTargetFile,
                       int iDirection, int iSplitNum) {
    std::error_code ec;
    const bool done = Guarded("mdlImageProcess-SplitImageProcess Err:", false, [&] {
        ReleaseIfFailed(objImage);
        ReleaseIfFailed(objInsert);
        ReleaseOnExit release{&objImage, &objCrop, &objInsert};
        // A bad piece count throws before any file is read or written.
        if (iSplitNum < 1) throw std::invalid_argument("pieces per page must be at least 1");
        if (!fs::exists(sSourceFile)) throw std::runtime_error("no file " + sSourceFile);
        const int pages = TifPagesCount(objImage, objInsert, sSourceFile);
        // One piece file of this call's own, written again for every piece.
        const TempFile piece(sSourceFile, ".tif");
        for (int i = 1; i <= pages; ++i) {
            Check(objImage.LoadPage(sSourceFile, i), objImage,
                  "cannot load page " + std::to_string(i));
            for (int j = 1; j <= iSplitNum; ++j) {
                // A fresh copy of the page's bitmap is taken for each piece, since it is freed
                // right after each cut, whether the cut succeeded or not.
                const DibHandle dib = objImage.GetDib();
                const bool cut =
                    iDirection != 0
                        ? SplitImageV(objCrop, dib, j, iSplitNum, piece.path().string())
                        : SplitImageH(objCrop, dib, j, iSplitNum, piece.path().string());
                DibFree(dib);
                if (!cut) return false;
                // The first piece becomes the target by a copy that replaces any earlier file.
                // Every later piece is inserted after the target's current last page, which is why
                // the page count is read first.
                if (i == 1 && j == 1) {
                    fs::copy_file(piece.path(), sTargetFile, fs::copy_options::overwrite_existing);
                } else {
                    const int count = objInsert.PageCount(sTargetFile);
                    Check(
                        objInsert.ImagError() == 0 &&
                            objInsert.InsertPage(piece.path().string(), sTargetFile, count + 1),
                        objInsert,
                        "cannot add piece " + std::to_string(j) + " of page " + std::to_string(i));
                }
            }
        }
        return true;
    });
    // On any failure the partly built target is removed. The error_code overload keeps a failed
    // removal from throwing.
    if (!done) fs::remove(sTargetFile, ec);
    return done;
}

// Takes the pages in pairs, front k and back k + 1, and draws each pair into one image twice as
// tall with the front on top. Five pages become three: 1+2, 3+4 and page 5 alone.
bool MergeFaceBackPage(const std::string& sFileName, ImageInstance& objImage,
                       ImageInstance& objMerge) {
    return Guarded("mdlImageProcess-MergeFaceBackPage Err:", false, [&] {
        ReleaseIfFailed(objImage);
        ReleaseIfFailed(objMerge);
        ReleaseOnExit release{&objImage, &objMerge};
        if (!fs::exists(sFileName)) throw std::runtime_error("no file " + sFileName);
        const int pages = TifPagesCount(objImage, objMerge, sFileName);
        TempFile work(sFileName);
        for (int k = 1; k <= pages; k += 2) {
            Check(objImage.LoadPage(sFileName, k), objImage,
                  "cannot load page " + std::to_string(k));
            ImageInstance* merged = &objImage;
            // An odd last page has no back and is saved unchanged.
            if (k < pages) {
                const int width = objImage.Width(), height = objImage.Height();
                Check(objMerge.CreateImage(width, 2 * height, objImage.BitsPerPixel()), objMerge,
                      "cannot make the merged page");
                Check(objMerge.DrawImage(objImage, 0, 0, width, height), objMerge,
                      "cannot draw the front");
                // The front is already drawn, so objImage can be reloaded with the back page.
                Check(objImage.LoadPage(sFileName, k + 1), objImage,
                      "cannot load page " + std::to_string(k + 1));
                Check(objMerge.DrawImage(objImage, 0, height, width, height), objMerge,
                      "cannot draw the back");
                merged = &objMerge;
            }
            // The last flag is false only for the first output page. A failed save returns false
            // before the rename, so the document stays as it was.
            if (!SaveImageEx2(*merged, work.path().string(), true, k != 1)) return false;
        }
        // A rename replaces the document in one step: never a torn file.
        work.RenameOver(sFileName);
        return true;
    });
}

}  // namespace mdlImageProcess
