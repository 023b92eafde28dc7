// The blank-page test on made A4 pages: scanner noise counts as blank, any
// real mark does not, at every depth and at 200 to 600 dpi.

#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures.h"
#include "scan/imaging/BlankPage.h"
#include "scan/imaging/ImageInstance.h"

using namespace imgtest;

namespace {

// The page kinds MakeA4 can draw; ExpectBlank counts the first nine, White through BleedThrough,
// as blank and the last four, TextLine, Signature, Stamp and TextPage, as content.
enum class Kind {
    White,
    Specks,
    EdgeShadow,
    RightShadow,
    BottomShadow,
    CornerShadow,
    PunchHoles,
    StapledCorner,
    BleedThrough,
    TextLine,
    Signature,
    Stamp,
    TextPage
};

// Gives the lower-case label that goes into the parameterised test names. Stamp has no case of its
// own and is reached through default, so any kind not listed would also be named "stamp".
const char* Name(Kind k) {
    switch (k) {
        case Kind::White:
            return "white";
        case Kind::Specks:
            return "specks";
        case Kind::EdgeShadow:
            return "edge_shadow";
        case Kind::RightShadow:
            return "right_shadow";
        case Kind::BottomShadow:
            return "bottom_shadow";
        case Kind::CornerShadow:
            return "corner_shadow";
        case Kind::PunchHoles:
            return "punch_holes";
        case Kind::StapledCorner:
            return "stapled_corner";
        case Kind::BleedThrough:
            return "bleed_through";
        case Kind::TextLine:
            return "text_line";
        case Kind::Signature:
            return "signature";
        case Kind::TextPage:
            return "text_page";
        default:
            return "stamp";
    }
}

// The verdict each kind must get from IsBlankPix: true for the nine noise kinds and false for
// TextLine, Signature, Stamp and TextPage.
bool ExpectBlank(Kind k) {
    return k == Kind::White || k == Kind::Specks || k == Kind::EdgeShadow ||
           k == Kind::RightShadow || k == Kind::BottomShadow || k == Kind::CornerShadow ||
           k == Kind::PunchHoles || k == Kind::StapledCorner || k == Kind::BleedThrough;
}

// A dark disc of `radius` pixels around (cx, cy).
void DrawDisc(PIX* grey, int cx, int cy, int radius, int level) {
    // Walks the square around the centre and keeps the points whose squared distance is at most
    // radius squared, so no square root is needed.
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                pixSetPixel(grey, x, y, static_cast<l_uint32>(level));
            }
        }
    }
}

// A shadow `depth` pixels deep along one edge, dark at the edge and fading
// inwards, as a lid that does not close leaves it.
void DrawEdgeShadow(PIX* grey, int depth, bool vertical, bool farEdge) {
    const int w = pixGetWidth(grey), h = pixGetHeight(grey);
    // Draws one row or column per step of d, counted in from the chosen edge: vertical picks a
    // column, for the left or right edge, and farEdge picks the right or bottom edge over the left
    // or top one.
    for (int d = 0; d < depth; ++d) {
        const int at = farEdge ? (vertical ? w : h) - 1 - d : d;
        BOX* box = vertical ? boxCreate(at, 0, 1, h) : boxCreate(0, at, w, 1);
        // The grey rises from 60 at the edge towards paper tone. For example, with depth 75 (a
        // quarter inch at 300 dpi), d = 74 gives 60 + 13320 / 75 = 60 + 177 = 237, just under the
        // 245 paper.
        pixSetInRectArbitrary(grey, box, static_cast<l_uint32>(60 + 180 * d / depth));
        boxDestroy(&box);
    }
}

// Text `inches` tall drawn at grey `level` with its top left at (x, y).
void DrawText(PIX* grey, const char* text, int x, int y, double inches, int dpi, int level) {
    // Renders the text in black on a white 1200x40 strip, then scales the strip so its 40 pixel
    // height matches the asked height. For example, 0.12 inch at 300 dpi is 36 pixels, which is a
    // scale of 0.9.
    L_BMF* bmf = bmfCreate(nullptr, 20);
    PIX* line = pixCreate(1200, 40, 8);
    pixSetAll(line);
    l_int32 width = 0, overflow = 0;
    pixSetTextline(line, bmf, text, 0, 2, 30, &width, &overflow);
    bmfDestroy(&bmf);
    const float scale = static_cast<float>(inches * dpi / 40.0);
    PIX* scaled = pixScale(line, scale, scale);
    // Pixels darker than 128 become the ink mask, so only glyph pixels are painted, at the asked
    // level.
    PIX* ink = pixThresholdToBinary(scaled, 128);
    pixPaintThroughMask(grey, ink, x, y, static_cast<l_uint32>(level));
    pixDestroy(&ink);
    pixDestroy(&scaled);
    pixDestroy(&line);
}

PixPtr MakeA4(Kind kind, int depth, int dpi) {
    // The A4 size in inches, rounded to pixels: at 300 dpi the page is 2481 by 3507.
    const int w = static_cast<int>(std::lround(8.27 * dpi));
    const int h = static_cast<int>(std::lround(11.69 * dpi));
    auto in = [dpi](double inches) { return static_cast<int>(std::lround(inches * dpi)); };
    PIX* grey = pixCreate(w, h, 8);
    pixSetAllArbitrary(grey, 245);  // paper tone
    unsigned seed = 12345;
    // A fixed seed makes the specks land in the same places on every run, so a failure can be
    // repeated.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    switch (kind) {
        case Kind::White:
            break;
        case Kind::Specks:
            for (int i = 0; i < 400; ++i) {
                // Specks grow with resolution: dpi / 150 is 1 at 200 dpi, so every speck is one
                // pixel; at 600 dpi it is 4, giving sizes of 1 to 4 pixels.
                const int size = 1 + static_cast<int>(next() % std::max(1, dpi / 150));
                BOX* box = boxCreate(static_cast<int>(next() % w), static_cast<int>(next() % h),
                                     size, size);
                pixSetInRectArbitrary(grey, box, 0);
                boxDestroy(&box);
            }
            break;
        case Kind::EdgeShadow:
            // A quarter inch of shadow down the left edge; the next two cases put shadow on the
            // right edge and along the bottom.
            DrawEdgeShadow(grey, in(0.25), true, false);
            break;
        case Kind::RightShadow:
            DrawEdgeShadow(grey, in(0.25), true, true);
            break;
        case Kind::BottomShadow:
            DrawEdgeShadow(grey, in(0.3), false, true);
            break;
        case Kind::CornerShadow:
            // A folded-back corner: dark where the sheet is missing, with
            // shadows along the two edges it meets.
            DrawDisc(grey, w - 1, h - 1, in(0.35), 40);
            DrawEdgeShadow(grey, in(0.2), true, true);
            DrawEdgeShadow(grey, in(0.2), false, true);
            break;
        case Kind::PunchHoles:
            // Two 6 mm holes 80 mm apart, their centres 12 mm from the left
            // edge, dark against the scanner's lid: they reach past the margin.
            for (double dy : {-1.575, 1.575}) {
                // in(0.12) is a radius of about 3 mm, and the offset dy of ±1.575 inch is ±40 mm
                // around mid-height. Level 20 is near black, so the holes survive the 1-bit
                // threshold.
                DrawDisc(grey, in(0.47), h / 2 + in(dy), in(0.12), 20);
            }
            break;
        case Kind::StapledCorner: {
            // A staple across the top left corner, about 15 mm in, with the
            // shadow of the sheet it held.
            pixRenderLineArb(grey, in(0.42), in(0.88), in(0.78), in(0.52), std::max(2, in(0.03)),
                             30, 30, 30);
            // Shadow along the top edge: vertical false and farEdge false select the first rows of
            // the page.
            DrawEdgeShadow(grey, in(0.15), false, false);
            break;
        }
        case Kind::BleedThrough:
            for (int line = 0; line < 25; ++line) {
                // Level 200 is above the 128 threshold, so in the 1-bit page this show-through
                // vanishes, while at 8 and 32 bit it stays as faint grey text over 25 lines.
                DrawText(grey, "the back of this sheet shows through", in(1.0),
                         in(1.0 + 0.35 * line), 0.14, dpi, 200);
            }
            break;
        case Kind::TextLine:
            DrawText(grey, "Invoice 117", in(3.0), in(5.0), 0.12, dpi, 20);
            break;
        case Kind::Signature: {
            PTA* pta = ptaCreate(0);
            // 61 points from 4.0 to 5.6 inches across. The height swings ±0.12 inch about the 8
            // inch mark, and sin(t * 18) makes just under three waves.
            for (int i = 0; i <= 60; ++i) {
                const double t = i / 60.0;
                ptaAddPt(pta, static_cast<float>(in(4.0 + 1.6 * t)),
                         static_cast<float>(in(8.0 + 0.12 * std::sin(t * 18.0))));
            }
            // The stroke is at least 2 pixels wide; in(0.008) only passes that at 600 dpi, where
            // it gives 5.
            pixRenderPolylineArb(grey, pta, std::max(2, in(0.008)), 30, 30, 30, 0);
            ptaDestroy(&pta);
            break;
        }
        case Kind::Stamp: {
            BOX* box = boxCreate(in(5.0), in(9.0), in(1.2), in(0.7));
            // Only the outline of a 1.2 by 0.7 inch box is drawn, at grey 90, which is dark enough
            // to stay ink after the 1-bit threshold.
            pixRenderBoxArb(grey, box, std::max(3, in(0.015)), 90, 90, 90);
            boxDestroy(&box);
            break;
        }
        case Kind::TextPage:
            for (int line = 0; line < 40; ++line) {
                DrawText(grey, "The committee approved the budget for the year", in(1.0),
                         in(1.0 + 0.24 * line), 0.12, dpi, 20);
            }
            break;
    }
    PixPtr out;
    // The page is always drawn in 8-bit grey and converted last. Depth 1 thresholds at 128, depth
    // 8 copies, and any other depth gives 3-sample colour.
    if (depth == 1) {
        out.reset(pixThresholdToBinary(grey, 128));
    } else if (depth == 8) {
        out.reset(pixCopy(nullptr, grey));
    } else {
        out.reset(pixConvertTo32(grey));
        pixSetSpp(out.get(), 3);
        if (kind == Kind::Stamp) {
            // A red stamp: only its red channel is light.
            PIX* ink = pixThresholdToBinary(grey, 128);
            // The stamp's dark outline is repainted in colour, so the verdict cannot rest on the
            // red channel alone: the test still expects the page to count as content.
            pixPaintThroughMask(out.get(), ink, 0, 0, 0xc8202000u);
            pixDestroy(&ink);
        }
    }
    // Each branch leaves out owning a new image, so the grey working copy can be freed here.
    pixDestroy(&grey);
    pixSetResolution(out.get(), dpi, dpi);
    return out;
}

struct BlankCase {
    Kind kind;
    int depth;
    int dpi;
};

// Parameterised over every kind, depth and resolution; the single test below only checks the
// verdict.
class BlankPage : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankPage, TellsNoiseFromContent) {
    const auto& c = GetParam();
    auto page = MakeA4(c.kind, c.depth, c.dpi);
    EXPECT_EQ(quire::imaging::IsBlankPix(page.get()), ExpectBlank(c.kind));
}

// 13 kinds times 8 looks makes 104 cases. 32-bit is run only at 200 and 300 dpi.
std::vector<BlankCase> AllCases() {
    std::vector<BlankCase> cases;
    const Kind kinds[] = {Kind::White,       Kind::Specks,        Kind::EdgeShadow,
                          Kind::RightShadow, Kind::BottomShadow,  Kind::CornerShadow,
                          Kind::PunchHoles,  Kind::StapledCorner, Kind::BleedThrough,
                          Kind::TextLine,    Kind::Signature,     Kind::Stamp,
                          Kind::TextPage};
    const std::pair<int, int> looks[] = {{1, 200}, {1, 300}, {1, 600},  {8, 200},
                                         {8, 300}, {8, 600}, {32, 200}, {32, 300}};
    for (Kind k : kinds) {
        for (auto [depth, dpi] : looks) cases.push_back({k, depth, dpi});
    }
    return cases;
}

// Names each case from its parameters, for example text_line_8bit_300dpi.
INSTANTIATE_TEST_SUITE_P(Pages, BlankPage, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::string(Name(info.param.kind)) + "_" + std::to_string(info.param.depth) + "bit_" +
           std::to_string(info.param.dpi) + "dpi";
});

// The figures an operator checks the verdict by: a page with a little ink
// is nearly blank, a page of text is not, and blank pages count no ink.
class BlankPageFigures : public ::testing::TestWithParam<BlankCase> {};

// Checks the measured figures against the yes-or-no verdict. MeasureBlankPix's blank flag must
// agree with both ExpectBlank and IsBlankPix. nearBlank must be set only for the three kinds with
// a little ink.
TEST_P(BlankPageFigures, TellNearlyBlankPagesFromContent) {
    const auto& c = GetParam();
    auto page = MakeA4(c.kind, c.depth, c.dpi);
    const auto figures = quire::imaging::MeasureBlankPix(page.get());
    EXPECT_EQ(figures.blank, ExpectBlank(c.kind));
    EXPECT_EQ(figures.blank, quire::imaging::IsBlankPix(page.get()));
    const bool little =
        c.kind == Kind::TextLine || c.kind == Kind::Signature || c.kind == Kind::Stamp;
    EXPECT_EQ(figures.nearBlank, little);
    // Ink bounds by case: a blank page stays under 0.5 per mille, a text page goes over 10 per
    // mille with more than 500 marks, and the little-ink pages lie strictly between 0 and 10.
    if (figures.blank) {
        EXPECT_LT(figures.inkPerMille, 0.5);
    } else if (c.kind == Kind::TextPage) {
        EXPECT_GT(figures.inkPerMille, 10.0);
        EXPECT_GT(figures.marks, 500);
    } else {
        EXPECT_GT(figures.inkPerMille, 0.0);
        EXPECT_LT(figures.inkPerMille, 10.0);
    }
}

std::vector<BlankCase> FigureCases() {
    std::vector<BlankCase> cases;
    // Seven kinds at two looks each gives 14 cases, covering blank noise, little ink and a full
    // page.
    for (Kind k : {Kind::White, Kind::PunchHoles, Kind::StapledCorner, Kind::TextLine,
                   Kind::Signature, Kind::Stamp, Kind::TextPage}) {
        cases.push_back({k, 1, 300});
        cases.push_back({k, 8, 200});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, BlankPageFigures, ::testing::ValuesIn(FigureCases()),
                         [](const auto& info) {
                             return std::string(Name(info.param.kind)) + "_" +
                                    std::to_string(info.param.depth) + "bit_" +
                                    std::to_string(info.param.dpi) + "dpi";
                         });

// An instance with no image loaded must not report a blank page; it reports the no-image error
// instead.
TEST(BlankPage, WithoutAnImageTheTestFails) {
    ImageInstance img;
    EXPECT_FALSE(img.IsBlankPage());
    EXPECT_EQ(img.ImagError(), kImagNoImage);
}

}  // namespace
