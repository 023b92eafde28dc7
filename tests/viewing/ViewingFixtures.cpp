/*
 * Writes the viewer tests' images with Leptonica: multi-page Group 4 TIFFs whose page widths grow
 * with the page number, ruled bitonal pictures, and a colour gradient JPEG. WriteDocument and
 * WriteColourJpeg throw std::runtime_error when a write fails.
 */
#include "ViewingFixtures.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace viewing::test {

// Page 1 is 70 pixels wide and page 3 is 90, so each page of a document can be told apart by its
// width.
int PageWidth(int page) { return 60 + 10 * page; }

void WriteDocument(const fs::path& path, int pages) {
    fs::create_directories(path.parent_path());
    // With zero pages this leaves no file at all; otherwise page 1 rewrites the file with "w" and
    // later pages append with "a".
    fs::remove(path);
    for (int p = 1; p <= pages; ++p) {
        PIX* pix = pixCreate(PageWidth(p), 120, 1);
        // Sets every pixel black, then clears all but a 5-pixel border, so each page is a black
        // frame around white.
        pixSetAll(pix);
        BOX* white = boxCreate(5, 5, PageWidth(p) - 10, 110);
        pixClearInRect(pix, white);
        boxDestroy(&white);
        const int rc = pixWriteTiff(path.c_str(), pix, IFF_TIFF_G4, p == 1 ? "w" : "a");
        pixDestroy(&pix);
        if (rc != 0) throw std::runtime_error("cannot write " + path.string());
    }
}

quire::imaging::PixPtr RuledPix(int width, int height, const std::vector<int>& rows,
                                const std::vector<int>& columns) {
    quire::imaging::PixPtr pix(pixCreate(width, height, 1));
    // PIX_SET over a 1-pixel-high strip draws a full-width line at row y, and the columns likewise
    // get full-height lines.
    for (int y : rows) pixRasterop(pix.get(), 0, y, width, 1, PIX_SET, nullptr, 0, 0);
    for (int x : columns) pixRasterop(pix.get(), x, 0, 1, height, PIX_SET, nullptr, 0, 0);
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}

std::vector<int> Every(int step, int limit) {
    std::vector<int> at;
    // Starts at `step`, never at 0: Every(10, 35) gives 10, 20, 30.
    for (int v = step; v < limit; v += step) at.push_back(v);
    return at;
}

void WriteColourJpeg(const fs::path& path, int width, int height) {
    quire::imaging::PixPtr pix(pixCreate(width, height, 32));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            l_uint32 value = 0;
            // Red grows with x and green with y, while blue stays at 128; at x = width/2 red is
            // about 127.
            composeRGBPixel(x * 255 / width, y * 255 / height, 128, &value);
            pixSetPixel(pix.get(), x, y, value);
        }
    }
    // Quality 85, not progressive.
    if (pixWriteJpeg(path.c_str(), pix.get(), 85, 0) != 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace viewing::test
