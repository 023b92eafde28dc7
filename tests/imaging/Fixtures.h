#pragma once
// Made pages and independent readers for the imaging tests: files are
// written with leptonica and read back with plain libtiff, so the code under
// test checks neither its own input nor its own output.

#include <leptonica/allheaders.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/imaging/PixPtr.h"

namespace imgtest {

using quire::imaging::PixPtr;

// A page `width` x `height` of the given depth (1, 8 or 32) carrying a few
// dark marks placed by `seed`, so that pages differ in their data.
PixPtr MakePage(int width, int height, int depth, int seed = 0, int dpi = 300);

// Writes the pages as one TIFF; colour and grey pages as JPEG, 1-bit ones
// as Group 4, unless `comptype` (a leptonica IFF_TIFF_* code) says.
void WriteTiff(const std::filesystem::path& path, const std::vector<PIX*>& pages,
               int comptype = -1);

// A TIFF of `count` pages whose page k (from 1) is 200 + 10 k pixels wide;
// odd pages 1-bit Group 4, even pages colour JPEG when `mixed`.
void WriteNumberedTiff(const std::filesystem::path& path, int count, bool mixed = true);

// `pages` small uncompressed grey pages written by libtiff in the open mode
// `mode` ("wl" little-endian, "wb" big-endian, "w8" BigTIFF), in four
// strips or four 16 x 16 tiles each; page k describes itself as "page k of
// the stack" and its samples count from 10 k.
void WriteStack(const std::filesystem::path& path, const char* mode, int pages, bool tiled = false);

struct TiffPageFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samplesPerPixel = 0;
    std::uint16_t compression = 0;
    std::string data;  // the page's compressed strips, concatenated
};
// Every page of a TIFF read with libtiff; empty when it does not open.
std::vector<TiffPageFacts> ReadTiffPages(const std::filesystem::path& path);
std::vector<std::uint32_t> PageWidths(const std::filesystem::path& path);

// Pixel of a picture as 0 (black) .. 255 (white), any depth.
int GreyAt(PIX* pix, int x, int y);

}  // namespace imgtest

namespace imgtest {
// Today's log of the scan library in the home folder; empty when none.
std::string TodayLog(const std::filesystem::path& home);
// The first bytes of a file.
std::string Head(const std::filesystem::path& path, std::size_t bytes);
}  // namespace imgtest
