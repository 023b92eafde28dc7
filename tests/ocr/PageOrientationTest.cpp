// Which way up pages lie: real scans and generated Chinese pages in all four
// turns come out upright; pages without text are left alone; a scan profile
// that asks for it turns scanned pages upright after straightening them.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "barcode/ImageFile.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/ocr/PageOrientation.h"
#include "scan/scanning/ProfileScan.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Lets std::unique_ptr free Leptonica images through pixDestroy, which takes the pointer's
// address; every PixPtr below owns its image and frees it when it leaves scope, including when an
// assertion or exception ends a test early.
struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Sample scans come from the data folder fixed at build time by QUIRE_TEST_DATA_DIR; linn.png,
// typewriter.png and c02-22.jpg are read from here.
const fs::path kScans = fs::path(QUIRE_TEST_DATA_DIR) / "scans";

// Leptonica picks the decoder from the file's contents; a null result becomes an exception naming
// the file, so a missing sample stops the test with a message instead of a null image reaching the
// detector.
PixPtr Read(const fs::path& file) {
    PixPtr pix(pixRead(file.c_str()));
    if (!pix) throw std::runtime_error("cannot read " + file.string());
    return pix;
}

// The page turned clockwise by `quarters` quarter turns, as fed that way.
DibRecord Turned(PIX* page, int quarters) {
    // pixRotateOrth turns clockwise by 0 to 3 quarters; the turned copy lives only for this call,
    // and the caller gets the DIB record built from it.
    PixPtr turned(pixRotateOrth(page, quarters));
    return DibFromPix(turned.get());
}

// The turn that undoes `quarters` clockwise quarter turns.
int Undoing(int quarters) { return (360 - 90 * quarters) % 360; }

// A page of Chinese print rendered by ImageMagick with the system's Chinese
// font: `lines` lines of common characters in a pseudo-random order.
PixPtr ChinesePage(const fs::path& folder, int dpi, int seed, bool bitonal) {
    // The pool the generator draws from; std::size gives its count, which bounds the index below.
    static const char* const kCharacters[] = {
        "的", "一", "是", "在", "不", "了", "有", "和", "人", "这", "中", "大", "为", "上", "个",
        "国", "我", "以", "要", "他", "时", "来", "用", "们", "生", "到", "作", "地", "于", "出",
        "就", "分", "对", "成", "会", "可", "主", "发", "年", "动", "同", "工", "也", "能", "下",
        "过", "子", "说", "产", "种", "面", "而", "方", "后", "多", "定", "行", "学", "法", "所",
        "档", "案", "扫", "描", "文", "件", "页", "批", "号", "期", "单", "位", "合", "计", "表"};
    // Seeding from `seed` makes each page the same on every run, so a failure can be reproduced;
    // the two cases use different seeds.
    unsigned state = static_cast<unsigned>(seed);
    std::string text;
    for (int line = 0; line < 34; ++line) {
        for (int i = 0; i < 26; ++i) {
            // A linear congruential step; unsigned arithmetic wraps modulo 2^32, which is well
            // defined. Only bits 16 and up pick the character. Seed 1: state becomes 1103527590,
            // shifted gives 16838, and 16838 % 75 is index 38.
            state = state * 1103515245u + 12345u;
            text += kCharacters[(state >> 16) % std::size(kCharacters)];
        }
        text += "。\n";
    }
    // The seed is in the file name, so the two cases write separate files in the shared folder.
    const fs::path png = folder / ("zh" + std::to_string(seed) + ".png");
    // A4 in inches times dpi: at 300 dpi, 8.27 × 300 = 2481 and 11.69 × 300 = 3507 pixels; at 200
    // dpi, 1654 by 2338.
    const int width = static_cast<int>(std::lround(8.27 * dpi));
    const int height = static_cast<int>(std::lround(11.69 * dpi));
    // Interline spacing is dpi / 15 (20 at 300 dpi, 13 at 200), and the text starts two thirds of
    // an inch from the left and one inch down. The text goes inside single quotes, and no
    // character in the pool is a quote. The bitonal case thresholds at 50% and stores a bilevel
    // image.
    const std::string command =
        "convert -density " + std::to_string(dpi) + " -size " + std::to_string(width) + "x" +
        std::to_string(height) +
        " xc:white -font /usr/share/fonts/truetype/wqy/wqy-microhei.ttc -pointsize 11 "
        "-interline-spacing " +
        std::to_string(dpi / 15) + " -fill black -annotate +" + std::to_string(dpi * 2 / 3) + "+" +
        std::to_string(dpi) + " '" + text + "' " +
        (bitonal ? "-threshold 50% -type bilevel " : "") + "'" + png.string() + "'";
    // A non-zero status, as when the tool is missing or fails, ends the test here rather than
    // reading an absent or stale PNG.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("convert failed");
    PixPtr page = Read(png);
    // The page carries the dpi it was drawn at, whatever resolution the PNG itself recorded.
    pixSetResolution(page.get(), dpi, dpi);
    return page;
}

// Each scan in each of four clockwise turns must be given the turn that undoes it. For example,
// one quarter turn (90 degrees) expects 270. The message shows the detector's own turn and
// confidence.
TEST(PageOrientation, TurnsRealScansUprightFromEveryTurn) {
    for (const char* name : {"linn.png", "typewriter.png", "c02-22.jpg"}) {
        PixPtr page = Read(kScans / name);
        for (int quarters = 0; quarters < 4; ++quarters) {
            const auto found = quire::DetectPageOrientation(Turned(page.get(), quarters));
            // Comparing UprightTurn, not found.turn, checks the turn that would be applied.
            EXPECT_EQ(quire::UprightTurn(found), Undoing(quarters))
                << name << " turned " << 90 * quarters << ": found " << found.turn
                << ", confidence " << found.confidence;
        }
    }
}

// Covers both depths and resolutions: a bitonal page at 300 dpi with seed 1 and a grey page at 200
// dpi with seed 2.
TEST(PageOrientation, TurnsChinesePagesUpright) {
    quire::test::TempDir folder;
    struct Case {
        int dpi;
        int seed;
        bool bitonal;
    };
    for (const Case& c : {Case{300, 1, true}, Case{200, 2, false}}) {
        PixPtr page = ChinesePage(folder.path(), c.dpi, c.seed, c.bitonal);
        for (int quarters = 0; quarters < 4; ++quarters) {
            const auto found = quire::DetectPageOrientation(Turned(page.get(), quarters));
            EXPECT_EQ(quire::UprightTurn(found), Undoing(quarters))
                << c.dpi << " dpi, turned " << 90 * quarters << ": found " << found.turn
                << ", confidence " << found.confidence;
            // The script must read as Han in every turn, not only when upright.
            EXPECT_EQ(found.script, "Han");
        }
    }
}

// A photograph-like page (soft shapes, shading and grain), the engraving of
// a real book scan without its text, and a blank page give the detector
// nothing to read: whatever it guesses, nothing turns.
TEST(PageOrientation, LeavesPagesWithoutTextAlone) {
    // A grey 1800 by 1200 image at 200 dpi. Its shading swings ±70 around 128, grain adds 0 to 15
    // from the generator's top four bits, and an ellipse is darkened to 45%.
    PixPtr photo(pixCreate(1800, 1200, 8));
    pixSetResolution(photo.get(), 200, 200);
    unsigned noise = 7;
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1800; ++x) {
            noise = noise * 1103515245u + 12345u;
            double v = 128 + 70 * std::sin(x / 97.0) * std::cos(y / 61.0) + (noise >> 28);
            const double dx = x - 1100, dy = y - 500;
            // dx²/9 + dy² < 40000 is an ellipse centred at (1100, 500), 600 pixels across each
            // side and 200 up and down.
            if (dx * dx / 9.0 + dy * dy < 300 * 300 / 9.0 * 4) v *= 0.45;
            // The highest value is 128 + 70 + 15 = 213, so the clamp only guards the cast to an
            // unsigned pixel.
            pixSetPixel(photo.get(), x, y, static_cast<l_uint32>(std::clamp(v, 0.0, 255.0)));
        }
    }
    PixPtr book = Read(kScans / "c02-22.jpg");
    // The rectangle at (40, 110), 350 by 680, cuts the picture out of the book scan. The clip is a
    // separate image, so the box is freed at once.
    BOX* picture = boxCreate(40, 110, 350, 680);
    PixPtr engraving(pixClipRectangle(book.get(), picture, nullptr));
    boxDestroy(&picture);
    // A 1-bit A4 page at 300 dpi, left all zero: no ink anywhere.
    PixPtr blank(pixCreate(2480, 3508, 1));
    pixSetResolution(blank.get(), 300, 300);
    const std::pair<const char*, PIX*> pages[] = {
        {"photo", photo.get()}, {"engraving", engraving.get()}, {"blank", blank.get()}};
    // Each page is tried in three turns. Whatever the detector guesses, the applied turn must stay
    // 0.
    for (int quarters : {0, 1, 2}) {
        for (const auto& [name, page] : pages) {
            const auto found = quire::DetectPageOrientation(Turned(page, quarters));
            EXPECT_EQ(quire::UprightTurn(found), 0)
                << name << " turned " << 90 * quarters << ": found " << found.turn
                << ", confidence " << found.confidence;
        }
    }
    // The blank page must also report no guess at all: turn 0 and confidence exactly 0.
    const auto blankFound = quire::DetectPageOrientation(Turned(blank.get(), 0));
    EXPECT_EQ(blankFound.turn, 0);
    EXPECT_EQ(blankFound.confidence, 0);
}

// The profile's automatic orientation runs on the scanned page after the
// deskew, in the corrections both scanning and `quire correct` apply.
TEST(PageOrientation, ProfileTurnsScannedPagesUprightAfterDeskew) {
    quire::test::TempDir folder;
    PixPtr page = Read(kScans / "linn.png");
    // Fed sideways and skewed by two degrees on the glass.
    PixPtr sideways(pixRotateOrth(page.get(), 1));
    PixPtr skewed(pixRotate(sideways.get(), static_cast<float>(2 * M_PI / 180), L_ROTATE_SAMPLING,
                            L_BRING_IN_WHITE, 0, 0));
    const std::string file = (folder.path() / "page.tif").string();
    // Stored as Group 4. The processing rewrites this same file, which is read back below.
    ASSERT_EQ(pixWriteTiff(file.c_str(), skewed.get(), IFF_TIFF_G4, "w"), 0);

    // Automatic orientation plus deskew. PageCorrectionsOf turns the profile into the corrections
    // that ScanImageProcess applies to page 1.
    ScannerSetting profile;
    profile.ImageProcess_AutoRotate = quire::kAutoOrientation;
    profile.ImageProcess_AutoDeskew = true;
    const ScanPageCorrections corrections = quire::PageCorrectionsOf(profile);
    ImageInstance image;
    ASSERT_TRUE(mdlImageProcess::ScanImageProcess(image, file, 1, &corrections));

    // The result must have the unturned page's width and height, so the sideways turn was undone,
    // and detection on it must find nothing left to turn.
    PixPtr corrected = Read(file);
    EXPECT_EQ(pixGetWidth(corrected.get()), pixGetWidth(page.get()));
    EXPECT_EQ(pixGetHeight(corrected.get()), pixGetHeight(page.get()));
    const auto found = quire::DetectPageOrientation(DibFromPix(corrected.get()));
    EXPECT_EQ(found.turn, 0) << "confidence " << found.confidence;

    // A profile with a fixed turn asks for no orientation.
    profile.ImageProcess_AutoRotate = "向右旋转90度";
    // A profile holding a fixed-turn value leaves uprightQuarterTurns empty, so no detection is
    // requested.
    EXPECT_FALSE(quire::PageCorrectionsOf(profile).uprightQuarterTurns);
}

// A two-page file, a sideways scan followed by a blank page, exercises the command's output, its
// page selection and its exit statuses.
TEST(QuireOrient, PrintsEachPagesTurnAndRefusesBadInput) {
    quire::test::TempHome home;
    PixPtr page = Read(kScans / "linn.png");
    PixPtr sideways(pixRotateOrth(page.get(), 1));
    PixPtr blank(pixCreate(2480, 3508, 1));
    const std::string file = (home.path() / "two pages.tif").string();
    ASSERT_EQ(pixWriteTiff(file.c_str(), sideways.get(), IFF_TIFF_G4, "w"), 0);
    ASSERT_EQ(pixWriteTiff(file.c_str(), blank.get(), IFF_TIFF_G4, "a"), 0);

    // The JSON for page 1 must report 270, the turn undoing one clockwise quarter. Page 2, blank,
    // must report 0 with confidence 0.00.
    const auto json = quire::test::RunQuire(home.path(), {"orient", file, "--json"}, home.path());
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("{\"no\":1,\"turn\":270,\"detected\":270,"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"no\":2,\"turn\":0,\"detected\":0,\"confidence\":0.00"),
              std::string::npos)
        << json.out;
    const auto second =
        quire::test::RunQuire(home.path(), {"orient", file, "--page", "2"}, home.path());
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find("page 2: upright"), std::string::npos) << second.out;

    // Exit status 1 for a page beyond the count (the error names it) and for a missing file;
    // status 2 for a page number that is not a number.
    const auto beyond =
        quire::test::RunQuire(home.path(), {"orient", file, "--page", "3"}, home.path());
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("no page 3"), std::string::npos) << beyond.err;
    const auto bad =
        quire::test::RunQuire(home.path(), {"orient", file, "--page", "x"}, home.path());
    EXPECT_EQ(bad.status, 2);
    const auto missing = quire::test::RunQuire(
        home.path(), {"orient", (home.path() / "none.tif").string()}, home.path());
    EXPECT_EQ(missing.status, 1);
}

}  // namespace
