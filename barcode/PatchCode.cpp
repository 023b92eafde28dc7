#include "barcode/PatchCode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "barcode/PageLevels.h"

// The six patterns and sizes follow the patch-code standard Kodak publishes
// for document scanners ("Patch Code Information", Kodak, 2006): four bars
// parallel to the sheet's leading
// edge, wide bars 0.20 in and narrow bars and the three spaces 0.08 in, so
// that a patch is 0.80 in deep (ten narrow units); a quiet zone lies on
// either side. Read from the edge inward, wide (1) and narrow (0) give
//   Patch 1 1100   Patch 2 1001   Patch 3 1010
//   Patch 4 0110   Patch 6 0011   Patch T 0101
// so 2 and 4 read alike both ways while T and 3, and 1 and 6, are each
// other's mirror image: a sheet is always read from its nearest edge.

namespace {

struct PatternName {
    unsigned bits;  // first bar from the edge in the highest bit
    PatchType type;
    const char* name;
};

constexpr std::array<PatternName, 6> kPatterns{{
    {0b1100, PatchType::Patch1, "1"},
    {0b1001, PatchType::Patch2, "2"},
    {0b1010, PatchType::Patch3, "3"},
    {0b0110, PatchType::Patch4, "4"},
    {0b0011, PatchType::Patch6, "6"},
    {0b0101, PatchType::PatchT, "T"},
}};

// Sizes in narrow units (0.08 in) a printed and scanned patch keeps: toner
// spread and thin printing move a bar's edge by a good part of a unit.
constexpr double kNarrowMin = 0.45;
constexpr double kNarrowMax = 1.7;
constexpr double kWideMin = 1.8;
constexpr double kWideMax = 3.5;
constexpr double kQuietBefore = 1.5;
constexpr double kQuietAfter = 2.5;
// The unit, in inches, of sheets printed and copied at other sizes.
constexpr double kUnitMinInch = 0.05;
constexpr double kUnitMaxInch = 0.12;
// How far in from an edge a patch may start, in inches and as a share of
// the page.
constexpr double kBandInch = 2.5;
constexpr double kBandShare = 0.45;
// A patch is read only where its bars run along the edge for at least this
// many units (0.64 in): short runs of ink in text, tables and barcodes do
// not, and the bars of real patches are inches long.
constexpr double kMinSpanUnits = 8.0;
// Skew of up to about 7 degrees between neighbouring scan lines.
constexpr double kSkewSlope = 0.13;

enum class Edge { Top, Bottom, Left, Right };

// The page seen from one edge: `along` runs parallel to the edge, `depth`
// from the edge inward.
class EdgeView {
  public:
    EdgeView(const DibRecord& page, Edge edge) : page_(page), edge_(edge) {}

    int AlongLength() const { return Vertical() ? page_.height : page_.width; }
    int DepthLength() const { return Vertical() ? page_.width : page_.height; }
    int Dpi() const { return Vertical() ? page_.xResolution : page_.yResolution; }
    int AlongDpi() const { return Vertical() ? page_.yResolution : page_.xResolution; }

    // Grey level, 0 black, at a place of this view.
    int Level(int along, int depth) const {
        int x = along;
        int y = depth;
        switch (edge_) {
            case Edge::Top:
                break;
            case Edge::Bottom:
                y = page_.height - 1 - depth;
                break;
            case Edge::Left:
                x = depth;
                y = along;
                break;
            case Edge::Right:
                x = page_.width - 1 - depth;
                y = along;
                break;
        }
        const std::uint8_t* row =
            page_.pixels.data() + static_cast<std::size_t>(y) * page_.bytesPerLine;
        switch (page_.bitsPerPixel) {
            case 1:
                return (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
            case 8:
                return row[x];
            default: {
                const std::uint8_t* p = row + x * (page_.bitsPerPixel / 8);
                return (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
            }
        }
    }

  private:
    bool Vertical() const { return edge_ == Edge::Left || edge_ == Edge::Right; }
    const DibRecord& page_;
    Edge edge_;
};

struct Hit {
    int along = 0;
    unsigned bits = 0;
    int start = 0;  // depth of the first bar
    double unit = 0;
};

struct Chain {
    unsigned bits = 0;
    int first = 0;
    int last = 0;
    int lastStart = 0;
    double unit = 0;
    int hits = 0;
};

// The grey level between ink and paper in a band, or -1 where the band
// holds no ink worth reading. A bitonal page needs none.
int BandThreshold(const EdgeView& view, int depth, int step) {
    std::array<int, 256> histogram{};
    int total = 0;
    for (int a = 0; a < view.AlongLength(); a += step * 4) {
        for (int d = 0; d < depth; d += 3) {
            ++histogram[view.Level(a, d)];
            ++total;
        }
    }
    if (total == 0) return -1;
    auto percentile = [&](double share) {
        const int wanted = static_cast<int>(share * total);
        int seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += histogram[level];
            if (seen > wanted) return level;
        }
        return 255;
    };
    const int ink = percentile(0.01);
    const int paper = percentile(0.9);
    if (paper - ink < 60) return -1;
    return (ink + paper) / 2;
}

struct Run {
    bool ink;
    int start;
    int length;
};

// Runs of one scan line from the edge inward; runs shorter than `minRun`
// (specks, pinholes) are joined to their neighbours.
void LineRuns(const EdgeView& view, int along, int depth, int threshold, int minRun,
              std::vector<Run>& runs) {
    runs.clear();
    for (int d = 0; d < depth; ++d) {
        const bool ink = view.Level(along, d) < threshold;
        if (!runs.empty() && runs.back().ink == ink) {
            ++runs.back().length;
        } else {
            runs.push_back({ink, d, 1});
        }
    }
    std::vector<Run> joined;
    joined.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        if (r.length < minRun && !joined.empty() && i + 1 < runs.size()) {
            joined.back().length += r.length + runs[i + 1].length;
            ++i;
        } else if (!joined.empty() && joined.back().ink == r.ink) {
            joined.back().length += r.length;
        } else {
            joined.push_back(r);
        }
    }
    runs.swap(joined);
}

// The first patch on one scan line, read from the edge inward.
std::optional<Hit> LineHit(const std::vector<Run>& runs, double unitMin, double unitMax) {
    for (std::size_t i = 0; i + 7 < runs.size(); ++i) {
        if (!runs[i].ink || i == 0) continue;
        int total = 0;
        for (std::size_t k = i; k < i + 7; ++k) total += runs[k].length;
        const double unit = total / 10.0;
        if (unit < unitMin || unit > unitMax) continue;
        const Run& before = runs[i - 1];
        if (before.length < kQuietBefore * unit && before.start != 0) continue;
        if (runs[i + 7].length < kQuietAfter * unit) continue;
        bool fits = true;
        for (std::size_t k = i + 1; k < i + 7; k += 2) {
            const double size = runs[k].length / unit;
            fits = fits && size >= kNarrowMin && size <= kNarrowMax;
        }
        unsigned bits = 0;
        int wide = 0;
        double widestNarrow = 0;
        double narrowestWide = 1e9;
        for (std::size_t k = i; k < i + 7; k += 2) {
            const double size = runs[k].length / unit;
            bits <<= 1;
            if (size >= kWideMin && size <= kWideMax) {
                bits |= 1;
                ++wide;
                narrowestWide = std::min(narrowestWide, size);
            } else if (size >= kNarrowMin && size <= kNarrowMax) {
                widestNarrow = std::max(widestNarrow, size);
            } else {
                fits = false;
            }
        }
        if (!fits || wide != 2 || widestNarrow > 0.75 * narrowestWide) continue;
        return Hit{0, bits, runs[i].start, unit};
    }
    return std::nullopt;
}

// The longest chain of hits on neighbouring scan lines that agree on the
// pattern, the unit and where the bars start, allowing for skew.
std::optional<Chain> BestChain(const std::vector<Hit>& hits, int step) {
    std::vector<Chain> chains;
    std::optional<Chain> best;
    auto consider = [&](const Chain& c) {
        const double span = c.last - c.first + step;
        const double lines = span / step;
        if (span < kMinSpanUnits * c.unit || c.hits < 0.6 * lines) return;
        if (!best || c.last - c.first > best->last - best->first) best = c;
    };
    for (const Hit& h : hits) {
        bool joined = false;
        for (Chain& c : chains) {
            const int gap = h.along - c.last;
            if (c.bits != h.bits || gap > std::max(4 * step, static_cast<int>(c.unit))) continue;
            if (std::abs(h.unit - c.unit) > 0.2 * c.unit) continue;
            if (std::abs(h.start - c.lastStart) > gap * kSkewSlope + 0.6 * c.unit) continue;
            c.unit = (c.unit * c.hits + h.unit) / (c.hits + 1);
            c.last = h.along;
            c.lastStart = h.start;
            ++c.hits;
            joined = true;
            break;
        }
        if (!joined) chains.push_back({h.bits, h.along, h.along, h.start, h.unit, 1});
        // Chains the scan has left behind are finished.
        std::erase_if(chains, [&](const Chain& c) {
            if (h.along - c.last <= std::max(4 * step, static_cast<int>(c.unit))) return false;
            consider(c);
            return true;
        });
    }
    for (const Chain& c : chains) consider(c);
    return best;
}

std::optional<Chain> ReadEdge(const DibRecord& page, Edge edge) {
    const EdgeView view(page, edge);
    const int dpi = view.Dpi();
    const int alongDpi = view.AlongDpi() > 0 ? view.AlongDpi() : dpi;
    const int depth = static_cast<int>(
        std::min(view.DepthLength() * kBandShare, dpi > 0 ? kBandInch * dpi : view.DepthLength()));
    const int step = std::max(2, alongDpi > 0 ? alongDpi / 25 : view.AlongLength() / 250);
    if (depth < 20) return std::nullopt;
    const int threshold = page.bitsPerPixel == 1 ? 128 : BandThreshold(view, depth, step);
    if (threshold < 0) return std::nullopt;
    const double unitMin = dpi > 0 ? kUnitMinInch * dpi : 3.0;
    const double unitMax = dpi > 0 ? kUnitMaxInch * dpi : depth / 12.0;
    const int minRun = std::max(2, static_cast<int>(unitMin / 4));

    std::vector<Hit> hits;
    std::vector<Run> runs;
    for (int a = step / 2; a < view.AlongLength(); a += step) {
        LineRuns(view, a, depth, threshold, minRun, runs);
        if (auto hit = LineHit(runs, unitMin, unitMax)) {
            hit->along = a;
            hits.push_back(*hit);
        }
    }
    return BestChain(hits, step);
}

}  // namespace

std::string PatchName(PatchType type) {
    for (const auto& p : kPatterns) {
        if (p.type == type) return p.name;
    }
    return {};
}

std::optional<PatchType> PatchFromName(const std::string& name) {
    for (const auto& p : kPatterns) {
        if (name == p.name) return p.type;
    }
    return std::nullopt;
}

std::optional<PatchType> ReadPatchCode(const DibRecord& page) {
    CheckDibRecord(page);
    std::optional<Chain> best;
    for (Edge edge : {Edge::Top, Edge::Bottom, Edge::Left, Edge::Right}) {
        const auto chain = ReadEdge(page, edge);
        if (chain && (!best || chain->last - chain->first > best->last - best->first)) {
            best = chain;
        }
    }
    if (!best) return std::nullopt;
    for (const auto& p : kPatterns) {
        if (p.bits == best->bits) return p.type;
    }
    return std::nullopt;
}
