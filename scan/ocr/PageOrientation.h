#pragma once
// Which way up a page is: the clockwise quarter turn that makes it upright,
// and how sure the detector is. Pages with too little text to tell (photos,
// blank pages, a few words) answer 0 with a low confidence and are never
// turned.

#include <string>

#include "barcode/DibHandle.h"

namespace quire {

struct PageOrientation {
    int turn = 0;           // clockwise degrees: 0, 90, 180 or 270
    double confidence = 0;  // 0 where the page holds too little text
    std::string script;     // the writing the detector saw ("Latin", "Han"), or empty
};

// Below this confidence a page keeps the orientation it was fed in: wrong
// turns of pages with little or unclear text cost the operator more than
// pages left sideways.
inline constexpr double kUprightMinConfidence = 2.0;

// The page's orientation. The page is reduced to about 150 dpi first, which
// keeps the characters of ordinary print readable and the detection quick.
// Throws std::runtime_error when the detector or its data cannot be loaded.
PageOrientation DetectPageOrientation(const DibRecord& page);

// The clockwise turn to apply: the detected turn where the detector is
// confident enough, else 0.
int UprightTurn(const PageOrientation& orientation);

// Clockwise quarter turns (0 to 3) that make the page behind the handle
// upright, for the scan corrections.
int UprightQuarterTurns(DibHandle page);

}  // namespace quire
