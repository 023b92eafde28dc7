/*
 * Reads a document's page widths through ImageInstance, and writes grey multi-page TIFF documents
 * with Leptonica.
 */
#include "support/WidthLabelledDocument.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "scan/imaging/ImageInstance.h"

namespace quire::test {

std::vector<int> Widths(const std::string& file) {
    std::vector<int> widths;
    ImageInstance image;
    const int count = image.PageCount(file);
    for (int p = 1; p <= count; ++p) {
        if (!image.LoadPage(file, p)) break;
        // Pages count from 1, and a page that fails to load ends the list early. Rounding is to
        // the nearest ten with halves up: 444 gives 440 and 445 gives 450.
        widths.push_back((image.Width() + 5) / 10 * 10);
    }
    return widths;
}

void WriteDocument(const std::filesystem::path& file, const std::vector<int>& widths) {
    for (size_t i = 0; i < widths.size(); ++i) {
        Pix* pix = pixCreate(widths[i], 50, 8);
        pixSetAllArbitrary(pix, 200);
        pixSetResolution(pix, 100, 100);
        // The first page creates or truncates the file, and later pages append.
        ASSERT_EQ(pixWriteTiff(file.c_str(), pix, IFF_TIFF_ZIP, i == 0 ? "w" : "a"), 0);
        pixDestroy(&pix);
    }
}

}  // namespace quire::test
