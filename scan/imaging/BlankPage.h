#pragma once
// The blank-page test.
//
// A page is blank when, after ignoring a narrow margin along every edge and
// every speck smaller than a dot of text, the ink left is less than a couple
// of letters and no mark reaches the length of a short pen stroke. Ink is a
// pixel darker than a mid grey, so light bleed-through, paper tone and faint
// scanner shadows are not ink; the margin hides edge shadows, and a small
// mark cut by the margin's inner edge (a punch hole, a staple, a shadow that
// reaches further in) is part of the edge too. Sizes are in inches and follow the page's resolution
// (estimated from an A4 page when the image carries none), so the test reads 200 to 600 dpi alike.
// The work runs at about 150 dpi: larger pages are reduced first, keeping every dark pixel.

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
    // A mark cut by the margin's inner edge and shorter than this belongs
    // to the edge of the sheet (a punch hole, a staple), not to its content.
    static constexpr double kEdgeMarkInches = 0.75;
    // A page that is not blank but carries no more ink than this (a few
    // words, a stamp, a stray hole) is nearly blank: worth a second look.
    static constexpr double kNearBlankInkSquareInches = 0.3;
    // Resolution the test works at.
    static constexpr int kWorkingDpi = 150;
};

bool IsBlankPix(PIX* pix);

// What the blank-page test saw, for an operator who checks its verdict.
struct BlankPageFigures {
    bool blank = true;
    bool nearBlank = false;  // not blank, but only a little ink
    double inkPerMille = 0;  // ink counted as content, per thousand of the area looked at
    int marks = 0;           // marks counted as content
};

BlankPageFigures MeasureBlankPix(PIX* pix);

}  // namespace quire::imaging
