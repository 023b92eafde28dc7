/*
 * Builds the imaging tests' inputs and reads them back with plain libtiff. MakePage draws seeded
 * marks on a blank picture. WriteTiff and WriteNumberedTiff store such pictures through leptonica,
 * while WriteStack writes small grey pages through libtiff directly. ReadTiffPages reports each
 * page's header fields and raw compressed strip bytes, so tests can compare pages byte for byte
 * without decoding them. GreyAt, TodayLog and Head are small readers for pixels, the day's log and
 * file prefixes.
 */
#include "Fixtures.h"

#include <tiffio.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace imgtest {

// Stripped pages are 8 x 8 in strips of 2 rows, giving 4 strips. Tiled pages are 32 x 32 in 16 x
// 16 tiles, also 4. Row y of page k holds 10 k + y, so page 2 row 3 is 23; tiled, tile t holds 10
// k + t.
void WriteStack(const std::filesystem::path& path, const char* mode, int pages, bool tiled) {
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    // Throws when libtiff cannot open the path in `mode`.
    if (!tif) throw std::runtime_error("cannot write " + path.string());
    for (int k = 1; k <= pages; ++k) {
        const std::uint32_t side = tiled ? 32 : 8;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION,
                     ("page " + std::to_string(k) + " of the stack").c_str());
        if (tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            for (ttile_t t = 0; t < 4; ++t) {
                // Each tile is 16 x 16 one-byte samples, 256 bytes, filled with a single value.
                std::vector<std::uint8_t> tile(256, static_cast<std::uint8_t>(10 * k + t));
                TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
            }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
            for (std::uint32_t y = 0; y < side; ++y) {
                std::vector<std::uint8_t> row(
                    side, static_cast<std::uint8_t>(10 * k + static_cast<int>(y)));
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
        }
        // Closes this page's directory, so the next loop pass starts a new page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// A 32-bit page gets 3 samples per pixel so that it is written as RGB. 8- and 32-bit pages are
// first set to all-ones (white); a new 1-bit page is already all zero (white). Three rectangles of
// 12 + i by 9 + seed % 5 pixels are placed by seed: width 400 with seed 2 gives x = 74, 127 and
// 180. The max(1, ...) keeps the modulus positive on pages 20 pixels wide or less.
PixPtr MakePage(int width, int height, int depth, int seed, int dpi) {
    PIX* pix = pixCreate(width, height, depth);
    if (depth == 32) pixSetSpp(pix, 3);
    if (depth != 1) pixSetAll(pix);
    for (int i = 0; i < 3; ++i) {
        const int x = (seed * 37 + i * 53) % std::max(1, width - 20);
        const int y = (seed * 29 + i * 71) % std::max(1, height - 20);
        BOX* box = boxCreate(x, y, 12 + i, 9 + seed % 5);
        if (depth == 1) {
            pixSetInRect(pix, box);
        } else if (depth == 8) {
            pixSetInRectArbitrary(pix, box, 20);
        } else {
            // In colour, the rectangle's lowest byte varies with seed, so pages of different seeds
            // differ in data.
            pixSetInRectArbitrary(pix, box, 0x20408000u + static_cast<l_uint32>(seed % 7));
        }
        boxDestroy(&box);
    }
    pixSetResolution(pix, dpi, dpi);
    return PixPtr(pix);
}

// The first page opens the file with "w", which replaces any existing file; later pages append
// with "a". On failure an exception is thrown, and the pages already written stay in the file.
void WriteTiff(const std::filesystem::path& path, const std::vector<PIX*>& pages, int comptype) {
    bool first = true;
    for (PIX* page : pages) {
        const int type = comptype >= 0            ? comptype
                         : pixGetDepth(page) == 1 ? IFF_TIFF_G4
                                                  : IFF_TIFF_JPEG;
        if (pixWriteTiff(path.c_str(), page, type, first ? "w" : "a") != 0) {
            throw std::runtime_error("cannot write fixture " + path.string());
        }
        first = false;
    }
}

// For example, count 3 with `mixed` gives widths 210 (Group 4), 220 (JPEG) and 230 (Group 4), each
// 150 high. `pages` owns the pictures until WriteTiff returns, and `raw` only borrows them.
void WriteNumberedTiff(const std::filesystem::path& path, int count, bool mixed) {
    std::vector<PixPtr> pages;
    std::vector<PIX*> raw;
    for (int k = 1; k <= count; ++k) {
        pages.push_back(MakePage(200 + 10 * k, 150, mixed && k % 2 == 0 ? 32 : 1, k));
        raw.push_back(pages.back().get());
    }
    WriteTiff(path, raw);
}

std::vector<TiffPageFacts> ReadTiffPages(const std::filesystem::path& path) {
    std::vector<TiffPageFacts> pages;
    // Clearing the error handler keeps libtiff quiet on files that are not TIFFs, which simply
    // yield no pages.
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pages;
    // Walks every directory, reading each page's header fields and then the raw bytes of its
    // strips without decoding them. Width and height stay 0 if absent; the other three fields fall
    // back to libtiff's defaults.
    do {
        TiffPageFacts f;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bitsPerSample);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samplesPerPixel);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
        std::uint64_t* counts = nullptr;
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
        // Without strip byte counts, `data` stays empty.
        for (std::uint32_t s = 0; counts && s < TIFFNumberOfStrips(tif); ++s) {
            std::string strip(counts[s], '\0');
            TIFFReadRawStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
            f.data += strip;
        }
        pages.push_back(std::move(f));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// Empty when the file does not open.
std::vector<std::uint32_t> PageWidths(const std::filesystem::path& path) {
    std::vector<std::uint32_t> widths;
    for (const auto& p : ReadTiffPages(path)) widths.push_back(p.width);
    return widths;
}

// A set 1-bit pixel is black (0) and a clear one white (255). 8-bit values pass through unchanged.
// Otherwise the top three bytes are averaged: 0x20408000 gives (32 + 64 + 128) / 3 = 74.
int GreyAt(PIX* pix, int x, int y) {
    l_uint32 v = 0;
    pixGetPixel(pix, x, y, &v);
    switch (pixGetDepth(pix)) {
        case 1:
            return v ? 0 : 255;
        case 8:
            return static_cast<int>(v);
        default:
            return static_cast<int>(((v >> 24) + ((v >> 16) & 0xff) + ((v >> 8) & 0xff)) / 3);
    }
}

}  // namespace imgtest

#include <ctime>
#include <fstream>
#include <sstream>

namespace imgtest {

// The log is home/Log/<yyyymmdd>.log, named by the local date at the moment of the call, so a test
// crossing midnight reads the new day's file. A missing file gives an empty string.
std::string TodayLog(const std::filesystem::path& home) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof day, "%Y%m%d", &local);
    std::ifstream in(home / "Log" / (std::string(day) + ".log"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file shorter than `bytes` gives a shorter result, since the string is cut to the count
// actually read; a missing file gives an empty one.
std::string Head(const std::filesystem::path& path, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

}  // namespace imgtest
