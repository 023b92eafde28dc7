// Skew detection and deskew on real scans (tests/data/scans), turned by
// known angles, scanned flat or photographed on a dark background.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "Fixtures.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/SkewDetect.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace imgtest;
using quire::imaging::DetectSkew;
using quire::imaging::SkewEstimate;
using quire::test::TempHome;

namespace {

const fs::path kScans = fs::path(QUIRE_TEST_DATA_DIR) / "scans";
// What a finding may miss the known skew by. Pages are found to a few
// hundredths of a degree; this leaves room for the reference measurement.
constexpr double kTolerance = 0.15;

double Radians(double degrees) { return degrees * M_PI / 180.0; }

PixPtr ReadScan(const std::string& name) {
    PixPtr pix = quire::imaging::NormalizePix(PixPtr(pixRead((kScans / name).c_str())));
    // The brochure is a 300-dpi scan whose file does not say so.
    if (name == "linn.png") pixSetResolution(pix.get(), 300, 300);
    return pix;
}

// The page's own skew (degrees, anticlockwise positive), measured by
// leptonica's sweep and fine search at full resolution: the reference the
// known angles start from.
double OwnSkew(const std::string& name) {
    static std::map<std::string, double> known;
    if (!known.count(name)) {
        PixPtr page = ReadScan(name);
        PixPtr ink(pixConvertTo1(page.get(), 128));
        l_float32 angle = 0, confidence = 0;
        pixFindSkewSweepAndSearch(ink.get(), &angle, &confidence, 1, 1, 7.0f, 0.5f, 0.005f);
        known[name] = angle;
    }
    return known[name];
}

// The page turned clockwise by `degrees`, within its own frame, as a
// skewed sheet comes out of a scanner.
PixPtr Turned(PIX* page, double degrees) {
    const int type = pixGetDepth(page) == 1 ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP;
    PixPtr out(pixRotate(page, static_cast<float>(Radians(degrees)), type, L_BRING_IN_WHITE, 0, 0));
    pixCopyResolution(out.get(), page);
    return out;
}

// The page photographed on a dark table: grey, turned clockwise by
// `degrees` inside a dark surround an eighth of its width deep, with the
// washed-out blacks and greyed whites of a camera.
PixPtr OnDarkTable(PIX* page, double degrees) {
    PixPtr grey(pixConvertTo8(page, 0));
    if (pixGetDepth(page) == 32) grey.reset(pixConvertRGBToLuminance(page));
    PixPtr framed(pixAddBorder(grey.get(), pixGetWidth(page) / 8, 0));
    PixPtr out(pixRotate(framed.get(), static_cast<float>(Radians(degrees)), L_ROTATE_AREA_MAP,
                         L_BRING_IN_BLACK, 0, 0));
    pixMultConstantGray(out.get(), 0.75f);
    pixAddConstantGray(out.get(), 40);
    pixCopyResolution(out.get(), page);
    return out;
}

// The bitonal page scanned with the lid open: turned clockwise by `degrees`
// inside a black frame a sixteenth of its width deep.
PixPtr UnderBlackLid(PIX* page, double degrees) {
    PixPtr framed(pixAddBorder(page, pixGetWidth(page) / 16, 1));
    PixPtr out(pixRotate(framed.get(), static_cast<float>(Radians(degrees)), L_ROTATE_SAMPLING,
                         L_BRING_IN_BLACK, 0, 0));
    pixCopyResolution(out.get(), page);
    return out;
}

enum class Shot { Scanned, OnDarkTable, UnderBlackLid };

struct TurnCase {
    const char* name;
    const char* file;
    double turn;  // degrees clockwise
    Shot shot;
};

PixPtr Make(const TurnCase& c) {
    PixPtr page = ReadScan(c.file);
    switch (c.shot) {
        case Shot::OnDarkTable:
            return OnDarkTable(page.get(), c.turn);
        case Shot::UnderBlackLid:
            return UnderBlackLid(page.get(), c.turn);
        default:
            return Turned(page.get(), c.turn);
    }
}

class TurnedRealPage : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnedRealPage, IsFoundWithinAFewHundredthsOfADegree) {
    const auto& c = GetParam();
    PixPtr page = Make(c);
    const SkewEstimate found = DetectSkew(page.get());
    const double expected = OwnSkew(c.file) - c.turn;
    EXPECT_TRUE(found.confident) << "confidence " << found.confidence;
    EXPECT_NEAR(found.angle, expected, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TurnedRealPage,
    ::testing::Values(TurnCase{"TwoColumns6", "linn.png", 6, Shot::Scanned},
                      TurnCase{"TwoColumnsMinus12", "linn.png", -12, Shot::Scanned},
                      TurnCase{"TwoColumns15", "linn.png", 15, Shot::Scanned},
                      TurnCase{"TwoColumnsOnDark4", "linn.png", 4, Shot::OnDarkTable},
                      TurnCase{"TwoColumnsUnderLidMinus9", "linn.png", -9, Shot::UnderBlackLid},
                      TurnCase{"TypewriterMinus8", "typewriter.png", -8.5, Shot::Scanned},
                      TurnCase{"TypewriterMinus15", "typewriter.png", -15, Shot::Scanned},
                      TurnCase{"TypewriterOnDark11", "typewriter.png", 11, Shot::OnDarkTable},
                      TurnCase{"IllustratedBook3", "c02-22.jpg", 3.5, Shot::Scanned},
                      TurnCase{"IllustratedBookMinus13", "c02-22.jpg", -13, Shot::Scanned},
                      TurnCase{"IllustratedBookOnDarkMinus7", "c02-22.jpg", -7, Shot::OnDarkTable}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes the page as a one-page TIFF (Group 4 or JPEG), runs the deskew of
// the imaging instance on it and saves it back; returns the page as saved.
PixPtr DeskewThroughFile(const TempHome& home, PIX* page, PixPtr* before = nullptr) {
    const fs::path file = home / "page.tif";
    WriteTiff(file, {page});
    if (before) before->reset(pixReadTiff(file.c_str(), 0));
    ImageInstance image;
    EXPECT_TRUE(image.LoadPage(file.string(), 1));
    EXPECT_TRUE(image.Deskew());
    image.SaveOptions().compression =
        image.BitsPerPixel() == 1 ? ImageCompression::Group4 : ImageCompression::Jpeg;
    EXPECT_TRUE(image.Save(file.string())) << image.ErrorDescription();
    return PixPtr(pixReadTiff(file.c_str(), 0));
}

TEST(Deskew, StraightensTurnedRealPages) {
    const TurnCase cases[] = {{"TwoColumns", "linn.png", -12, Shot::Scanned},
                              {"IllustratedBook", "c02-22.jpg", 9, Shot::Scanned}};
    for (const auto& c : cases) {
        TempHome home;
        PixPtr page = Make(c);
        PixPtr result = DeskewThroughFile(home, page.get());
        ASSERT_TRUE(result) << c.name;
        PixPtr ink(pixConvertTo1(result.get(), 128));
        l_float32 left = 0, confidence = 0;
        pixFindSkewSweepAndSearch(ink.get(), &left, &confidence, 1, 1, 7.0f, 0.5f, 0.005f);
        EXPECT_NEAR(left, 0.0, kTolerance) << c.name;
    }
}

// Pages a deskew must not touch: straight ones, and ones whose lines the
// detection cannot make out (a map, an empty sheet, scattered dots).
struct UntouchedCase {
    const char* name;
    PixPtr (*make)();
    bool confident;
};

PixPtr StraightBrochure() { return ReadScan("linn.png"); }
PixPtr StraightBrochureOnDark() { return OnDarkTable(ReadScan("linn.png").get(), 0); }
PixPtr TurnedMap() { return Turned(ReadScan("baiona.png").get(), 12); }
PixPtr EmptySheet() {
    PixPtr pix(pixCreate(2480, 3508, 1));
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}
PixPtr ScatteredDots() {
    PixPtr pix = EmptySheet();
    std::mt19937 random(11);
    std::uniform_int_distribution<int> x(0, 2470), y(0, 3498), size(2, 9);
    for (int i = 0; i < 4000; ++i) {
        BOX* box = boxCreate(x(random), y(random), size(random), size(random));
        pixSetInRect(pix.get(), box);
        boxDestroy(&box);
    }
    return pix;
}

PixPtr TinyPicture() {
    PixPtr pix(pixCreate(24, 3, 1));
    pixSetResolution(pix.get(), 2400, 2400);
    pixSetAll(pix.get());
    return pix;
}

class UntouchedPage : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(UntouchedPage, KeepsEveryPixel) {
    TempHome home;
    PixPtr page = GetParam().make();
    EXPECT_EQ(DetectSkew(page.get()).confident, GetParam().confident);
    PixPtr before;
    PixPtr after = DeskewThroughFile(home, page.get(), &before);
    ASSERT_TRUE(before && after);
    l_int32 same = 0;
    pixEqual(before.get(), after.get(), &same);
    EXPECT_TRUE(same);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, UntouchedPage,
    ::testing::Values(UntouchedCase{"StraightBrochure", StraightBrochure, true},
                      UntouchedCase{"StraightBrochureOnDark", StraightBrochureOnDark, true},
                      UntouchedCase{"TurnedMap", TurnedMap, false},
                      UntouchedCase{"EmptySheet", EmptySheet, false},
                      UntouchedCase{"ScatteredDots", ScatteredDots, false},
                      UntouchedCase{"TinyPicture", TinyPicture, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
