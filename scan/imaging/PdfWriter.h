#pragma once
// PDF pages through qpdf. A Group 4 page is embedded as CCITTFaxDecode and a
// JPEG page as DCTDecode with its compressed bytes as they stand; other
// pages as plain samples, which the writer deflates. A document is built
// once in memory and written once, so many pages cost linear time.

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
};

// The page's compressed data as a PDF image, when it can go in unchanged:
// one strip of Group 4 or of 8-bit JPEG.
std::optional<PdfImage> PdfImageFromPage(const EncodedPage& page);
// Encodes a picture for a PDF page.
PdfImage PdfImageFromPix(PIX* pix, ImageCompression compression, int luminanceFactor,
                         int chrominanceFactor);

class PdfBuilder {
  public:
    // Starts from the pages of `existing` when it names a file, else empty.
    explicit PdfBuilder(const std::filesystem::path& existing = {});
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder&) = delete;
    PdfBuilder& operator=(const PdfBuilder&) = delete;

    void AddPage(const PdfImage& image);
    int PageCount() const;
    // Writes the document over `target` through a flushed temporary file.
    void Write(const std::filesystem::path& target);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quire::imaging
