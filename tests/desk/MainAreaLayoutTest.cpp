/*
 * Checks LayOutMainArea, which puts the 150-wide list at the right edge, leaves a 3-pixel gap, and
 * gives the scan view the rest. Narrow or negative sizes are clamped rather than going negative.
 */
#include "desk/MainAreaLayout.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    int width, height;
    desk::AreaRect scanView, list;
};

class LayOutMainArea : public ::testing::TestWithParam<LayoutCase> {};

// Rectangles are compared as text so that a failure prints both of them.
std::string Show(const desk::AreaRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) +
           "x" + std::to_string(r.height);
}

TEST_P(LayOutMainArea, ListAtTheRightScanViewTheRest) {
    const auto& c = GetParam();
    // Worked example: at width 1000 the list starts at 1000-150=850 and the view is 850-3=847
    // wide. At 152 the view's width 2-3 clamps to 0, and at 100 the list itself shrinks to 100.
    const desk::MainAreaLayout l = desk::LayOutMainArea(c.width, c.height, 150, 3);
    EXPECT_EQ(Show(l.list), Show(c.list));
    EXPECT_EQ(Show(l.scanView), Show(c.scanView));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LayOutMainArea,
    ::testing::Values(LayoutCase{1000, 600, {0, 0, 847, 600}, {850, 0, 150, 600}},
                      LayoutCase{152, 40, {0, 0, 0, 40}, {2, 0, 150, 40}},
                      // Narrower than the list, and minimised.
                      LayoutCase{100, 40, {0, 0, 0, 40}, {0, 0, 100, 40}},
                      LayoutCase{-20, -5, {0, 0, 0, 0}, {0, 0, 0, 0}}));

}  // namespace
