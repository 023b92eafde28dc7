// The blank-page test on made A4 pages: scanner noise counts as blank, any
// real mark does not, at every depth and at 200 to 600 dpi.

#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures.h"
#include "scan/imaging/BlankPage.h"
#include "scan/imaging/ImageInstance.h"

using namespace imgtest;

namespace {

enum class Kind { White, Specks, EdgeShadow, BleedThrough, TextLine, Signature, Stamp };

const char* Name(Kind k) {
    switch (k) {
        case Kind::White:
            return "white";
        case Kind::Specks:
            return "specks";
        case Kind::EdgeShadow:
            return "edge_shadow";
        case Kind::BleedThrough:
            return "bleed_through";
        case Kind::TextLine:
            return "text_line";
        case Kind::Signature:
            return "signature";
        default:
            return "stamp";
    }
}

bool ExpectBlank(Kind k) {
    return k == Kind::White || k == Kind::Specks || k == Kind::EdgeShadow ||
           k == Kind::BleedThrough;
}

// Text `inches` tall drawn at grey `level` with its top left at (x, y).
void DrawText(PIX* grey, const char* text, int x, int y, double inches, int dpi, int level) {
    L_BMF* bmf = bmfCreate(nullptr, 20);
    PIX* line = pixCreate(1200, 40, 8);
    pixSetAll(line);
    l_int32 width = 0, overflow = 0;
    pixSetTextline(line, bmf, text, 0, 2, 30, &width, &overflow);
    bmfDestroy(&bmf);
    const float scale = static_cast<float>(inches * dpi / 40.0);
    PIX* scaled = pixScale(line, scale, scale);
    PIX* ink = pixThresholdToBinary(scaled, 128);
    pixPaintThroughMask(grey, ink, x, y, static_cast<l_uint32>(level));
    pixDestroy(&ink);
    pixDestroy(&scaled);
    pixDestroy(&line);
}

PixPtr MakeA4(Kind kind, int depth, int dpi) {
    const int w = static_cast<int>(std::lround(8.27 * dpi));
    const int h = static_cast<int>(std::lround(11.69 * dpi));
    auto in = [dpi](double inches) { return static_cast<int>(std::lround(inches * dpi)); };
    PIX* grey = pixCreate(w, h, 8);
    pixSetAllArbitrary(grey, 245);  // paper tone
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    switch (kind) {
        case Kind::White:
            break;
        case Kind::Specks:
            for (int i = 0; i < 400; ++i) {
                const int size = 1 + static_cast<int>(next() % std::max(1, dpi / 150));
                BOX* box = boxCreate(static_cast<int>(next() % w), static_cast<int>(next() % h),
                                     size, size);
                pixSetInRectArbitrary(grey, box, 0);
                boxDestroy(&box);
            }
            break;
        case Kind::EdgeShadow:
            for (int x = 0; x < in(0.25); ++x) {
                BOX* box = boxCreate(x, 0, 1, h);
                pixSetInRectArbitrary(grey, box, static_cast<l_uint32>(60 + 180 * x / in(0.25)));
                boxDestroy(&box);
            }
            break;
        case Kind::BleedThrough:
            for (int line = 0; line < 25; ++line) {
                DrawText(grey, "the back of this sheet shows through", in(1.0),
                         in(1.0 + 0.35 * line), 0.14, dpi, 200);
            }
            break;
        case Kind::TextLine:
            DrawText(grey, "Invoice 117", in(3.0), in(5.0), 0.12, dpi, 20);
            break;
        case Kind::Signature: {
            PTA* pta = ptaCreate(0);
            for (int i = 0; i <= 60; ++i) {
                const double t = i / 60.0;
                ptaAddPt(pta, static_cast<float>(in(4.0 + 1.6 * t)),
                         static_cast<float>(in(8.0 + 0.12 * std::sin(t * 18.0))));
            }
            pixRenderPolylineArb(grey, pta, std::max(2, in(0.008)), 30, 30, 30, 0);
            ptaDestroy(&pta);
            break;
        }
        case Kind::Stamp: {
            BOX* box = boxCreate(in(5.0), in(9.0), in(1.2), in(0.7));
            pixRenderBoxArb(grey, box, std::max(3, in(0.015)), 90, 90, 90);
            boxDestroy(&box);
            break;
        }
    }
    PixPtr out;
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
            pixPaintThroughMask(out.get(), ink, 0, 0, 0xc8202000u);
            pixDestroy(&ink);
        }
    }
    pixDestroy(&grey);
    pixSetResolution(out.get(), dpi, dpi);
    return out;
}

struct BlankCase {
    Kind kind;
    int depth;
    int dpi;
};

class BlankPage : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankPage, TellsNoiseFromContent) {
    const auto& c = GetParam();
    auto page = MakeA4(c.kind, c.depth, c.dpi);
    EXPECT_EQ(quire::imaging::IsBlankPix(page.get()), ExpectBlank(c.kind));
}

std::vector<BlankCase> AllCases() {
    std::vector<BlankCase> cases;
    const Kind kinds[] = {Kind::White,    Kind::Specks,    Kind::EdgeShadow, Kind::BleedThrough,
                          Kind::TextLine, Kind::Signature, Kind::Stamp};
    const std::pair<int, int> looks[] = {{1, 200}, {1, 300}, {1, 600},  {8, 200},
                                         {8, 300}, {8, 600}, {32, 200}, {32, 300}};
    for (Kind k : kinds) {
        for (auto [depth, dpi] : looks) cases.push_back({k, depth, dpi});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, BlankPage, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::string(Name(info.param.kind)) + "_" + std::to_string(info.param.depth) + "bit_" +
           std::to_string(info.param.dpi) + "dpi";
});

TEST(BlankPage, WithoutAnImageTheTestFails) {
    ImageInstance img;
    EXPECT_FALSE(img.IsBlankPage());
    EXPECT_EQ(img.ImagError(), kImagNoImage);
}

}  // namespace
