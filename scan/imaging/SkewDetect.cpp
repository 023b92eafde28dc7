#include "scan/imaging/SkewDetect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

#include "scan/imaging/PixPtr.h"
#include "scan/imaging/PixelOps.h"

namespace quire::imaging {

namespace {

constexpr double kWorkingDpi = 150.0;
// Coarse search step (degrees) on the half-resolution marks; the lobe of
// a text page there is about a degree wide, so half a degree cannot miss it.
constexpr double kCoarseStep = 0.5;
// A page needs about this share of its area in marks to say anything.
constexpr double kMinimumInkShare = 0.001;

double Radians(double degrees) { return degrees * M_PI / 180.0; }

// The page's resolution; a picture that would be larger than an A3 sheet
// at the resolution it states (a photograph saying 72 dpi) is taken for an
// A4 page.
int PageDpi(PIX* pix) {
    const int dpi = EffectiveResolution(pix);
    const int longSide = std::max(pixGetWidth(pix), pixGetHeight(pix));
    if (longSide > 17.5 * dpi) return static_cast<int>(std::lround(longSide / 11.69));
    return dpi;
}

// Halvings that bring `dpi` nearest to the working resolution.
int Halvings(int dpi) {
    const double steps = std::log2(dpi / kWorkingDpi);
    return std::clamp(static_cast<int>(std::lround(steps)), 0, 4);
}

PixPtr ReduceByHalvings(PIX* ink, int halvings) {
    if (halvings == 0) return TakePix(pixCopy(nullptr, ink), "out of memory");
    // Rank 1 keeps every mark, however thin.
    return TakePix(pixReduceRankBinaryCascade(ink, 1, halvings > 1 ? 1 : 0, halvings > 2 ? 1 : 0,
                                              halvings > 3 ? 1 : 0),
                   "cannot reduce the page");
}

// Grey and colour pages: the paper is brought to an even white first, so a
// photograph's uneven light and a dark surround do not turn into ink.
PixPtr GreyInk(PIX* pix, int dpi) {
    PixPtr grey = pixGetDepth(pix) == 8
                      ? TakePix(pixClone(pix), "out of memory")
                      : TakePix(pixConvertRGBToLuminance(pix), "cannot read the page");
    if (dpi > kWorkingDpi * 1.2) {
        const auto scale = static_cast<float>(kWorkingDpi / dpi);
        grey = TakePix(pixScaleAreaMap(grey.get(), scale, scale), "cannot reduce the page");
    }
    // A page too dark to find its paper in is measured as it is.
    PixPtr even(pixBackgroundNormSimple(grey.get(), nullptr, nullptr));
    return TakePix(pixThresholdToBinary(even ? even.get() : grey.get(), 140), "cannot find ink");
}

// Removes the marks that touch the edge of the picture: a dark surround
// (scanner lid, table), the shadow of the page's edge, a black scan border.
// Their edges follow the picture, not the lines of the page.
void RemoveEdgeMarks(PIX* ink) {
    const int width = pixGetWidth(ink), height = pixGetHeight(ink);
    PixPtr frame = TakePix(pixCreate(width, height, 1), "out of memory");
    pixSetOrClearBorder(frame.get(), 1, 1, 1, 1, PIX_SET);
    pixAnd(frame.get(), frame.get(), ink);
    PixPtr touching =
        TakePix(pixSeedfillBinary(nullptr, frame.get(), ink, 8), "cannot find the page's edge");
    pixSubtract(ink, ink, touching.get());
}

// Removes every area a square of `size` pixels fits into (a photograph, a
// black bar), with a rim of a few pixels around it: its outline says
// nothing about the lines of the page.
void RemoveSolidAreas(PIX* ink, int size) {
    PixPtr solid = TakePix(pixOpenBrick(nullptr, ink, size, size), "cannot find solid areas");
    l_int32 empty = 1;
    pixZero(solid.get(), &empty);
    if (empty) return;
    PixPtr grown = TakePix(pixDilateBrick(nullptr, solid.get(), 7, 7), "cannot find solid areas");
    pixSubtract(ink, ink, grown.get());
}

int WorkingDpi(PIX* pix) {
    const int dpi = PageDpi(pix);
    if (pixGetDepth(pix) == 1) return dpi >> Halvings(dpi);
    return dpi > kWorkingDpi * 1.2 ? static_cast<int>(kWorkingDpi) : dpi;
}

struct Curve {
    std::vector<double> angles;
    std::vector<double> scores;
};

// How far the peak stands out of the curve: both above the median score
// (a page of lines scores tens of times higher at its angle than at most
// others, a map or a photograph a few times) and above every score outside
// the peak's lobe (no second angle nearly as good). The lobe runs down from
// the peak while the scores keep falling, and at least as far as they stay
// above half the peak's height over the median.
double PeakConfidence(const Curve& curve, std::size_t peak) {
    const auto& s = curve.scores;
    const double top = s[peak];
    std::vector<double> sorted = s;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (top <= 0 || median <= 0) return 0;
    const double half = (top + median) / 2;
    std::size_t left = peak, right = peak;
    while (left > 0 && (s[left - 1] < s[left] || s[left - 1] > half)) --left;
    while (right + 1 < s.size() && (s[right + 1] < s[right] || s[right + 1] > half)) ++right;
    double rival = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i < left || i > right) rival = std::max(rival, s[i]);
    }
    // A peak a hundred times the median scores 1.
    const double standing = std::log10(top / median) / 2;
    return std::clamp(std::min(standing, 1 - rival / top), 0.0, 1.0);
}

// Marks of a 1-bit picture counted per row in vertical strips eight pixels
// wide: shearing the strips against each other stands for shearing the
// picture, at a fraction of the cost.
class Strips {
  public:
    explicit Strips(PIX* ink) : rows_(pixGetHeight(ink)), count_((pixGetWidth(ink) + 7) / 8) {
        pixSetPadBits(ink, 0);
        marks_.assign(static_cast<std::size_t>(rows_) * count_, 0.f);
        const l_uint32* data = pixGetData(ink);
        const int wpl = pixGetWpl(ink);
        for (int y = 0; y < rows_; ++y) {
            const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
            for (int b = 0; b < count_; ++b) {
                const l_uint32 byte = (line[b / 4] >> (24 - 8 * (b % 4))) & 0xffu;
                if (byte) marks_[static_cast<std::size_t>(b) * rows_ + y] = std::popcount(byte);
            }
        }
    }

    // The sum of squared differences of neighbouring rows once each strip
    // is moved down by its distance from the middle times tan(angle): the
    // sharper the rows of marks, the higher.
    double Score(double degrees) const {
        const double slope = std::tan(Radians(degrees));
        const double middle = count_ * 4.0;
        const int margin = static_cast<int>(std::ceil(middle * std::abs(slope))) + 3;
        std::vector<double> profile(static_cast<std::size_t>(rows_ + 2 * margin + 2), 0.0);
        for (int b = 0; b < count_; ++b) {
            // Each row count is spread over three rows by a quadratic
            // B-spline: its spread is the same at every fraction of a row,
            // so no angle scores higher only for landing on whole rows.
            const double shift = (b * 8 + 4 - middle) * slope + margin;
            const double nearest = std::round(shift);
            const double u = shift - nearest;
            const double before = 0.5 * (0.5 - u) * (0.5 - u), after = 0.5 * (0.5 + u) * (0.5 + u);
            const double centre = 0.75 - u * u;
            double* out = profile.data() + static_cast<std::ptrdiff_t>(nearest);
            const float* in = marks_.data() + static_cast<std::size_t>(b) * rows_;
            for (int y = 0; y < rows_; ++y) {
                out[y - 1] += before * in[y];
                out[y] += centre * in[y];
                out[y + 1] += after * in[y];
            }
        }
        double sum = 0;
        for (std::size_t i = 1; i < profile.size(); ++i) {
            const double step = profile[i] - profile[i - 1];
            sum += step * step;
        }
        return sum;
    }

  private:
    int rows_;
    int count_;
    std::vector<float> marks_;  // strip by strip, row by row
};

std::size_t Best(const std::vector<double>& scores) {
    return static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) -
                                    scores.begin());
}

Curve Sweep(const Strips& strips, double from, double to, double step) {
    Curve curve;
    const int count = static_cast<int>(std::lround((to - from) / step));
    for (int i = 0; i <= count; ++i) {
        curve.angles.push_back(from + i * step);
        curve.scores.push_back(strips.Score(curve.angles.back()));
    }
    return curve;
}

// The top of the peak between its two neighbours, by a parabola through
// the three scores.
double Vertex(const Curve& curve, std::size_t i) {
    if (i == 0 || i + 1 >= curve.scores.size()) return curve.angles[i];
    const double a = curve.scores[i - 1], b = curve.scores[i], c = curve.scores[i + 1];
    const double bend = a - 2 * b + c;
    if (bend >= 0) return curve.angles[i];
    const double step = curve.angles[i + 1] - curve.angles[i];
    return curve.angles[i] + step * std::clamp(0.5 * (a - c) / bend, -0.5, 0.5);
}

// The 1-bit marks the detection measures, at about the working resolution,
// without what touches the picture's edge and without solid areas.
PixPtr SkewInk(PIX* pix) {
    const int dpi = PageDpi(pix);
    PixPtr ink = pixGetDepth(pix) == 1 ? ReduceByHalvings(pix, Halvings(dpi)) : GreyInk(pix, dpi);
    const int solid = std::max(4, static_cast<int>(std::lround(WorkingDpi(pix) * 0.25)));
    RemoveEdgeMarks(ink.get());
    RemoveSolidAreas(ink.get(), solid);
    return ink;
}

}  // namespace

SkewEstimate DetectSkew(PIX* pix) {
    SkewEstimate estimate;
    // Too small to hold lines, and to reduce.
    if (pixGetWidth(pix) < 32 || pixGetHeight(pix) < 32) return estimate;
    PixPtr ink = SkewInk(pix);
    const int width = pixGetWidth(ink.get()), height = pixGetHeight(ink.get());
    if (width < 32 || height < 32) return estimate;
    l_int32 marks = 0;
    pixCountPixels(ink.get(), &marks, nullptr);
    if (marks < kMinimumInkShare * width * height) return estimate;

    // Coarse sweep of the whole range on marks at half resolution, where
    // text lines are solid bars; it also gives the confidence.
    const bool halve = WorkingDpi(pix) >= 100;
    PixPtr coarse = halve ? TakePix(pixReduceRankBinary2(ink.get(), 1, nullptr), "cannot reduce")
                          : TakePix(pixClone(ink.get()), "out of memory");
    // The sweep runs a degree past the range, so that a page turned by the
    // whole range still shows a peak with a slope on either side.
    const double range = kSkewSearchRange + 1;
    const Curve sweep = Sweep(Strips(coarse.get()), -range, range, kCoarseStep);
    const std::size_t peak = Best(sweep.scores);
    estimate.confidence = PeakConfidence(sweep, peak);

    // Finer steps around the peak at full working resolution.
    const double around = sweep.angles[peak];
    const Strips strips(ink.get());
    const Curve near = Sweep(strips, around - 0.6, around + 0.6, 0.1);
    const double middle = near.angles[Best(near.scores)];
    const Curve fine = Sweep(strips, middle - 0.06, middle + 0.06, 0.02);
    estimate.angle = Vertex(fine, Best(fine.scores));

    // A peak at the end of the sweep may lie beyond it.
    const bool inside = peak > 0 && peak + 1 < sweep.scores.size();
    estimate.confident = inside && estimate.confidence >= kSkewMinimumConfidence;
    return estimate;
}

double SkewCorrection(const SkewEstimate& skew, double minimumAngle) {
    if (!skew.confident || std::abs(skew.angle) < std::max(kSkewSmallestTurn, minimumAngle))
        return 0;
    return skew.angle;
}

}  // namespace quire::imaging
