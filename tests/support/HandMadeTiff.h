#pragma once
// TIFF files written byte by byte, for what libtiff does not write: files
// of very many pages and old-style JPEG pages. Little-endian classic TIFF.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quire::test {

struct HandMadePage {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // 1 sample: bitonal uncompressed (bitsPerSample 1) or grey; 3 samples:
    // colour.
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t bitsPerSample = 1;
    // Old-style JPEG: `data` is a whole JFIF stream, which both the strip
    // and the JPEGInterchangeFormat tag point at. Otherwise `data` is the
    // page's uncompressed strip.
    bool oldJpeg = false;
    std::vector<std::uint8_t> data;
};

// Writes the pages, each directory after its data, in order.
void WriteHandMadeTiff(const std::filesystem::path& path, const std::vector<HandMadePage>& pages);

// `count` bitonal pages of one white pixel, written in one go: a file of
// 32768 pages is about 4 MB and takes milliseconds.
void WriteTinyPages(const std::filesystem::path& path, int count);

// An old-style JPEG page `width` x `height`: grey (1 sample) or colour (3
// samples), its pixels a left-to-right ramp so that a decoded page can be
// checked.
HandMadePage OldJpegPage(std::uint32_t width, std::uint32_t height, std::uint16_t samples);

}  // namespace quire::test
