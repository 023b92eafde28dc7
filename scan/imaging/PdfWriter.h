#pragma once
// PDF pages. A Group 4 page is embedded as CCITTFaxDecode and a JPEG page as
// DCTDecode with its compressed bytes as they stand; other pages as plain
// samples, which the writer deflates. A document is gathered page by page
// and written once, so many pages cost linear time: a new one straight to
// its file, stored page data copied from its source file by the kernel;
// pages added to an existing PDF file through qpdf (PdfAppendPlugin.h).
// A new document may carry an invisible text layer over its pages, and may
// be written as an archival (PDF/A-2b) document.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PixPtr.h"
#include "scan/imaging/TiffFile.h"

namespace quire::imaging {

// A word of a page's invisible text layer: its box in the page's pixels
// (left and top inclusive, right and bottom exclusive, from the top left
// corner) and its text in UTF-8.
struct PdfWord {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::string text;
};

struct PdfImage {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    bool colour = false;    // DeviceRGB, else DeviceGray
    std::string filter;     // "" (plain samples), "CCITTFaxDecode" or "DCTDecode"
    bool invert = false;    // samples count 0 as white (Decode [1 0])
    bool rgbJpeg = false;   // DCT data not in YCbCr (ColorTransform 0)
    float xResolution = 0;  // dots per inch; 0 lays the page out at 72
    float yResolution = 0;
    std::vector<std::uint8_t> data;
    // Bytes of a file that follow `data` in the stream. They are read when
    // the document is written, so a long document never sits in memory.
    struct FileBytes {
        std::filesystem::path file;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    std::optional<FileBytes> tail;
    // Text drawn invisibly over the page, so that readers find, select and
    // copy it. Pages added to an existing PDF file carry none.
    std::vector<PdfWord> words;
};

// The files an archival document or a text layer takes in: the sRGB colour
// profile its output intent names, and the glyphless font its invisible
// text is set in.
inline constexpr const char* kSrgbProfile = "/usr/share/color/icc/sRGB.icc";
std::filesystem::path TextLayerFont();

// The page's compressed data as a PDF image, when it can go in unchanged:
// one strip of Group 4 or of 8-bit JPEG.
std::optional<PdfImage> PdfImageFromPage(const EncodedPage& page);
// The same for a page located in `file` (LocateEncodedPage) and left there
// until the document is written. `file` must not change before then.
std::optional<PdfImage> PdfImageFromStoredPage(const EncodedPage& page,
                                               const std::filesystem::path& file);
// Encodes a picture for a PDF page.
PdfImage PdfImageFromPix(PIX* pix, ImageCompression compression, int luminanceFactor,
                         int chrominanceFactor);

class PdfBuilder {
  public:
    // Starts from the pages of `existing` when it names a file, else empty.
    // Throws when that file is no PDF, or when the library that appends to
    // PDF files (libquirepdf.so) cannot be loaded.
    explicit PdfBuilder(const std::filesystem::path& existing = {});
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder&) = delete;
    PdfBuilder& operator=(const PdfBuilder&) = delete;

    void AddPage(PdfImage image);
    // The invisible text of the page added last (PdfImage::words).
    void AddWords(std::vector<PdfWord> words);
    int PageCount() const;
    // Writes a new document as PDF/A-2b: metadata naming the part and
    // conformance, agreeing with the document information (`title` in
    // both), an sRGB output intent, every font embedded. Throws for a
    // builder that starts from an existing file.
    void SetArchival(const std::string& title);
    // Writes the document through a temporary file renamed over `target`,
    // flushed to disk first when it replaces a file. Throws, leaving
    // `target` as it was, when a page's data cannot be read.
    void Write(const std::filesystem::path& target);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quire::imaging
