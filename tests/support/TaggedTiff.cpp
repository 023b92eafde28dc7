/*
 * Writes multi-page TIFF fixtures with libtiff, where each page's width encodes its tag, and reads
 * the tags back. WriteTaggedTiff writes the pages in order, each as a banded or blank Group 4
 * bitonal page or as a JPEG colour gradient. It then closes the file and reopens it to break the
 * requested pages in place. BreakPage finds a page's directory through libtiff and rewrites its
 * strip-offsets entry directly in the file's bytes. ReadTags inverts TagWidth over every
 * directory.
 */
#include "support/TaggedTiff.h"

#include <tiffio.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace quire::test {
namespace {

// The height of every page, and also the single strip height of bitonal pages.
constexpr int kHeight = 320;

// Lets TiffPtr close the handle on every exit path, including throws.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

void SetBitonalTags(TIFF* tif, int width) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

void WriteBitonal(TIFF* tif, int width, bool blank) {
    SetBitonalTags(tif, width);
    // One bit per pixel, rounded up to whole bytes: tag 0 gives 400 pixels and 50 bytes.
    std::vector<unsigned char> row(static_cast<std::size_t>((width + 7) / 8));
    for (int y = 0; y < kHeight; ++y) {
        // Under min-is-white, zero bytes are white.
        std::fill(row.begin(), row.end(), 0);
        // Lines of "text": ink in bands, so the page is clearly not blank.
        if (!blank && y > 40 && y < kHeight - 40 && (y / 6) % 2 == 0) {
            // Only rows 41 to 279 can be inked, and only where y / 6 is even: rows 48–53 are inked
            // and rows 42–47 stay white. In an inked row, bytes 5 up to six before the end are
            // solid ink, except every fourth byte, which leaves gaps.
            for (std::size_t x = 5; x + 5 < row.size(); ++x) row[x] = (x % 4 == 0) ? 0x00 : 0xff;
        }
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
}

void WriteColour(TIFF* tif, int width, int tag) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // Scanlines are handed over as RGB, and libtiff's JPEG codec converts them to YCbCr itself.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 85);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red ramps across the width and green down the page. Blue is tag × 37 cut to a byte,
            // so tag 7 gives 259, which wraps to 3.
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<unsigned char>(x * 255 / width);
            row[static_cast<std::size_t>(x) * 3 + 1] =
                static_cast<unsigned char>(y * 255 / kHeight);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(tag * 37);
        }
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
}

// Points the page's strip past the end of the file, so that its data cannot
// be read at all. The file is classic little-endian TIFF, as libtiff writes
// it here.
void BreakPage(const std::filesystem::path& path, int index) {
    toff_t ifd = 0;
    {
        // The scope closes the libtiff handle before the file is reopened to edit its raw bytes.
        TiffPtr tif(TIFFOpen(path.c_str(), "r"));
        if (!tif || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(index))) {
            throw std::runtime_error("cannot find page " + std::to_string(index + 1));
        }
        ifd = TIFFCurrentDirOffset(tif.get());
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(ifd));
    unsigned char count[2];
    file.read(reinterpret_cast<char*>(count), 2);
    // The entry count is little-endian, and the 12-byte entries follow it: entry e starts at ifd +
    // 2 + 12e.
    for (int e = 0; e < count[0] + 256 * count[1]; ++e) {
        unsigned char entry[12];
        const auto at = static_cast<std::streamoff>(ifd + 2 + 12 * static_cast<toff_t>(e));
        file.seekg(at);
        file.read(reinterpret_cast<char*>(entry), 12);
        // Bitonal pages have one strip, so the value field at byte 8 holds the offset itself.
        // Colour pages have 20 strips of 16 rows, so that field holds the offset of their array.
        // Overwriting either leaves the page's data out of reach.
        if (entry[0] + 256 * entry[1] == TIFFTAG_STRIPOFFSETS) {
            const unsigned char far[4] = {0x00, 0x00, 0x00, 0x7f};
            file.seekp(at + 8);
            file.write(reinterpret_cast<const char*>(far), 4);
            return;
        }
    }
    throw std::runtime_error("no strip offsets on page " + std::to_string(index + 1));
}

}  // namespace

// Each tag step adds 8 pixels, so tag 3 is 424 wide.
int TagWidth(int tag) { return 400 + 8 * tag; }

void WriteTaggedTiff(const std::filesystem::path& path, const std::vector<int>& tags, PageKind kind,
                     const std::vector<int>& blankTags, const std::vector<int>& brokenTags) {
    std::filesystem::create_directories(path.parent_path());
    TiffPtr tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) throw std::runtime_error("cannot write " + path.string());
    for (int tag : tags) {
        // A blank tag wins over colour, and such a page is written as white bitonal.
        const bool blank = kind == PageKind::Blank ||
                           std::find(blankTags.begin(), blankTags.end(), tag) != blankTags.end();
        if (kind == PageKind::Colour && !blank) {
            WriteColour(tif.get(), TagWidth(tag), tag);
        } else {
            WriteBitonal(tif.get(), TagWidth(tag), blank);
        }
        // Closes the page so the next one starts a new directory.
        TIFFWriteDirectory(tif.get());
    }
    // Closes the file so it is complete on disk before BreakPage edits it.
    tif.reset();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Matching is by tag value, so every page that carries a broken tag is broken; i is the
        // page's 0-based position.
        if (std::find(brokenTags.begin(), brokenTags.end(), tags[i]) != brokenTags.end()) {
            BreakPage(path, static_cast<int>(i));
        }
    }
}

std::vector<int> ReadTags(const std::filesystem::path& path) {
    std::vector<int> tags;
    TiffPtr tif(TIFFOpen(path.c_str(), "r"));
    if (!tif) return tags;
    // The first directory is recorded before advancing, so any file that opens gives at least one
    // tag.
    do {
        uint32_t width = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        // Inverts TagWidth: width 424 gives (424 − 400) / 8 = 3.
        tags.push_back((static_cast<int>(width) - 400) / 8);
    } while (TIFFReadDirectory(tif.get()));
    return tags;
}

}  // namespace quire::test
