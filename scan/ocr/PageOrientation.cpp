#include "scan/ocr/PageOrientation.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "barcode/PageLevels.h"
#include "barcode/PluginLibrary.h"
#include "scan/ocr/OrientPlugin.h"

namespace quire {
namespace {

constexpr int kDetectionDpi = 150;
// Pages whose resolution is unknown are taken to be 300-dpi scans once they
// are that large.
constexpr int kAssumedDpi = 300;
constexpr int kAssumedDpiMinSide = 2000;

std::string OrientationDataFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

OrientDetectFunction& Detector() {
    static auto* const detect = [] {
        // Tesseract's own threads would compete with the pages analysed in
        // parallel: one page per core is faster. Set once, before the
        // library is loaded and before any other thread reads it.
        setenv("OMP_THREAD_LIMIT", "1", 0);
        return reinterpret_cast<OrientDetectFunction*>(PluginEntry(kOrientLibrary, kOrientDetect));
    }();
    return *detect;
}

// The page as grey levels reduced by a whole factor, each pixel the mean of
// its square: the mean keeps thin strokes of bitonal pages visible.
struct Reduced {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    int dpi = 0;
};

Reduced Reduce(const DibRecord& page) {
    CheckDibRecord(page);
    int dpi = std::max(page.xResolution, page.yResolution);
    if (dpi <= 0) dpi = std::max(page.width, page.height) >= kAssumedDpiMinSide ? kAssumedDpi : 0;
    const int factor = std::max(1, dpi / kDetectionDpi);
    Reduced r;
    r.width = page.width / factor;
    r.height = page.height / factor;
    r.dpi = dpi > 0 ? dpi / factor : kDetectionDpi;
    r.pixels.resize(static_cast<std::size_t>(r.width) * r.height);
    const int bytes = page.bitsPerPixel / 8;
    std::vector<int> sums(r.width);
    for (int ry = 0; ry < r.height; ++ry) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = ry * factor; y < (ry + 1) * factor; ++y) {
            const std::uint8_t* row =
                page.pixels.data() + static_cast<std::size_t>(y) * page.bytesPerLine;
            for (int x = 0; x < r.width * factor; ++x) {
                int level;
                if (page.bitsPerPixel == 1) {
                    level = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
                } else if (bytes == 1) {
                    level = row[x];
                } else {
                    const std::uint8_t* p = row + x * bytes;
                    level = (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
                }
                sums[x / factor] += level;
            }
        }
        std::uint8_t* out = r.pixels.data() + static_cast<std::size_t>(ry) * r.width;
        for (int x = 0; x < r.width; ++x)
            out[x] = static_cast<std::uint8_t>(sums[x] / (factor * factor));
    }
    return r;
}

}  // namespace

PageOrientation DetectPageOrientation(const DibRecord& page) {
    const Reduced reduced = Reduce(page);
    PageOrientation result;
    if (reduced.width < 16 || reduced.height < 16) return result;
    const OrientPicture picture{reduced.pixels.data(), reduced.width, reduced.height, reduced.width,
                                reduced.dpi};
    OrientAnswer answer;
    std::string error;
    if (!Detector()(picture, OrientationDataFolder().c_str(), answer, error)) {
        throw std::runtime_error(error);
    }
    result.turn = answer.turn;
    result.confidence = answer.confidence;
    result.script = answer.script;
    return result;
}

int UprightTurn(const PageOrientation& orientation) {
    return orientation.confidence >= kUprightMinConfidence ? orientation.turn : 0;
}

int UprightQuarterTurns(DibHandle page) {
    const DibRecord* record = DibGet(page);
    if (!record) throw std::invalid_argument("no page to turn upright");
    return UprightTurn(DetectPageOrientation(*record)) / 90;
}

}  // namespace quire
