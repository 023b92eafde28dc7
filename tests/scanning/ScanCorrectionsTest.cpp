// The corrections of scanned pages on real TIFF files.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "scan/imaging/mdlImageProcess.h"
#include "scan/scanning/ProfileScan.h"
#include "support/TempDir.h"

using namespace quire::test;
namespace fs = std::filesystem;

namespace {

struct PixFree {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using Picture = std::unique_ptr<Pix, PixFree>;

// Makes a white page at 200 dpi. For 8 bits pixSetAll sets every pixel to 255. A new 1-bit pix is
// all zero, which leptonica shows as white, so it needs no fill.
Picture Blank(int width, int height, int depth) {
    Picture pix(pixCreate(width, height, depth));
    if (depth == 8) pixSetAll(pix.get());
    pixSetResolution(pix.get(), 200, 200);
    return pix;
}

// Paints a rectangle in ink at either depth: on 1 bit ink is a set bit, on 8 bits it is a cleared
// pixel (0, black). The same call therefore draws black on both kinds of page Blank makes.
void Fill(Pix* pix, int left, int top, int width, int height) {
    Box* box = boxCreate(left, top, width, height);
    if (pixGetDepth(pix) == 1)
        pixSetInRect(pix, box);
    else
        pixClearInRect(pix, box);
    boxDestroy(&box);
}

// Rows of word-sized blocks: what a page of text looks like to a deskew.
Picture TextPage(int width, int height, int depth) {
    Picture pix = Blank(width, height, depth);
    // The fixed seed 7 draws the same words on every run, so the skew the tests measure is
    // reproducible.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> word(30, 150);
    // Rows start 150 pixels down and stop once a 20-pixel row would end within 150 of the bottom.
    // The step of 50 leaves 30 blank lines between rows; for a height of 2200 the last row starts
    // at y = 2000.
    for (int y = 150; y + 20 < height - 150; y += 50) {
        // A word starts only while x < width - 300 and is at most 150 wide, so every word ends at
        // least 150 pixels before the right edge. Each word is followed by a 20-pixel gap.
        for (int x = 150; x < width - 300;) {
            int w = word(random);
            Fill(pix.get(), x, y, w, 20);
            x += w + 20;
        }
    }
    return pix;
}

// Appends a page to a TIFF (G4 for 1 bit, lossless otherwise).
void AddPage(const fs::path& file, Pix* pix) {
    // The first call creates the file with "w" and later calls append with "a", so repeated calls
    // build a multipage TIFF. Tests that need a fresh single page must remove the file first.
    const bool exists = fs::exists(file);
    pixWriteTiff(file.c_str(), pix, pixGetDepth(pix) == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP,
                 exists ? "a" : "w");
}

// Pages are counted from 1, as the code under test counts them; pixReadTiff counts from 0.
Picture ReadPage(const fs::path& file, int page = 1) {
    return Picture(pixReadTiff(file.c_str(), page - 1));
}

// Counts pages with the code under test's own ImageInstance, not with leptonica.
int Pages(const fs::path& file) {
    ImageInstance image;
    return image.PageCount(file.string());
}

int InkOf(Pix* pix) {
    // A 1-bit page is counted as it is; pixClone only adds a reference, which the deleter drops.
    // Other depths are thresholded at 128, so dark pixels become set bits.
    Picture mask(pixGetDepth(pix) == 1 ? pixClone(pix) : pixThresholdToBinary(pix, 128));
    l_int32 count = 0;
    pixCountPixels(mask.get(), &count, nullptr);
    return count;
}

bool RowHasInk(Pix* pix, int y) {
    for (int x = 0; x < static_cast<int>(pixGetWidth(pix)); ++x) {
        l_uint32 v = 0;
        pixGetPixel(pix, x, y, &v);
        // Any nonzero pixel counts; on a 1-bit page that is any ink.
        if (v) return true;
    }
    return false;
}

// The skew leptonica finds at full resolution with a fine search.
double MeasuredSkew(Pix* pix) {
    l_float32 angle = 0, confidence = 0;
    // Reductions 1 and 1 search at full size; the sweep covers ±7 degrees in 0.5-degree steps and
    // is refined down to 0.005 degrees. The angle is in degrees, and the confidence is ignored.
    pixFindSkewSweepAndSearch(pix, &angle, &confidence, 1, 1, 7.0f, 0.5f, 0.005f);
    return angle;
}

class ScanCorrections : public ::testing::Test {
  protected:
    // All single-page tests read and write this one file inside the test's own home directory.
    fs::path page() const { return home / "scanTemp.tif"; }
    // Corrects page() as the profile asks.
    bool Correct() {
        // Turns the profile's settings into the corrections that the processing of page 1 applies.
        const ScanPageCorrections corrections = quire::PageCorrectionsOf(profile);
        return mdlImageProcess::ScanImageProcess(image, page().string(), 1, &corrections);
    }
    TempHome home;
    // Tests expect image to be released after processing; crop and insert are only passed on to
    // the split and merge calls.
    ImageInstance image, crop, insert;
    ScannerSetting profile;
};

class Deskew : public ScanCorrections, public ::testing::WithParamInterface<double> {};

TEST_P(Deskew, LeavesLessThanAFewHundredthsOfADegree) {
    Picture straight = TextPage(1700, 2200, 1);
    const float radians = static_cast<float>(GetParam() * M_PI / 180.0);
    // Sampling rotation brings white into the corners the turn exposes, so only the text is
    // skewed.
    Picture turned(pixRotate(straight.get(), radians, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
    // The turned page must measure within 0.2 degrees of the requested skew. Without this check, a
    // passing result could come from a page that was never skewed.
    ASSERT_GT(std::abs(MeasuredSkew(turned.get())), std::abs(GetParam()) - 0.2);
    AddPage(page(), turned.get());
    profile.ImageProcess_AutoDeskew = true;
    ASSERT_TRUE(Correct());
    Picture result = ReadPage(page());
    ASSERT_TRUE(result);
    EXPECT_LT(std::abs(MeasuredSkew(result.get())), 0.15) << "turned by " << GetParam();
}

// Both directions are covered, and every angle lies inside the ±7-degree sweep of MeasuredSkew.
INSTANTIATE_TEST_SUITE_P(Angles, Deskew, ::testing::Values(0.5, 1.5, 3.0, -4.0));

// The side fields are the widths in pixels of the black bands; depth is 1 or 8.
struct Border {
    int depth;
    int left, top, right, bottom;
    int whiteMargin;  // white outside the border (scanner lid)
};

class BlackBorder : public ScanCorrections, public ::testing::WithParamInterface<Border> {};

TEST_P(BlackBorder, IsRemovedWithinAFewPixels) {
    const auto& b = GetParam();
    const int contentW = 1200, contentH = 1600;
    // For the first case this is 1200 + 40 + 25 = 1265 wide and 1600 + 30 + 50 = 1680 high.
    const int w = contentW + b.left + b.right + 2 * b.whiteMargin;
    const int h = contentH + b.top + b.bottom + 2 * b.whiteMargin;
    Picture pix = Blank(w, h, b.depth);
    const int m = b.whiteMargin;
    // The four bands lie inside the white margin and overlap at the corners.
    Fill(pix.get(), m, m, w - 2 * m, b.top);
    Fill(pix.get(), m, h - m - b.bottom, w - 2 * m, b.bottom);
    Fill(pix.get(), m, m, b.left, h - 2 * m);
    Fill(pix.get(), w - m - b.right, m, b.right, h - 2 * m);
    // A bar inside the content, 100 pixels from its corner, so the content is not blank.
    Fill(pix.get(), m + b.left + 100, m + b.top + 100, 400, 30);  // some text
    AddPage(page(), pix.get());
    profile.ImageProcess_AutoClearBlack = true;
    profile.ImageProcess_AutoClearBlack_BlackScale = 0.9f;
    // Blank cropping is on only when white lies outside the border, since that white must go too.
    profile.ImageProcess_AutoClearBlack_AutoCropBlank = m > 0;
    ASSERT_TRUE(Correct());
    Picture result = ReadPage(page());
    // Within 4 pixels of the content size means both the border and any white margin were removed.
    EXPECT_NEAR(pixGetWidth(result.get()), contentW, 4);
    EXPECT_NEAR(pixGetHeight(result.get()), contentH, 4);
}

INSTANTIATE_TEST_SUITE_P(Borders, BlackBorder,
                         ::testing::Values(Border{1, 40, 30, 25, 50, 0},
                                           Border{8, 60, 20, 35, 45, 0},
                                           Border{1, 30, 30, 30, 30, 25}));

// The real brochure page of tests/data lying turned by `degrees` on the
// black lid of a scanner: `lid` pixels of black around the paper before the
// turn, and black out to the image's edges after it.
Picture SkewedOnBlackLid(double degrees, int lid) {
    // Converted to 1 bit at threshold 128, so dark pixels become ink.
    Picture read(pixRead(QUIRE_TEST_DATA_DIR "/linn.png"));
    Picture paper(pixConvertTo1(read.get(), 128));
    const int w = pixGetWidth(paper.get()), h = pixGetHeight(paper.get());
    Picture scan(pixCreate(w + 2 * lid, h + 2 * lid, 1));
    // pixSetAll makes the whole 1-bit canvas ink, that is, black lid. PIX_SRC then overwrites its
    // centre with the paper.
    pixSetAll(scan.get());
    pixRasterop(scan.get(), lid, lid, w, h, PIX_SRC, paper.get(), 0, 0);
    const float radians = static_cast<float>(degrees * M_PI / 180.0);
    // Bringing in black makes the corners exposed by the turn look like lid as well.
    Picture turned(pixRotate(scan.get(), radians, L_ROTATE_SAMPLING, L_BRING_IN_BLACK, 0, 0));
    pixSetResolution(turned.get(), 300, 300);
    return turned;
}

// Share of dark pixels in one row (or column) of a 1-bit page.
double EdgeInk(Pix* pix, bool column, int at) {
    // When column is true, at is the x of a column; otherwise it is the y of a row.
    const int length = column ? pixGetHeight(pix) : pixGetWidth(pix);
    int ink = 0;
    for (int i = 0; i < length; ++i) {
        l_uint32 v = 0;
        pixGetPixel(pix, column ? at : i, column ? i : at, &v);
        ink += v != 0;
    }
    // For example, 100 inked pixels in a row 2550 long give about 0.039.
    return static_cast<double>(ink) / length;
}

class BorderAfterDeskew : public ScanCorrections, public ::testing::WithParamInterface<double> {};

// Deskew brings white wedges into the corners of the lid; the border goes
// all the same, in the order the delivered profiles apply the two.
TEST_P(BorderAfterDeskew, TheLidGoesFromAPageScannedAskew) {
    Picture scan = SkewedOnBlackLid(GetParam(), 60);
    AddPage(page(), scan.get());
    profile.ImageProcess_AutoDeskew = true;
    profile.ImageProcess_AutoClearBlack = true;
    profile.ImageProcess_AutoClearBlack_BlackScale = 0.9f;
    ASSERT_TRUE(Correct());
    Picture result = ReadPage(page());
    ASSERT_TRUE(result);
    const int w = pixGetWidth(result.get()), h = pixGetHeight(result.get());
    // The paper (2550 x 3300) and no more than a sliver of lid.
    EXPECT_NEAR(w, 2550, 30) << "turned by " << GetParam();
    EXPECT_NEAR(h, 3300, 30) << "turned by " << GetParam();
    // No band of lid along any edge: the outer lines are paper margin.
    for (bool column : {false, true}) {
        // The index of the far edge: h - 1 when walking rows, w - 1 when walking columns.
        const int last = (column ? w : h) - 1;
        // The three outermost lines at each edge must each be under 10% ink, which a band of black
        // lid would exceed.
        for (int i = 0; i < 3; ++i) {
            EXPECT_LT(EdgeInk(result.get(), column, i), 0.1) << (column ? "left " : "top ") << i;
            EXPECT_LT(EdgeInk(result.get(), column, last - i), 0.1)
                << (column ? "right " : "bottom ") << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, BorderAfterDeskew, ::testing::Values(1.0, 2.0, 3.0, -2.0));

struct Rotation {
    const char* text;
    bool swapsSides;
    int markX, markY;  // where the top-left mark of a 300 x 200 page ends
};

class Rotate : public ScanCorrections, public ::testing::WithParamInterface<Rotation> {};

TEST_P(Rotate, TurnsByTheProfileText) {
    // A 20 x 20 mark in the top-left corner shows where that corner lands after the turn.
    Picture pix = Blank(300, 200, 1);
    Fill(pix.get(), 0, 0, 20, 20);
    AddPage(page(), pix.get());
    profile.ImageProcess_AutoRotate = GetParam().text;
    ASSERT_TRUE(Correct());
    Picture result = ReadPage(page());
    EXPECT_EQ(pixGetWidth(result.get()), GetParam().swapsSides ? 200 : 300);
    l_uint32 v = 0;
    pixGetPixel(result.get(), GetParam().markX, GetParam().markY, &v);
    // The mark is 1 on a 1-bit page, and every probe point lies 5 pixels inside the corner where
    // the mark should be.
    EXPECT_EQ(v, 1u);
}

// An empty text leaves the page as it is, like the first text. Turning right a quarter gives a 200
// x 300 page with the mark at the top right (195, 5). Turning left a quarter puts it at the bottom
// left (5, 295). A half turn either way puts it at the bottom right (295, 195).
INSTANTIATE_TEST_SUITE_P(Texts, Rotate,
                         ::testing::Values(Rotation{"不旋转", false, 5, 5},
                                           Rotation{"", false, 5, 5},
                                           Rotation{"向右旋转90度", true, 195, 5},
                                           Rotation{"向左旋转90度", true, 5, 295},
                                           Rotation{"向右旋转180度", false, 295, 195},
                                           Rotation{"向左旋转180度", false, 295, 195}));

TEST_F(ScanCorrections, EveryCorrectionOffStillResavesThePageCompressed) {
    // A default profile, with every correction off.
    const ScanPageCorrections none = quire::PageCorrectionsOf(profile);
    // Both a null pointer and an all-off set of corrections are tried.
    for (const ScanPageCorrections* corrections :
         {static_cast<const ScanPageCorrections*>(nullptr), &none}) {
        // AddPage would append, so each round starts from a new file.
        fs::remove(page());
        Picture pix = TextPage(800, 600, 8);
        AddPage(page(), pix.get());
        ASSERT_TRUE(mdlImageProcess::ScanImageProcess(image, page().string(), 1, corrections));
        ImageInstance check;
        ASSERT_TRUE(check.LoadPage(page().string(), 1));
        // The 8-bit page was written ZIP-compressed, so reading back JPEG shows the page was
        // rewritten even with nothing to correct.
        EXPECT_EQ(check.SourceCompressionName(), "jpeg");
        EXPECT_EQ(check.Width(), 800);
        EXPECT_FALSE(image.HasImage());  // released after use
    }
}

TEST_F(ScanCorrections, FixedCropCutsTheMarginsOfEachSide) {
    Picture pix = Blank(500, 400, 1);
    // One pixel at (10, 20), which becomes (0, 0) once 10 columns and 20 lines are cut away.
    Fill(pix.get(), 10, 20, 1, 1);  // the new top-left pixel
    AddPage(page(), pix.get());
    profile.ImageProcess_AutoCrop_Used = true;
    profile.ImageProcess_AutoCrop_Left = 10;
    profile.ImageProcess_AutoCrop_Up = 20;
    profile.ImageProcess_AutoCrop_Right = 30;
    profile.ImageProcess_AutoCrop_Bottom = 40;
    ASSERT_TRUE(Correct());
    Picture result = ReadPage(page());
    // 500 - 10 - 30 = 460 wide and 400 - 20 - 40 = 340 high.
    EXPECT_EQ(pixGetWidth(result.get()), 460);
    EXPECT_EQ(pixGetHeight(result.get()), 340);
    l_uint32 v = 0;
    pixGetPixel(result.get(), 0, 0, &v);
    EXPECT_EQ(v, 1u);
}

TEST_F(ScanCorrections, CropMarginsLeavingNothingFailAndKeepThePageAsScanned) {
    Picture pix = TextPage(500, 400, 1);
    AddPage(page(), pix.get());
    // The raw bytes of the file, so any rewrite at all shows up.
    const std::string before = ReadFile(page());
    profile.ImageProcess_AutoDeskew = true;
    profile.ImageProcess_AutoCrop_Used = true;
    // 300 + 200 uses up the whole width of 500. Deskew is also on, so the failure must not leave
    // even a deskewed page behind.
    profile.ImageProcess_AutoCrop_Left = 300;
    profile.ImageProcess_AutoCrop_Right = 200;
    EXPECT_FALSE(Correct());
    EXPECT_EQ(ReadFile(page()), before);
    EXPECT_FALSE(image.HasImage());
    // The same for a height used up by the top and bottom margins.
    profile.ImageProcess_AutoCrop_Left = profile.ImageProcess_AutoCrop_Right = 0;
    // 250 + 151 = 401 lines, one more than the 400 the page has.
    profile.ImageProcess_AutoCrop_Up = 250;
    profile.ImageProcess_AutoCrop_Bottom = 151;
    EXPECT_FALSE(Correct());
    EXPECT_EQ(ReadFile(page()), before);
}

TEST_F(ScanCorrections, AMissingPageFileFails) {
    EXPECT_FALSE(
        mdlImageProcess::ScanImageProcess(image, (home / "none.tif").string(), 1, nullptr));
    // The failing call must not create the file either.
    EXPECT_FALSE(fs::exists(home / "none.tif"));
}

// A page whose two halves carry black bars of different widths: page i's
// top half 20 i pixels wide, its bottom half 20 i + 10.
Picture TwoHalves(int i, bool sideBySide) {
    // Side by side, the page is 600 x 200 with halves starting at x 0 and 300, and the bars run
    // down from the top. Otherwise it is 200 x 600 with halves starting at y 0 and 300, and the
    // bars run in from the left.
    Picture pix = Blank(sideBySide ? 600 : 200, sideBySide ? 200 : 600, 1);
    for (int half = 0; half < 2; ++half) {
        // Each bar is 100 by size pixels, so its ink is 100 * size.
        const int size = 20 * i + 10 * half;
        if (sideBySide)
            Fill(pix.get(), 300 * half + 50, 0, 100, size);
        else
            Fill(pix.get(), 0, 300 * half + 50, size, 100);
    }
    return pix;
}

class Split : public ScanCorrections, public ::testing::WithParamInterface<int> {};

TEST_P(Split, PutsThePiecesOfEveryPageInReadingOrder) {
    // Parameter 1 builds the halves left and right; 0 builds them top and bottom. Each page is
    // split in 2.
    const bool sideBySide = GetParam() == 1;
    const fs::path source = home / "D1.tif";
    for (int i = 1; i <= 3; ++i) AddPage(source, TwoHalves(i, sideBySide).get());
    const std::string before = ReadFile(source);
    const fs::path target = home / "D1.tifSplit";
    ASSERT_TRUE(mdlImageProcess::SplitImageProcess(image, crop, insert, source.string(),
                                                   target.string(), GetParam(), 2));
    // 3 pages of 2 pieces each.
    ASSERT_EQ(Pages(target), 6);
    // 1a 1b 2a 2b 3a 3b: bars of 20, 30, 40, 50, 60 and 70 pixels.
    for (int p = 1; p <= 6; ++p) {
        Picture piece = ReadPage(target, p);
        // Piece p carries a bar of 10 + 10 p: for example, p = 2 is page 1's second half, 20 * 1 +
        // 10 = 30.
        EXPECT_EQ(InkOf(piece.get()), 100 * (10 + 10 * p)) << "piece " << p;
        // Side-by-side pieces are 299 wide, one less than half of 600.
        EXPECT_EQ(pixGetWidth(piece.get()), sideBySide ? 299 : 200);
    }
    // The source is untouched, and no per-piece files are left next to it.
    EXPECT_EQ(ReadFile(source), before);
    EXPECT_FALSE(fs::exists(home / "D1.tif1"));
    EXPECT_FALSE(fs::exists(home / "D1.tif2"));
}

INSTANTIATE_TEST_SUITE_P(Directions, Split, ::testing::Values(0, 1));

TEST_F(ScanCorrections, AFailedSplitLeavesNoTargetAndTheSourceAlone) {
    const fs::path source = home / "D1.tif";
    AddPage(source, TwoHalves(1, false).get());
    const fs::path target = home / "D1.tifSplit";
    // A stale target that a failed split must remove.
    WriteFile(target, "an older split");
    const std::string before = ReadFile(source);
    // Zero pieces fails.
    EXPECT_FALSE(mdlImageProcess::SplitImageProcess(image, crop, insert, source.string(),
                                                    target.string(), 0, 0));
    EXPECT_FALSE(fs::exists(target));
    // More pieces than rows: a piece has no height left.
    EXPECT_FALSE(mdlImageProcess::SplitImageProcess(image, crop, insert, source.string(),
                                                    target.string(), 0, 1000));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(ReadFile(source), before);
}

class SplitCuts : public ScanCorrections, public ::testing::WithParamInterface<bool> {};

TEST_P(SplitCuts, ThreePiecesOf2000PixelsStartAt0And667And1333AndAre666Long) {
    const bool vertical = GetParam();
    // Marks on the first and last line each piece should hold, and on the
    // lines between pieces that none holds.
    Picture pix = Blank(vertical ? 2000 : 50, vertical ? 50 : 2000, 1);
    for (int line : {0, 665, 666, 667, 1332, 1333, 1998, 1999}) {
        if (vertical)
            Fill(pix.get(), line, 0, 1, 50);
        else
            Fill(pix.get(), 0, line, 50, 1);
    }
    Picture upright(vertical ? pixRotateOrth(pix.get(), 1) : pixClone(pix.get()));
    AddPage(page(), pix.get());
    ASSERT_TRUE(image.LoadPage(page().string(), 1));
    // A bitmap handle of the loaded page, freed with DibFree at the end.
    const DibHandle dib = image.GetDib();
    for (int j = 1; j <= 3; ++j) {
        const fs::path file = home / ("piece" + std::to_string(j) + ".tif");
        const bool cut = vertical ? mdlImageProcess::SplitImageV(crop, dib, j, 3, file.string())
                                  : mdlImageProcess::SplitImageH(crop, dib, j, 3, file.string());
        ASSERT_TRUE(cut);
        Picture piece = ReadPage(file);
        // Turn vertical pieces so that their cut axis runs down the rows.
        Picture rows(vertical ? pixRotateOrth(piece.get(), 1) : pixClone(piece.get()));
        ASSERT_EQ(pixGetHeight(rows.get()), 666u) << "piece " << j;
        int inked = 0;
        for (int y = 0; y < 666; ++y) inked += RowHasInk(rows.get(), y);
        EXPECT_TRUE(RowHasInk(rows.get(), 0)) << "piece " << j;
        EXPECT_TRUE(RowHasInk(rows.get(), 665)) << "piece " << j;
        EXPECT_EQ(inked, 2) << "piece " << j;
    }
    DibFree(dib);
}

INSTANTIATE_TEST_SUITE_P(Axes, SplitCuts, ::testing::Values(false, true));

TEST_F(ScanCorrections, APieceOfNoBitmapFails) {
    // Both handle 0 and handle -1 must be rejected without writing a file.
    for (DibHandle none : {DibHandle(0), DibHandle(-1)}) {
        EXPECT_FALSE(mdlImageProcess::SplitImageH(crop, none, 1, 2, (home / "p.tif").string()));
        EXPECT_FALSE(mdlImageProcess::SplitImageV(crop, none, 1, 2, (home / "p.tif").string()));
    }
    EXPECT_FALSE(fs::exists(home / "p.tif"));
}

// A 200 x 300 page with a bar 10 k pixels wide.
Picture Numbered(int k) {
    Picture pix = Blank(200, 300, 1);
    // The ink is 100 * 10 k = 1000 k, which tells the pages apart.
    Fill(pix.get(), 0, 100, 10 * k, 100);
    return pix;
}

TEST_F(ScanCorrections, MergeSetsEachFrontAboveItsBack) {
    const fs::path doc = home / "D2.tif";
    // Five pages: fronts 1, 3 and 5, backs 2 and 4.
    for (int k = 1; k <= 5; ++k) AddPage(doc, Numbered(k).get());
    ASSERT_TRUE(mdlImageProcess::MergeFaceBackPage(doc.string(), image, crop));
    // Pages 1+2 and 3+4 merge, and page 5 stays alone.
    ASSERT_EQ(Pages(doc), 3);
    for (int p = 1; p <= 2; ++p) {
        Picture merged = ReadPage(doc, p);
        ASSERT_EQ(pixGetWidth(merged.get()), 200u);
        // A front stacked on its back doubles the 300-line height.
        ASSERT_EQ(pixGetHeight(merged.get()), 600u);
        Box* top = boxCreate(0, 0, 200, 300);
        Picture front(pixClipRectangle(merged.get(), top, nullptr));
        boxDestroy(&top);
        // Merged page p holds page 2p - 1 in its top half and page 2p below it.
        EXPECT_EQ(InkOf(front.get()), 100 * 10 * (2 * p - 1));
        EXPECT_EQ(InkOf(merged.get()) - InkOf(front.get()), 100 * 10 * (2 * p));
    }
    // The last front has no back and stays as it was.
    Picture last = ReadPage(doc, 3);
    EXPECT_EQ(pixGetHeight(last.get()), 300u);
    EXPECT_EQ(InkOf(last.get()), 100 * 50);
    // No temporary file is left next to the document.
    EXPECT_FALSE(fs::exists(home / "D2.tiftmp"));
}

TEST_F(ScanCorrections, AFailedMergeLeavesTheDocumentAsItWas) {
    EXPECT_FALSE(mdlImageProcess::MergeFaceBackPage((home / "none.tif").string(), image, crop));
    EXPECT_FALSE(fs::exists(home / "none.tif"));
    const fs::path doc = home / "D3.tif";
    WriteFile(doc, "not an image");
    EXPECT_FALSE(mdlImageProcess::MergeFaceBackPage(doc.string(), image, crop));
    // A file that is not an image is left byte for byte as it was.
    EXPECT_EQ(ReadFile(doc), "not an image");
    EXPECT_FALSE(fs::exists(home / "D3.tiftmp"));
}

}  // namespace
