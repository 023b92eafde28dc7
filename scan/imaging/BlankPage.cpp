/*
 * Decides whether a scanned page is blank and, when asked, measures its ink. WorkingInk reduces
 * the picture by a power of two toward the working resolution, keeping the darkest pixel of each
 * block, and yields a 1-bit ink map at that reduced resolution. Examine clips a margin off every
 * edge, finds 8-connected marks, and judges each one by its size in inches at the reduced
 * resolution. IsBlankPix stops at the first mark that counts as content, while MeasureBlankPix
 * goes on to count marks and ink pixels.
 */
#include "scan/imaging/BlankPage.h"

#include <algorithm>
#include <cstdint>

#include "scan/imaging/ImagingError.h"
#include "scan/imaging/PixelOps.h"

namespace quire::imaging {

namespace {

using C = BlankPageCriteria;

struct BoxaDeleter {
    void operator()(BOXA* boxa) const { boxaDestroy(&boxa); }
};

// Colour to grey reduced by `factor`, keeping the darkest luminance of each
// block so that thin strokes survive the reduction.
PixPtr ReduceColourToGrey(PIX* pix, int factor) {
    // Integer division drops a partial block at the right and bottom edges. For example, width
    // 1001 at factor 2 gives 500 columns, and the last source column is never read. The max keeps
    // pixCreate from receiving a zero size.
    const int width = pixGetWidth(pix) / factor, height = pixGetHeight(pix) / factor;
    PixPtr grey = TakePix(pixCreate(std::max(width, 1), std::max(height, 1), 8), "out of memory");
    const l_int32 wpls = pixGetWpl(pix), wpld = pixGetWpl(grey.get());
    for (int y = 0; y < height; ++y) {
        l_uint32* dst = pixGetData(grey.get()) + y * wpld;
        for (int x = 0; x < width; ++x) {
            std::uint32_t darkest = 255;
            for (int dy = 0; dy < factor; ++dy) {
                const l_uint32* src = pixGetData(pix) + (y * factor + dy) * wpls + x * factor;
                for (int dx = 0; dx < factor; ++dx) {
                    const l_uint32 v = src[dx];
                    // The weights 77, 150 and 29 add up to 256, so the shift returns 0..255. Pure
                    // white gives (256*255)>>8 = 255. Red sits in the top byte of each word, then
                    // green, then blue.
                    const std::uint32_t lum =
                        (77 * (v >> 24) + 150 * ((v >> 16) & 0xff) + 29 * ((v >> 8) & 0xff)) >> 8;
                    darkest = std::min(darkest, lum);
                }
            }
            SET_DATA_BYTE(dst, x, darkest);
        }
    }
    return grey;
}

// Ink at about the working resolution, and that resolution.
PixPtr WorkingInk(PIX* pix, int& dpi) {
    dpi = EffectiveResolution(pix);
    int factor = 1;
    while (dpi / (factor * 2) >= C::kWorkingDpi * 3 / 4) factor *= 2;
    dpi /= factor;
    switch (pixGetDepth(pix)) {
        case 1: {
            if (factor == 1) return TakePix(pixCopy(nullptr, pix), "out of memory");
            // Rank 1 keeps a pixel when any pixel of its block is ink.
            int levels[4] = {0, 0, 0, 0};
            // Sets one cascade level per halving, with at most four. Factor 4 gives {1,1,0,0}.
            for (int i = 0, f = factor; f > 1 && i < 4; ++i, f /= 2) levels[i] = 1;
            return TakePix(
                pixReduceRankBinaryCascade(pix, levels[0], levels[1], levels[2], levels[3]),
                "cannot reduce");
        }
        case 8: {
            PixPtr reduced = factor == 1
                                 ? TakePix(pixCopy(nullptr, pix), "out of memory")
                                 : TakePix(pixScaleGrayMinMax(pix, factor, factor, L_CHOOSE_MIN),
                                           "cannot reduce");
            return TakePix(pixThresholdToBinary(reduced.get(), C::kInkLevel), "cannot find ink");
        }
        default: {
            PixPtr grey = ReduceColourToGrey(pix, factor);
            return TakePix(pixThresholdToBinary(grey.get(), C::kInkLevel), "cannot find ink");
        }
    }
}

}  // namespace

namespace {

struct PixaDeleter {
    void operator()(PIXA* pixa) const { pixaDestroy(&pixa); }
};

// The blank-page test; with `measure` it goes on past the verdict to count
// all the ink.
BlankPageFigures Examine(PIX* pix, bool measure) {
    BlankPageFigures figures;
    int dpi = 0;
    PixPtr ink = WorkingInk(pix, dpi);
    const int width = pixGetWidth(ink.get()), height = pixGetHeight(ink.get());
    // At 5%, a 1240-pixel-wide ink map loses 62 pixels on each side, leaving 1116.
    const int mx = static_cast<int>(width * C::kMarginShare);
    const int my = static_cast<int>(height * C::kMarginShare);
    // A picture too small to leave any inner area is reported blank with all figures at zero.
    if (width - 2 * mx <= 0 || height - 2 * my <= 0) return figures;
    const int iw = width - 2 * mx, ih = height - 2 * my;
    std::unique_ptr<BOX, void (*)(BOX*)> inner(boxCreate(mx, my, iw, ih),
                                               [](BOX* b) { boxDestroy(&b); });
    PixPtr inside = TakePix(pixClipRectangle(ink.get(), inner.get(), nullptr), "cannot cut");
    l_int32 empty = 1;
    // With no ink inside the margin, the default figures stand: blank, with no marks and no ink.
    pixZero(inside.get(), &empty);
    if (empty) return figures;

    PIXA* pixaRaw = nullptr;
    std::unique_ptr<BOXA, BoxaDeleter> marks(
        pixConnComp(inside.get(), measure ? &pixaRaw : nullptr, 8));
    std::unique_ptr<PIXA, PixaDeleter> pixa(pixaRaw);
    if (!marks) throw ImagingError(kImagInternal, "cannot find marks");
    // Converts the inch thresholds into reduced pixels. At 150 dpi, a speck is up to 2.25 px, a
    // stroke is 22.5 px, an edge mark is under 112.5 px, and enough ink is 225 square px.
    const double speck = C::kSpeckInches * dpi;
    const double stroke = C::kStrokeInches * dpi;
    const double edgeMark = C::kEdgeMarkInches * dpi;
    const double enough = C::kInkSquareInches * dpi * dpi;
    double covered = 0;
    double inkPixels = 0;
    const l_int32 n = boxaGetCount(marks.get());
    for (l_int32 i = 0; i < n; ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(marks.get(), i, &x, &y, &w, &h);
        const int extent = std::max(w, h);
        if (extent <= speck) continue;
        // Box coordinates are relative to the clipped inner area, so touching its border means the
        // margin cut the mark.
        const bool cutByMargin = x == 0 || y == 0 || x + w >= iw || y + h >= ih;
        if (cutByMargin && extent < edgeMark) continue;
        // Sums bounding-box areas rather than ink pixels, so a hollow letter counts its whole box.
        covered += static_cast<double>(w) * h;
        if (extent >= stroke || covered >= enough) {
            figures.blank = false;
            if (!measure) return figures;
        }
        // Counts every mark that survives the speck and edge filters, including marks seen before
        // the verdict turned.
        ++figures.marks;
        if (pixa) {
            l_int32 count = 0;
            PixPtr mark = TakePix(pixaGetPix(pixa.get(), i, L_CLONE), "cannot read a mark");
            pixCountPixels(mark.get(), &count, nullptr);
            inkPixels += count;
        }
    }
    figures.inkPerMille = 1000.0 * inkPixels / (static_cast<double>(iw) * ih);
    // At 150 dpi, the nearly-blank limit is 0.3*150*150 = 6750 ink pixels. A blank page is never
    // nearly blank.
    figures.nearBlank = !figures.blank && inkPixels <= C::kNearBlankInkSquareInches * dpi * dpi;
    return figures;
}

}  // namespace

bool IsBlankPix(PIX* pix) { return Examine(pix, false).blank; }

BlankPageFigures MeasureBlankPix(PIX* pix) { return Examine(pix, true); }

}  // namespace quire::imaging
