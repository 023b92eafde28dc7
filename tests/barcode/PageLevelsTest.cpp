// Reducing grey pages to black and white for engine 0, on small inline
// pages: plain areas of any grey stay white, the inside of a large black
// block stays black, light marks on light paper turn black.

#include <gtest/gtest.h>

#include <string>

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
};

class BlackAndWhiteSquare : public ::testing::TestWithParam<LevelCase> {};

TEST_P(BlackAndWhiteSquare, KeepsPaperWhiteAndTheWholeSquareAsItShould) {
    const LevelCase& c = GetParam();
    const LevelImage bw = BlackAndWhite(Square(c.paper, c.ink));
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
                                           LevelCase{"DarkInkOnGreyPaper", 150, 40, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlackAndWhite, BitonalPagesAreOnlyUnpacked) {
    // 10 pixels a row, 2 bytes a row: black, white, black ... on row 0.
    DibRecord r{10, 2, 1, 2, 0, 0, {0xAA, 0x80, 0x00, 0x40}};
    const LevelImage bw = BlackAndWhite(r);
    const std::vector<std::uint8_t> expected = {0,   255, 0,   255, 0,   255, 0,   255, 0,   255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 0};
    EXPECT_EQ(bw.pixels, expected);
}

}  // namespace
