// Reducing grey pages to black and white for engine 0, on small inline
// pages: plain areas of any grey stay white, the inside of a large black
// block stays black, light marks on light paper turn black.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "barcode/PageLevels.h"

namespace {

constexpr int kSize = 96;

// A grey page of `paper` with a square of `ink` from (32, 32) to (80, 80).
DibRecord Square(int paper, int ink) {
    DibRecord r{kSize, kSize, 8, kSize, 0, 0, std::vector<std::uint8_t>(kSize * kSize, paper)};
    for (int y = 32; y < 80; ++y) {
        for (int x = 32; x < 80; ++x) r.pixels[y * kSize + x] = static_cast<std::uint8_t>(ink);
    }
    return r;
}

struct LevelCase {
    const char* name;
    int paper;
    int ink;
    bool squareBlack;
    int plainContrast = kPlainContrast;
};

class BlackAndWhiteSquare : public ::testing::TestWithParam<LevelCase> {};

TEST_P(BlackAndWhiteSquare, KeepsPaperWhiteAndTheWholeSquareAsItShould) {
    const LevelCase& c = GetParam();
    const LevelImage bw = BlackAndWhite(Square(c.paper, c.ink), c.plainContrast);
    int paperBlack = 0, squareBlack = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool inside = x >= 32 && x < 80 && y >= 32 && y < 80;
            const bool black = bw.pixels[y * kSize + x] == 0;
            (inside ? squareBlack : paperBlack) += black;
        }
    }
    EXPECT_EQ(paperBlack, 0);
    EXPECT_EQ(squareBlack, c.squareBlack ? 48 * 48 : 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, BlackAndWhiteSquare,
                         ::testing::Values(LevelCase{"PlainDarkGreyPaper", 100, 100, false},
                                           LevelCase{"BlackBlockOnWhite", 245, 10, true},
                                           LevelCase{"LightInkOnLightPaper", 235, 165, true},
                                           LevelCase{"DarkInkOnGreyPaper", 150, 40, true},
                                           LevelCase{"FaintInkIsPaperAtFirst", 240, 220, false},
                                           LevelCase{"FaintInkKeptAtTheLowSpread", 240, 220, true,
                                                     6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlackAndWhite, BitonalPagesAreOnlyUnpacked) {
    // 10 pixels a row, 2 bytes a row: black, white, black ... on row 0.
    DibRecord r{10, 2, 1, 2, 0, 0, {0xAA, 0x80, 0x00, 0x40}};
    const LevelImage bw = BlackAndWhite(r);
    const std::vector<std::uint8_t> expected = {0,   255, 0,   255, 0,   255, 0,   255, 0,   255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 0};
    EXPECT_EQ(bw.pixels, expected);
}

// A page of white with one black pixel, `dx` and `dy` from its middle.
LevelImage Dot(int width, int height, int dx, int dy) {
    LevelImage page{width, height, std::vector<std::uint8_t>(size_t(width) * height, 255)};
    page.pixels[size_t(height / 2 + dy) * width + width / 2 + dx] = 0;
    return page;
}

// Where the darkest pixel of a picture is, from its middle.
std::pair<int, int> Darkest(const LevelImage& page) {
    const auto at = std::min_element(page.pixels.begin(), page.pixels.end()) - page.pixels.begin();
    return {static_cast<int>(at % page.width) - page.width / 2,
            static_cast<int>(at / page.width) - page.height / 2};
}

TEST(Turned45, TurnsClockwiseAboutTheMiddleAndKeepsTheCorners) {
    // Right of the middle goes down and right; below goes down and left.
    const std::pair<int, int> right = Darkest(Turned45(Dot(101, 61, 20, 0)));
    EXPECT_NEAR(right.first, 14, 1);
    EXPECT_NEAR(right.second, 14, 1);
    const std::pair<int, int> below = Darkest(Turned45(Dot(101, 61, 0, 20)));
    EXPECT_NEAR(below.first, -14, 1);
    EXPECT_NEAR(below.second, 14, 1);
    // A corner pixel lands inside the square, which is (101 + 61) / sqrt 2
    // wide and high.
    const LevelImage corner = Turned45(Dot(101, 61, 49, 29));
    EXPECT_NEAR(corner.width, 115, 2);
    EXPECT_EQ(corner.width, corner.height);
    EXPECT_LT(*std::min_element(corner.pixels.begin(), corner.pixels.end()), 192);
}

TEST(DoubleSize, DoublesBothSidesAndKeepsLevels) {
    const LevelImage twice = DoubleSize(Dot(10, 6, 0, 0));
    EXPECT_EQ(twice.width, 20);
    EXPECT_EQ(twice.height, 12);
    EXPECT_EQ(twice.pixels.front(), 255);
    EXPECT_EQ(Darkest(twice), std::make_pair(0, 0));
}

}  // namespace
