#pragma once
// Typed-looking A4 pages at 300 dpi in Group 4 (about 35 KB a page, what a
// scanner gives for a page of text), for the document benchmarks.

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchdoc {

constexpr int kG4Width = 2480, kG4Height = 3508;

// Pages first..last of an A4 300-dpi Group 4 document; `fillRow(page, y, row)`
// sets the bits of each row.
template <class FillRow>
void WriteG4Pages(const std::filesystem::path& path, int first, int last, FillRow fillRow) {
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tif) throw std::runtime_error("cannot write " + path.string());
    std::vector<unsigned char> row(kG4Width / 8);
    for (int p = first; p <= last; ++p) {
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kG4Width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kG4Height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kG4Height);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        for (int y = 0; y < kG4Height; ++y) {
            fillRow(p, y, row);
            TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0);
        }
        TIFFWriteDirectory(t);
    }
}

// Pages whose number is a multiple of `blankEvery` (when not 0) are white.
inline void WriteG4Document(const std::filesystem::path& path, int pages, int blankEvery = 0) {
    WriteG4Pages(path, 1, pages, [&](int p, int y, std::vector<unsigned char>& row) {
        std::fill(row.begin(), row.end(), 0);
        const int line = y / 50;
        const bool blank = blankEvery > 0 && p % blankEvery == 0;
        if (!blank && y > 200 && y < kG4Height - 200 && y % 50 < 30) {
            for (std::size_t x = 25; x + 25 < row.size(); ++x) {
                if ((x + static_cast<std::size_t>(line + p)) % 5 == 0) row[x] = 0x3c;
            }
        }
    });
}

// A fresh folder under the temporary folder, removed with the object.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quire-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace benchdoc
