/*
 * Checks the helpers that prepare pages for the screen. ReduceForScreen shrinks a picture by a
 * factor below 1. It turns bitonal pages into 8-bit grey that still shows thin lines, averages
 * grey pages and keeps colour pages at 32 bits. DecodePageForScreen reads one page of a TIFF or
 * JPEG file and throws ImagingError with a code for missing, unreadable or absent pages.
 */
#include "scan/imaging/ScreenImage.h"

#include <gtest/gtest.h>

#include "ViewingFixtures.h"
#include "scan/imaging/ImagingError.h"
#include "support/TempDir.h"

using namespace quire::imaging;
using namespace viewing::test;

namespace {

int Grey(PIX* pix, int x, int y) {
    // Reads one pixel as an int; on an 8-bit picture that is its grey value, 0 black and 255
    // white.
    l_uint32 v = 0;
    pixGetPixel(pix, x, y, &v);
    return static_cast<int>(v);
}

// The darkest value of output row `row` over its width.
int DarkestInRow(PIX* pix, int row) {
    // Starts from white, so a row with no ink reports 255.
    int darkest = 255;
    for (int x = 0; x < pixGetWidth(pix); ++x) darkest = std::min(darkest, Grey(pix, x, row));
    return darkest;
}

TEST(ReduceForScreen, ThinLinesOfABitonalPageSurviveAsGrey) {
    // Lines every 20 rows reduced tenfold (below the one-eighth blocks)
    // and fourfold: each line lands on one output row, which must show it.
    const std::vector<int> rows = Every(20, 2000);
    PixPtr page = RuledPix(1000, 2000, rows, {});
    for (double factor : {0.1, 0.25, 0.3}) {
        PixPtr shown = ReduceForScreen(page.get(), factor);
        ASSERT_EQ(pixGetDepth(shown.get()), 8);
        EXPECT_NEAR(pixGetHeight(shown.get()), 2000 * factor, 1);
        for (int y : rows) {
            // Output row of line y, truncated. At factor 0.3 the line at 20 lands on row 6, and
            // the next row is checked too in case the reduction puts it one row lower.
            const int row = static_cast<int>(y * factor);
            const int darkest = std::min(
                DarkestInRow(shown.get(), row),
                row + 1 < pixGetHeight(shown.get()) ? DarkestInRow(shown.get(), row + 1) : 255);
            // Under 240 means the line shows as visible grey rather than white.
            EXPECT_LT(darkest, 240) << "line at " << y << " lost at factor " << factor;
        }
        // Above the first line the page stays white.
        EXPECT_EQ(Grey(shown.get(), pixGetWidth(shown.get()) / 2, 0), 255);
    }
}

TEST(ReduceForScreen, GreyAndColourPagesAreAveraged) {
    PixPtr grey(pixCreate(400, 400, 8));
    // Alternate black and white columns average to mid grey.
    for (int x = 0; x < 400; x += 2) pixRasterop(grey.get(), x, 0, 1, 400, PIX_SET, nullptr, 0, 0);
    PixPtr shown = ReduceForScreen(grey.get(), 0.25);
    EXPECT_EQ(pixGetDepth(shown.get()), 8);
    EXPECT_NEAR(Grey(shown.get(), 50, 50), 128, 20);

    PixPtr colour(pixCreate(300, 200, 32));
    pixSetAllArbitrary(colour.get(), 0xff000000);
    PixPtr smaller = ReduceForScreen(colour.get(), 0.5);
    EXPECT_EQ(pixGetDepth(smaller.get()), 32);
    EXPECT_EQ(pixGetWidth(smaller.get()), 150);
}

TEST(ReduceForScreen, RefusesFactorsThatDoNotReduce) {
    PixPtr page = RuledPix(100, 100, {}, {});
    // Factors of 1 and 0 are refused because neither reduces.
    EXPECT_THROW(ReduceForScreen(page.get(), 1.0), ImagingError);
    EXPECT_THROW(ReduceForScreen(page.get(), 0.0), ImagingError);
    // A tiny factor still gives a picture of at least one pixel.
    PixPtr dot = ReduceForScreen(page.get(), 0.0001);
    EXPECT_GE(pixGetWidth(dot.get()), 1);
}

TEST(DecodePageForScreen, ReadsTheAskedPageAndRefusesWhatIsNotThere) {
    quire::test::TempDir dir;
    WriteDocument(dir / "d.tif", 3);
    PixPtr second = DecodePageForScreen((dir / "d.tif").string(), 2);
    EXPECT_EQ(pixGetWidth(second.get()), PageWidth(2));
    EXPECT_EQ(pixGetDepth(second.get()), 1);

    WriteColourJpeg(dir / "c.jpg", 64, 48);
    PixPtr colour = DecodePageForScreen((dir / "c.jpg").string(), 1);
    EXPECT_EQ(pixGetDepth(colour.get()), 32);

    struct Case {
        std::string path;
        int page;
        int code;
    };
    quire::test::WriteFile(dir / "bad.tif", "not a picture");
    // Each case names a file, a page and the error code expected: pages 0 and 4 of a three-page
    // TIFF, page 2 of a one-page JPEG, a file that does not exist and a file with text in it.
    const Case cases[] = {
        {(dir / "d.tif").string(), 4, kImagBadPage},
        {(dir / "d.tif").string(), 0, kImagBadPage},
        {(dir / "c.jpg").string(), 2, kImagBadPage},
        {(dir / "missing.tif").string(), 1, kImagFileNotFound},
        {(dir / "bad.tif").string(), 1, kImagBadFile},
    };
    for (const Case& c : cases) {
        // A case that decodes records a failure but lets the loop go on, so every case is checked.
        try {
            DecodePageForScreen(c.path, c.page);
            ADD_FAILURE() << c.path << " page " << c.page << " decoded";
        } catch (const ImagingError& e) {
            EXPECT_EQ(e.code, c.code) << c.path << " page " << c.page << ": " << e.what();
        }
    }
}

}  // namespace
