#pragma once
// Skew detection: how far the lines of a page (text, staves, ruled forms)
// are turned from the horizontal, and how sure that finding is.

struct Pix;

namespace quire::imaging {

// Angles searched, in degrees either way.
inline constexpr double kSkewSearchRange = 15.0;
// Below this confidence a page is left as it is.
inline constexpr double kSkewMinimumConfidence = 0.4;
// Turns smaller than this (degrees) are not worth resampling a page for.
inline constexpr double kSkewSmallestTurn = 0.1;

struct SkewEstimate {
    // Degrees, positive when the lines run anticlockwise: turning the page
    // clockwise by this much straightens it.
    double angle = 0;
    // 0 to 1: how far the alignment of the lines at `angle` stands above
    // their alignment at the other angles searched.
    double confidence = 0;
    bool confident = false;
};

// Any working picture: 1-bit, grey or colour, scanned or photographed. A
// dark surround (lid, table) is masked out before the lines are measured.
SkewEstimate DetectSkew(Pix* pix);

// The clockwise turn, in degrees, that deskewing gives a page with this
// estimate: none when the estimate is not confident or the skew is smaller
// than `minimumAngle` or kSkewSmallestTurn.
double SkewCorrection(const SkewEstimate& skew, double minimumAngle = 0.0);

}  // namespace quire::imaging
