#pragma once
// One imaging instance: a picture (the current page of a file, or an image
// made or handed over in memory), the file and page it came from, the save
// options that stay set between saves, and the error code of the last load,
// save, insert or delete.
//
// Members never throw. A failing member returns false (or 0) and leaves a
// non-zero ImagError() with a description; Release() clears it.
//
// Pages count from 1; positions and sizes are pixels of the current image.

#include <memory>
#include <string>

#include "barcode/DibHandle.h"

namespace quire::imaging {
class PdfBuilder;
struct SkewEstimate;
struct BlankPageFigures;
}  // namespace quire::imaging

// Kinds of image files, numbered like the viewer's file kind codes (jpg 8,
// bmp 5, gif 3, everything else counts as a multi-page TIFF, 4).
enum class ImageFileKind : int {
    Unknown = 0,
    Gif = 3,
    Tiff = 4,
    Bmp = 5,
    Jpeg = 8,
    Png = 9,
    Pdf = 10,
};

// The file kind a path names by its extension (case-insensitive): jpg and
// jpeg, bmp, gif, png, pdf; anything else is TIFF.
ImageFileKind FileKindFromExtension(const std::string& path);

enum class ImageCompression : int {
    None = 0,    // uncompressed
    Jpeg = 1,    // colour and grey pages
    Group4 = 2,  // CCITT Group 4, bitonal pages
};

// Error codes left by the members. 0 is success.
enum ImagErrorCode : int {
    kImagOk = 0,
    kImagFileNotFound = 1,
    kImagBadFile = 2,      // unreadable or unsupported content
    kImagBadPage = 3,      // page number out of range
    kImagNoImage = 4,      // the operation needs a current image
    kImagBadArgument = 5,  // a size, rectangle or option that cannot apply
    kImagWriteFailed = 6,  // the target could not be written; it is unchanged
    kImagInternal = 7,
    kImagTooManyPages = 8,  // a file of more pages than a document holds
};

// JPEG factor: larger compresses more. See JpegQualityForFactor.
inline constexpr int kDefaultJpegFactor = 25;

struct ImageSaveOptions {
    ImageFileKind fileKind = ImageFileKind::Tiff;
    ImageCompression compression = ImageCompression::None;
    int jpegLuminanceFactor = kDefaultJpegFactor;
    int jpegChrominanceFactor = kDefaultJpegFactor;
    // With an existing TIFF or PDF target, the image becomes its new last
    // page; otherwise the target is created or replaced.
    bool append = false;
};

// The libjpeg quality (1..100) a JPEG factor stands for: 100 - factor,
// clamped to 1..100, so factor 20 is quality 80 and factor 40 quality 60.
int JpegQualityForFactor(int factor);

class ImageInstance {
  public:
    ImageInstance();
    ~ImageInstance();
    ImageInstance(ImageInstance&&) noexcept;
    ImageInstance& operator=(ImageInstance&&) noexcept;
    ImageInstance(const ImageInstance&) = delete;
    ImageInstance& operator=(const ImageInstance&) = delete;

    // ---- Loading and state

    // Makes page `page` of the file the current image. TIFF files give any
    // page; JPEG, PNG, BMP and GIF files have one page.
    bool LoadPage(const std::string& path, int page = 1);
    // Pages in the file (one for the single-image kinds); 0 and an error
    // code when it cannot be read. The current image is left alone.
    int PageCount(const std::string& path);
    // Drops the image and the file name; the error code reads 0 again.
    void Release();

    int ImagError() const;
    const std::string& ErrorDescription() const;

    bool HasImage() const;
    int Width() const;
    int Height() const;
    int BitsPerPixel() const;  // 1, 8 (grey) or 24 (colour); 0 without an image
    int XResolution() const;   // dots per inch, 0 when unknown
    int YResolution() const;
    const std::string& FileName() const;  // empty for an image made in memory
    int PageNumber() const;               // page of FileName(), 0 without a file
    ImageFileKind LoadedFileKind() const;
    // The compression of the loaded page as the file holds it ("g4",
    // "jpeg", "none", "lzw", ...); empty for an image made in memory.
    std::string SourceCompressionName() const;

    // ---- Bitmap handles

    // A copy of the current image as a new bitmap record; the caller frees
    // it with DibFree. 0 without an image.
    DibHandle GetDib() const;
    // Makes a copy of the record behind the handle the current image; the
    // handle stays the caller's. The file name becomes empty.
    bool SetDib(DibHandle handle);

    // ---- Saving

    ImageSaveOptions& SaveOptions();
    const ImageSaveOptions& SaveOptions() const;
    // Writes the current image to `target` (the loaded file when empty) with
    // the save options. A page whose pixels were not changed and whose
    // encoding matches the requested one is copied as compressed data.
    bool Save(const std::string& target);

    // Adds the current image as the last page of a PDF being built, with
    // the save options' compression and JPEG factors (file kind and append
    // flag do not apply).
    bool AddPdfPage(quire::imaging::PdfBuilder& pdf);

    // ---- Page work on files (compressed page data is copied, never
    // re-encoded; the target is replaced atomically)

    // The first page of `source` becomes page `position` of `target`;
    // page count + 1 appends. A missing target is created.
    bool InsertPage(const std::string& source, const std::string& target, int position);
    // Every page of the TIFF `source`, in order, from page `position` of
    // `target` on, in one replacement of the target.
    bool InsertPages(const std::string& source, const std::string& target, int position);
    bool DeletePage(const std::string& path, int page);
    // Moves page `from` so that it stands before the page now numbered `to`
    // (page count + 1 moves it to the end).
    bool MovePage(const std::string& path, int from, int to);
    // Puts the pages in `order` (element i: the page that becomes page
    // i + 1) in one replacement of the file.
    bool ReorderPages(const std::string& path, const std::vector<int>& order);

    // ---- Pixel work on the current image

    // Degrees, positive anticlockwise: -90 is a clockwise quarter turn.
    bool Rotate(double degrees);
    // True when the current page holds no content (see BlankPage.h).
    bool IsBlankPage();
    // The blank-page test with the figures behind its verdict.
    bool MeasureBlankPage(quire::imaging::BlankPageFigures& figures);
    // Straightens the page; turns smaller than `minimumAngle` degrees are
    // left alone.
    bool Deskew(double minimumAngle = 0.0);
    // The skew Deskew finds on the current image, which stays as it is.
    bool FindSkew(quire::imaging::SkewEstimate& skew);
    // Removes isolated specks smaller than a dot of text.
    bool Despeckle();
    // Cuts away dark borders: an edge row or column counts as border while
    // at least `blackRate` (0..1) of its pixels are dark. `mode` 1 paints
    // the border white instead of cutting it away; any other mode cuts.
    bool RemoveBlackBorder(float blackRate, int mode = 2);
    // Cuts the white margin around the content: a row or column is white
    // when at most `inkShare` of its pixels are dark; `margin` pixels of
    // white are kept around the content; marks smaller than `speckSize`
    // pixels do not count as content.
    bool CropBlankMargin(double inkShare = 0.01, int margin = 10, int speckSize = 10);
    bool Crop(int left, int top, int width, int height);
    bool Resize(int width, int height);
    // A new white image of that size and depth (1, 8 or 24 bits).
    bool CreateImage(int width, int height, int bitsPerPixel);
    // Draws `source`'s image scaled into the rectangle of the current image,
    // converted to the current depth.
    bool DrawImage(const ImageInstance& source, int left, int top, int width, int height);

    struct State;

  private:
    std::unique_ptr<State> state_;
};
