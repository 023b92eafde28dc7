#pragma once
// The blank-page test.
//
// A page is blank when, after ignoring a narrow margin along every edge and
// every speck smaller than a dot of text, the ink left is less than a couple
// of letters and no mark reaches the length of a short pen stroke. Ink is a
// pixel darker than a mid grey, so light bleed-through, paper tone and faint
// scanner shadows are not ink; the margin hides edge shadows and punch
// holes. Sizes are in inches and follow the page's resolution (estimated
// from an A4 page when the image carries none), so the test reads 200 to
// 600 dpi alike. The work runs at about 150 dpi: larger pages are reduced
// first, keeping every dark pixel.

#include "scan/imaging/PixPtr.h"

namespace quire::imaging {

struct BlankPageCriteria {
    // Grey level (0 black .. 255 white) below which a pixel is ink.
    static constexpr int kInkLevel = 140;
    // Share of the width and of the height ignored along each edge.
    static constexpr double kMarginShare = 0.05;
    // Marks no larger than this across are specks (a dot of text is larger).
    static constexpr double kSpeckInches = 0.015;
    // A single mark at least this long is content (a stroke, a rule).
    static constexpr double kStrokeInches = 0.15;
    // Marks whose boxes cover this much together are content (about two
    // letters of 10-point text).
    static constexpr double kInkSquareInches = 0.01;
    // Resolution the test works at.
    static constexpr int kWorkingDpi = 150;
};

bool IsBlankPix(PIX* pix);

}  // namespace quire::imaging
