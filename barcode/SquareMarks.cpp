/*
 * Finds dense, roughly square blobs of ink that may be two-dimensional symbols. InkCells shrinks
 * the black-and-white page to a bitmap of 4 x 4 cells. SquareMarks closes the gaps between modules
 * in that bitmap and takes the bounding boxes of its 8-connected components. It keeps the boxes of
 * fitting size, shape and fill, scaled back to page pixels.
 */
#include "barcode/SquareMarks.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>

namespace {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

struct BoxaDeleter {
    void operator()(BOXA* boxa) const { boxaDestroy(&boxa); }
};

// The page is looked at in cells of 4 x 4 pixels; a cell with a quarter of
// its pixels black is ink.
constexpr int kCell = 4;
constexpr int kInkPixels = 4;
// Closing over 5 cells joins the dark modules of a symbol across its light
// ones, but not the lines of a text.
constexpr int kClose = 5;

// Reads page.pixels as one byte a pixel, 0 black, with rows page.width bytes apart. Partial cells
// at the right and bottom are dropped: a 10-pixel-wide page gives 2 cells, and a page under 4
// pixels gives a blank 1 x 1 bitmap.
PixPtr InkCells(const LevelImage& page) {
    const int w = page.width / kCell, h = page.height / kCell;
    PixPtr cells(pixCreate(std::max(w, 1), std::max(h, 1), 1));
    if (!cells) return cells;
    std::vector<int> counts(static_cast<size_t>(w));
    for (int cy = 0; cy < h; ++cy) {
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = cy * kCell; y < (cy + 1) * kCell; ++y) {
            const std::uint8_t* row = page.pixels.data() + size_t(y) * page.width;
            for (int cx = 0; cx < w; ++cx) {
                const std::uint8_t* p = row + cx * kCell;
                counts[cx] += (p[0] == 0) + (p[1] == 0) + (p[2] == 0) + (p[3] == 0);
            }
        }
        l_uint32* line = pixGetData(cells.get()) + cy * pixGetWpl(cells.get());
        for (int cx = 0; cx < w; ++cx) {
            if (counts[cx] >= kInkPixels) SET_DATA_BIT(line, cx);
        }
    }
    return cells;
}

}  // namespace

std::vector<MarkArea> SquareMarks(const LevelImage& page, int minSide, int maxSide, int limit) {
    std::vector<MarkArea> marks;
    PixPtr cells = InkCells(page);
    if (!cells) return marks;
    PixPtr closed(pixCloseBrick(nullptr, cells.get(), kClose, kClose));
    if (!closed) return marks;
    std::unique_ptr<BOXA, BoxaDeleter> boxes(pixConnCompBB(closed.get(), 8));
    if (!boxes) return marks;
    const int count = boxaGetCount(boxes.get());
    for (int i = 0; i < count; ++i) {
        l_int32 x, y, w, h;
        if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0) continue;
        // Sides are in page pixels. A box of 10 x 14 cells is 40 x 56 pixels, and 3 x 40 = 120 is
        // at least 2 x 56 = 112, so it passes the two-thirds test. A box of 10 x 16 cells fails
        // it, since 120 < 128.
        const int shorter = std::min(w, h) * kCell, longer = std::max(w, h) * kCell;
        if (shorter < minSide || longer > maxSide || 3 * shorter < 2 * longer) continue;
        BOX* box = boxCreate(x, y, w, h);
        l_int32 ink = 0;
        pixCountPixelsInRect(closed.get(), box, &ink, nullptr);
        boxDestroy(&box);
        // Keeps only boxes in which at least half the closed cells are ink, which drops outlines
        // such as frames.
        if (2 * ink < w * h) continue;
        marks.push_back({x * kCell, y * kCell, w * kCell, h * kCell});
    }
    // Largest area first, so cutting the list to limit keeps the biggest candidates.
    std::sort(marks.begin(), marks.end(), [](const MarkArea& a, const MarkArea& b) {
        return a.width * a.height > b.width * b.height;
    });
    if (static_cast<int>(marks.size()) > limit) marks.resize(static_cast<size_t>(limit));
    return marks;
}
