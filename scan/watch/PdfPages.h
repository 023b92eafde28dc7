#pragma once
// The pages of a PDF file as images, for importing scans that a networked
// copier filed as PDF. Reading PDF takes qpdf and poppler, which live in a
// library of their own (libquirepdfpages.so), opened only when a PDF file is
// first imported.
//
// A page that shows one Group 4 or baseline JPEG image comes back as that
// image's encoded bytes, untouched, so that it becomes a TIFF page holding
// exactly the scanner's data. Any other page is drawn at its image's
// resolution (200 dpi when it shows no image) and comes back as pixels.

#include <cstdint>
#include <vector>

namespace quire::watch {

struct PdfSourcePage {
    enum class Kind { Group4, Jpeg, Pixels };
    Kind kind = Kind::Pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Jpeg: 1 (grey) or 3; Pixels: 3, rows of RGB bytes.
    std::uint16_t components = 1;
    // Group4: whether a decoded 0 bit is black (TIFF's min-is-black).
    bool zeroIsBlack = false;
    // Jpeg with 3 components: the colour was stored without the YCbCr
    // transform (an Adobe marker saying so).
    bool rgbJpeg = false;
    // Luma sampling over chroma sampling of a YCbCr JPEG.
    std::uint16_t subsampling[2] = {2, 2};
    float xResolution = 0;
    float yResolution = 0;
    std::vector<std::uint8_t> data;
};

inline constexpr const char* kPdfPagesLibrary = "libquirepdfpages.so";
// void (const char* path, std::vector<PdfSourcePage>& pages): fills `pages`
// with every page of the PDF file. Throws std::exception naming the reason
// when the file is no complete, undamaged PDF or a page cannot be drawn.
inline constexpr const char* kReadPdfPages = "quire_read_pdf_pages_v1";
using ReadPdfPagesFunction = void(const char* path, std::vector<PdfSourcePage>& pages);

// Through the plugin library.
std::vector<PdfSourcePage> ReadPdfPages(const char* path);

}  // namespace quire::watch
