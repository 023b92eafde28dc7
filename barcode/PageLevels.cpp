#include "barcode/PageLevels.h"

#include <algorithm>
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
constexpr int kMinContrast = 24;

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
            case 1:
                for (int x = 0; x < r.width; ++x) {
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? kBlack : kWhite;
                }
                break;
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

LevelImage BlackAndWhite(const DibRecord& record) {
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
            if (hi - lo <= kMinContrast) {
                average = lo - kMinContrast;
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
