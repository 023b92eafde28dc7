// `quire skew` run as the program it is, on pages turned by ImageMagick.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "Fixtures.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace imgtest;
using quire::test::RunQuire;
using quire::test::TempHome;

namespace {

// Folder of sample scans under the test data directory.
const fs::path kScans = fs::path(QUIRE_TEST_DATA_DIR) / "scans";

// The brochure at half size, turned anticlockwise by 4 degrees with
// ImageMagick (`-rotate -4`): `-rotate 4` straightens it again.
fs::path TurnedBrochure(const TempHome& home) {
    const fs::path out = home / "turned.png";
    const std::string command = "convert '" + (kScans / "linn.png").string() +
                                "' -resize 50% -background white -rotate -4 -threshold 50% '" +
                                out.string() + "'";
    // A non-zero result from system() (convert missing, or failing) gives an empty path, which the
    // test turns into a clear failure message.
    if (std::system(command.c_str()) != 0) return {};
    return out;
}

// Pulls the first number after `"key":` out of JSON text. For example `..."angle":4.02,...` with
// key "angle" gives 4.02. It returns -999 when the key is absent, so EXPECT_NEAR against a real
// angle still fails.
double Number(const std::string& text, const std::string& key) {
    std::smatch m;
    const std::regex pattern("\"" + key + "\":(-?[0-9.]+)");
    if (!std::regex_search(text, m, pattern)) return -999;
    return std::stod(m[1]);
}

TEST(QuireSkew, GivesTheClockwiseTurnAsImageMagickCountsIt) {
    TempHome home;
    const fs::path turned = TurnedBrochure(home);
    ASSERT_FALSE(turned.empty()) << "ImageMagick's convert is needed";
    const auto r = RunQuire(home.path(), {"skew", turned.string(), "--json"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output must match: angle and measured with exactly two decimals, confidence
    // between 0.00 and 1.99, and confident true.
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex(R"(\{"pages":\[\{"no":1,"angle":-?[0-9]+\.[0-9]{2},"measured":-?[0-9]+\.)"
                          R"([0-9]{2},"confidence":[01]\.[0-9]{2},"confident":true\}\]\}\n)")))
        << r.out;
    // The page was turned by -4, so turning it back by about 4 degrees is expected, give or take
    // 0.15.
    EXPECT_NEAR(Number(r.out, "angle"), 4.0, 0.15);
    // On a confident page the turn applied equals the turn measured, both printed rounded to two
    // decimals.
    EXPECT_EQ(Number(r.out, "angle"), Number(r.out, "measured"));
}

TEST(QuireSkew, TellsPageByPageWhatItLeavesAlone) {
    TempHome home;
    PIX* brochure = pixRead((kScans / "linn.png").c_str());
    PIX* empty = pixCreate(1240, 1754, 1);
    // Page 2 comes from pixCreate with nothing drawn on it, so it is an all-white bitonal page
    // with nothing to measure. WriteTiff only borrows the pointers, so both pictures are destroyed
    // right after it.
    WriteTiff(home / "doc.tif", {brochure, empty});
    pixDestroy(&brochure);
    pixDestroy(&empty);
    const std::string doc = (home / "doc.tif").string();

    const auto all = RunQuire(home.path(), {"skew", doc}, home.path());
    EXPECT_EQ(all.status, 0) << all.err;
    // One header line, then one line per page.
    ASSERT_EQ(all.Lines().size(), 3u) << all.out;
    EXPECT_EQ(all.Lines()[0], doc + ": 2 pages");
    // The straight brochure is measured within a tenth of a degree of level,
    // too little to turn.
    EXPECT_TRUE(std::regex_match(
        all.Lines()[1], std::regex(R"(  page 1: turn 0\.00 degrees, confidence 0\.[4-9]\d)")))
        << all.Lines()[1];
    // On the empty page confidence is 0.00 and the page is left unturned.
    EXPECT_EQ(all.Lines()[2], "  page 2: left as it is (measured 0.00 degrees), confidence 0.00");

    // --page 2 limits the report to that page, and it keeps its own number in the JSON.
    const auto second = RunQuire(home.path(), {"skew", doc, "--page", "2", "--json"}, home.path());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out,
              "{\"pages\":[{\"no\":2,\"angle\":0.00,\"measured\":0.00,\"confidence\":0.00,"
              "\"confident\":false}]}\n");
}

// Each case also names a piece of text that stderr must contain.
struct FailCase {
    const char* name;
    std::vector<std::string> args;  // FILE stands for a two-page TIFF
    int status;
    const char* message;
};

class QuireSkewFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(QuireSkewFails, WithAStatusAMessageAndNoOutput) {
    TempHome home;
    WriteNumberedTiff(home / "doc.tif", 2);
    quire::test::WriteFile(home / "text.tif", "plain text");
    std::vector<std::string> args{"skew"};
    for (const auto& a : GetParam().args) {
        // "FILE" becomes the two-page TIFF, "TEXT" the text file posing as a TIFF, and any other
        // argument passes through unchanged.
        args.push_back(a == "FILE"   ? (home / "doc.tif").string()
                       : a == "TEXT" ? (home / "text.tif").string()
                                     : a);
    }
    const auto r = RunQuire(home.path(), args, home.path());
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

// Usage errors, including a --page that is missing, not a number or zero, exit with 2. A valid
// request that cannot be met (page 3 of two, a file that is not an image) exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuireSkewFails,
    ::testing::Values(FailCase{"NoFile", {}, 2, "no file given"},
                      FailCase{"PageNotANumber", {"FILE", "--page", "two"}, 2, "--page needs"},
                      FailCase{"PageZero", {"FILE", "--page", "0"}, 2, "--page needs"},
                      FailCase{"PageMissing", {"FILE", "--page"}, 2, "--page needs"},
                      FailCase{"UnknownOption", {"FILE", "--angle"}, 2, "unknown option"},
                      FailCase{"PagePastTheEnd", {"FILE", "--page", "3"}, 1, "no page 3"},
                      FailCase{"NotAnImage", {"TEXT"}, 1, "quire skew: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
