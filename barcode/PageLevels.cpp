#include "barcode/PageLevels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 255;

// Luminance in integers: 0.299 R + 0.587 G + 0.114 B.
inline std::uint8_t Luminance(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((306 * r + 601 * g + 117 * b + 512) >> 10);
}

// Thresholding works on square blocks; each block's level is the mean of
// the 5 x 5 blocks around it. A block with too little contrast to hold ink
// is plain: its level sits just below its darkest pixel, so plain paper
// stays white without dragging down the level of light bars nearby, unless
// its neighbours are brighter than that, which makes it the inside of a
// large black module (a QR finder, a thick bar) that stays black.
constexpr int kBlock = 8;
constexpr int kReach = 2;

// Level at (x, y) in 1/256 pixel steps, white outside the page.
inline int Between(const LevelImage& page, int fx, int fy) {
    const int x = fx >> 8, y = fy >> 8;
    const int ax = fx & 255, ay = fy & 255;
    auto at = [&](int px, int py) -> int {
        if (px < 0 || py < 0 || px >= page.width || py >= page.height) return kWhite;
        return page.pixels[size_t(py) * page.width + px];
    };
    const int top = at(x, y) * (256 - ax) + at(x + 1, y) * ax;
    const int bottom = at(x, y + 1) * (256 - ax) + at(x + 1, y + 1) * ax;
    return (top * (256 - ay) + bottom * ay + (1 << 15)) >> 16;
}

}  // namespace

void CheckDibRecord(const DibRecord& r) {
    auto bad = [](const std::string& why) { throw std::invalid_argument("bad bitmap: " + why); };
    if (r.width <= 0 || r.height <= 0) bad("empty size");
    if (r.bitsPerPixel != 1 && r.bitsPerPixel != 8 && r.bitsPerPixel != 24 &&
        r.bitsPerPixel != 32) {
        bad(std::to_string(r.bitsPerPixel) + " bits per pixel");
    }
    const long long minLine = (static_cast<long long>(r.width) * r.bitsPerPixel + 7) / 8;
    if (r.bytesPerLine < minLine) bad("rows shorter than the width");
    if (static_cast<long long>(r.bytesPerLine) * r.height >
        static_cast<long long>(r.pixels.size())) {
        bad("fewer pixels than the size says");
    }
}

LevelImage GreyLevels(const DibRecord& r) {
    CheckDibRecord(r);
    LevelImage out{r.width, r.height, std::vector<std::uint8_t>(size_t(r.width) * r.height)};
    for (int y = 0; y < r.height; ++y) {
        const std::uint8_t* src = r.pixels.data() + size_t(y) * r.bytesPerLine;
        std::uint8_t* dst = out.pixels.data() + size_t(y) * r.width;
        switch (r.bitsPerPixel) {
            case 1: {
                // Whole bytes through a table of their eight levels, then
                // the bits of a last partial byte one by one.
                static const auto kEights = [] {
                    std::array<std::array<std::uint8_t, 8>, 256> eights{};
                    for (int b = 0; b < 256; ++b) {
                        for (int bit = 0; bit < 8; ++bit) {
                            eights[b][bit] = (b & (0x80 >> bit)) ? kBlack : kWhite;
                        }
                    }
                    return eights;
                }();
                const int whole = r.width / 8;
                for (int i = 0; i < whole; ++i) std::memcpy(dst + 8 * i, kEights[src[i]].data(), 8);
                for (int x = whole * 8; x < r.width; ++x) {
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? kBlack : kWhite;
                }
                break;
            }
            case 8:
                std::copy(src, src + r.width, dst);
                break;
            default: {
                const int step = r.bitsPerPixel / 8;
                for (int x = 0; x < r.width; ++x, src += step) {
                    dst[x] = Luminance(src[0], src[1], src[2]);
                }
            }
        }
    }
    return out;
}

LevelImage BlackAndWhite(const DibRecord& record, int plainContrast) {
    LevelImage img = GreyLevels(record);
    if (record.bitsPerPixel == 1) return img;

    const int w = img.width;
    const int h = img.height;
    const int bw = (w + kBlock - 1) / kBlock;
    const int bh = (h + kBlock - 1) / kBlock;
    std::vector<int> level(size_t(bw) * bh);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * kBlock, x1 = std::min(w, x0 + kBlock);
            const int y0 = by * kBlock, y1 = std::min(h, y0 + kBlock);
            int sum = 0, lo = 255, hi = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* row = img.pixels.data() + size_t(y) * w;
                for (int x = x0; x < x1; ++x) {
                    sum += row[x];
                    lo = std::min<int>(lo, row[x]);
                    hi = std::max<int>(hi, row[x]);
                }
            }
            int average = sum / ((x1 - x0) * (y1 - y0));
            if (hi - lo <= plainContrast) {
                average = lo - plainContrast;
                if (bx > 0 && by > 0) {
                    const int around =
                        (level[size_t(by - 1) * bw + bx] + 2 * level[size_t(by) * bw + bx - 1] +
                         level[size_t(by - 1) * bw + bx - 1]) /
                        4;
                    if (lo < around) average = around;
                }
            }
            level[size_t(by) * bw + bx] = average;
        }
    }

    for (int by = 0; by < bh; ++by) {
        const int cy = std::clamp(by, kReach, std::max(kReach, bh - 1 - kReach));
        for (int bx = 0; bx < bw; ++bx) {
            const int cx = std::clamp(bx, kReach, std::max(kReach, bw - 1 - kReach));
            int sum = 0, count = 0;
            for (int ny = std::max(0, cy - kReach); ny <= std::min(bh - 1, cy + kReach); ++ny) {
                for (int nx = std::max(0, cx - kReach); nx <= std::min(bw - 1, cx + kReach); ++nx) {
                    sum += level[size_t(ny) * bw + nx];
                    ++count;
                }
            }
            const int threshold = sum / count;
            const int x0 = bx * kBlock, x1 = std::min(w, x0 + kBlock);
            const int y0 = by * kBlock, y1 = std::min(h, y0 + kBlock);
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* row = img.pixels.data() + size_t(y) * w;
                for (int x = x0; x < x1; ++x) row[x] = row[x] <= threshold ? kBlack : kWhite;
            }
        }
    }
    return img;
}

LevelImage HalfSize(const LevelImage& page) {
    LevelImage half{page.width / 2, page.height / 2, {}};
    half.pixels.resize(size_t(half.width) * half.height);
    for (int y = 0; y < half.height; ++y) {
        const std::uint8_t* top = page.pixels.data() + size_t(2 * y) * page.width;
        const std::uint8_t* bottom = top + page.width;
        std::uint8_t* out = half.pixels.data() + size_t(y) * half.width;
        for (int x = 0; x < half.width; ++x) {
            out[x] = static_cast<std::uint8_t>(
                (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) / 4);
        }
    }
    return half;
}

LevelImage DoubleSize(const LevelImage& page) {
    LevelImage twice{page.width * 2, page.height * 2, {}};
    twice.pixels.resize(size_t(twice.width) * twice.height);
    for (int y = 0; y < twice.height; ++y) {
        std::uint8_t* out = twice.pixels.data() + size_t(y) * twice.width;
        // Output pixel centres fall a quarter of a pixel either side of the
        // source centres; the edge rows and columns repeat the page's own.
        const int fy = std::clamp(y * 128 - 64, 0, (page.height - 1) * 256);
        for (int x = 0; x < twice.width; ++x) {
            const int fx = std::clamp(x * 128 - 64, 0, (page.width - 1) * 256);
            out[x] = static_cast<std::uint8_t>(Between(page, fx, fy));
        }
    }
    return twice;
}

LevelImage Turned45(const LevelImage& page) {
    // sin 45 = cos 45 = 181 / 256.
    constexpr int kUnit = 181;
    const int side = (page.width + page.height) * kUnit / 256 + 2;
    LevelImage turned{side, side, std::vector<std::uint8_t>(size_t(side) * side, kWhite)};
    if (page.width < 2 || page.height < 2) return turned;
    // Each output pixel, taken relative to the square's centre, is turned
    // back by 45 degrees onto the page; those that land between the page's
    // outer pixel centres take their level from the four around, the rest
    // stay white.
    const int cx = side / 2, cy = side / 2;
    const int px = page.width * 128, py = page.height * 128;  // page centre, 1/256 steps
    const int maxX = (page.width - 1) * 256, maxY = (page.height - 1) * 256;
    const std::uint8_t* src = page.pixels.data();
    for (int y = 0; y < side; ++y) {
        std::uint8_t* out = turned.pixels.data() + size_t(y) * side;
        const int dy = y - cy;
        int fx = px + (dy - cx) * kUnit;
        int fy = py + (dy + cx) * kUnit;
        for (int x = 0; x < side; ++x, fx += kUnit, fy -= kUnit) {
            if (fx < 0 || fy < 0 || fx >= maxX || fy >= maxY) continue;
            const int ix = fx >> 8, iy = fy >> 8, ax = fx & 255, ay = fy & 255;
            const std::uint8_t* p = src + size_t(iy) * page.width + ix;
            const int top = p[0] * (256 - ax) + p[1] * ax;
            const int bottom = p[page.width] * (256 - ax) + p[page.width + 1] * ax;
            out[x] = static_cast<std::uint8_t>((top * (256 - ay) + bottom * ay + (1 << 15)) >> 16);
        }
    }
    return turned;
}
