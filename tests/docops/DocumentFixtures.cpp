/*
 * Writes multi-page TIFF test documents with libtiff and Leptonica, and reads back each page's
 * width so tests can tell pages apart by width. WriteDocument sets the same bitonal Group 4 tags
 * for every page and fills the page's single strip from Bars, or with raw bytes for corrupt pages.
 * It then closes each page with TIFFWriteDirectory. WriteNumbered only builds a plan list for it.
 * WriteBarcodeDocument renders each page on its own and appends it to the file, and PageWidths
 * walks the directories in file order.
 */
#include "DocumentFixtures.h"

#include <tiffio.h>

#include "tests/barcode/BarcodePages.h"

#include <memory>
#include <stdexcept>

namespace doctest {
namespace {

// Every page from WriteDocument is this many rows high, and the whole page is one strip, because
// ROWSPERSTRIP is set to the same value.
constexpr std::uint32_t kHeight = 300;

// Deleter that lets the unique_ptr close the TIFF on every exit, including the throws in
// WriteDocument; for a file opened with "w", TIFFClose also flushes what was written.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Builds a whole page of packed 1-bit rows, high bit first, where a set bit is black under
// MINISWHITE. Each row takes (width + 7) / 8 bytes, so width 201 gives 26 bytes per row and 7800
// bytes for the 300 rows.
std::vector<unsigned char> Bars(std::uint32_t width, bool ink) {
    const std::uint32_t stride = (width + 7) / 8;
    std::vector<unsigned char> rows(stride * kHeight, 0);
    // A blank page is all zero bytes, which MINISWHITE reads as white.
    if (!ink) return rows;
    // Three bars, each far longer than a pen stroke at 200 dpi.
    for (std::uint32_t y : {60u, 140u, 220u}) {
        // Each bar is 12 rows deep, covering rows 60-71, 140-151 and 220-231, all inside the
        // 300-row page.
        for (std::uint32_t dy = 0; dy < 12; ++dy) {
            // A bar runs from x = 20 to width - 21, leaving a 20-pixel margin on each side. For a
            // width of 40 or less the condition never holds and the page stays white.
            for (std::uint32_t x = 20; x + 20 < width; ++x) {
                // Sets bit x % 8, counted from the high end, of byte x / 8; for example x = 21
                // sets 0x04 in byte 2.
                rows[(y + dy) * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
        }
    }
    return rows;
}

}  // namespace

void WriteDocument(const std::filesystem::path& path, const std::vector<PagePlan>& pages) {
    TiffPtr tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) throw std::runtime_error("cannot create " + path.string());
    // The tags are set again for each page because every TIFFWriteDirectory starts a new directory
    // whose fields begin empty.
    for (const PagePlan& plan : pages) {
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, plan.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Corrupt pages bypass the encoder: 64 zero bytes are stored as the strip unchanged while
        // the tags still announce Group 4, so the directory reads fine but the page data does not
        // decode.
        if (plan.kind == PageKind::Corrupt) {
            std::vector<unsigned char> junk(64, 0x00);
            TIFFWriteRawStrip(t, 0, junk.data(), static_cast<tmsize_t>(junk.size()));
        } else {
            auto rows = Bars(plan.width, plan.kind == PageKind::Content);
            // TIFFWriteEncodedStrip runs the Group 4 encoder over the packed rows; strip 0 is the
            // only strip, since one strip holds all kHeight rows.
            TIFFWriteEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
        }
        // Finishes the current page so the next one starts a new directory; a failure throws, so
        // no test goes on with a short file.
        if (!TIFFWriteDirectory(t)) throw std::runtime_error("cannot write " + path.string());
    }
}

// Page k gets width base + k, so with the default base of 100 three pages are 101, 102 and 103
// wide, all of kind Content.
void WriteNumbered(const std::filesystem::path& path, int count, std::uint32_t base) {
    std::vector<PagePlan> pages;
    for (int k = 1; k <= count; ++k) pages.push_back({base + static_cast<std::uint32_t>(k)});
    WriteDocument(path, pages);
}

void WriteBarcodeDocument(const std::filesystem::path& path, int pages,
                          const std::set<int>& barcodes) {
    using namespace barcodepages;
    for (int p = 1; p <= pages; ++p) {
        PixPtr page = MakeA4Page(200);
        // Only pages listed in barcodes get a Code 128 symbol reading P- and the page number,
        // placed at the top right and rendered at 200 dpi like the page.
        if (barcodes.count(p)) {
            PlaceTopRight(
                page.get(),
                MakeSymbol(ZXing::BarcodeFormat::Code128, "P-" + std::to_string(p), 200).get(),
                200);
        }
        // Thresholds at 128 down to one bit per pixel, since Group 4 needs a bitonal image, then
        // stamps 200 dpi on the result.
        PixPtr bits(pixThresholdToBinary(page.get(), 128));
        pixSetResolution(bits.get(), 200, 200);
        // Page 1 opens with mode "w", which creates or truncates the file, and every later page
        // appends with "a", so pages land in number order; pixWriteTiff returns non-zero on
        // failure.
        if (pixWriteTiff(path.c_str(), bits.get(), IFF_TIFF_G4, p == 1 ? "w" : "a") != 0) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
}

std::vector<std::uint32_t> PageWidths(const std::filesystem::path& path) {
    std::vector<std::uint32_t> widths;
    // Passing nullptr drops libtiff's warning output; the handler is process-wide, so it stays off
    // for the rest of the run.
    TIFFSetWarningHandler(nullptr);
    TiffPtr tif(TIFFOpen(path.c_str(), "r"));
    if (!tif) return widths;
    // A do-while loop because TIFFOpen already sits on the first directory, and TIFFReadDirectory
    // returns 0 after the last page. A page with no width tag is recorded as 0.
    do {
        std::uint32_t width = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        widths.push_back(width);
    } while (TIFFReadDirectory(tif.get()));
    return widths;
}

}  // namespace doctest
