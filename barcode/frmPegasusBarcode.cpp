#include "barcode/frmPegasusBarcode.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "barcode/BarcodeGuard.h"
#include "barcode/BarcodeTypes.h"
#include "barcode/PageLevels.h"
#include "barcode/SquareMarks.h"

namespace {

// A failed check rather than an error: logged with an empty description.
struct CheckFailed : std::runtime_error {
    CheckFailed() : std::runtime_error("") {}
};

ZXing::BarcodeFormats FormatsFor(int barcodeType) {
    using ZXing::BarcodeFormat;
    using ZXing::BarcodeFormats;
    static const std::pair<Symbology, BarcodeFormat> kFormats[] = {
        {Symbology::Code128, BarcodeFormat::Code128},
        {Symbology::Code39, BarcodeFormat::Code39},
        {Symbology::Code93, BarcodeFormat::Code93},
        {Symbology::EAN13, BarcodeFormat::EAN13},
        {Symbology::EAN8, BarcodeFormat::EAN8},
        {Symbology::UPCA, BarcodeFormat::UPCA},
        {Symbology::UPCE, BarcodeFormat::UPCE},
        {Symbology::ITF, BarcodeFormat::ITF},
        {Symbology::Codabar, BarcodeFormat::Codabar},
        {Symbology::QRCode, BarcodeFormat::QRCode},
        {Symbology::DataMatrix, BarcodeFormat::DataMatrix},
        {Symbology::PDF417, BarcodeFormat::PDF417},
    };
    const Symbologies wanted = SymbologiesForType(barcodeType);
    // Debian's ZXing 1.4 keeps its assertions, and merging GS1 DataBar
    // results can fail one and abort the whole program: "every format"
    // leaves DataBar out.
    if (wanted == kEverySymbology) {
        BarcodeFormats every;
        for (auto format :
             {BarcodeFormat::Aztec, BarcodeFormat::Codabar, BarcodeFormat::Code39,
              BarcodeFormat::Code93, BarcodeFormat::Code128, BarcodeFormat::DataMatrix,
              BarcodeFormat::EAN8, BarcodeFormat::EAN13, BarcodeFormat::ITF,
              BarcodeFormat::MaxiCode, BarcodeFormat::PDF417, BarcodeFormat::QRCode,
              BarcodeFormat::UPCA, BarcodeFormat::UPCE, BarcodeFormat::MicroQRCode}) {
            every |= format;
        }
        return every;
    }
    ZXing::BarcodeFormats formats;
    for (const auto& [symbology, format] : kFormats) {
        if (Has(wanted, symbology)) formats |= format;
    }
    return formats;
}

// Blanks are trimmed first and the "+" signs removed afterwards, as the
// result has always been formed.
std::string TrimmedWithoutPluses(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::string result = text.substr(first, text.find_last_not_of(' ') - first + 1);
    result.erase(std::remove(result.begin(), result.end(), '+'), result.end());
    return result;
}

constexpr int kHalfSizeFrom = 1000;
// Pages this fine (300 dpi A4 and up) are turned at half size, where bars of
// a third of a millimetre are still two pixels wide.
constexpr int kTurnHalfSizeFrom = 2000;
// Photographed labels are often small pictures whose modules are two or
// three pixels wide: ZXing's detectors find those better at twice the size.
constexpr int kDoubleSizeBelow = 800;
// A second, lower spread for faint print on grey pages (bars only 16 to 24
// levels darker than the paper).
constexpr int kFaintContrast = 6;

const ZXing::BarcodeFormats kLinearFormats =
    ZXing::BarcodeFormat::Codabar | ZXing::BarcodeFormat::Code39 | ZXing::BarcodeFormat::Code93 |
    ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::EAN13 |
    ZXing::BarcodeFormat::ITF | ZXing::BarcodeFormat::UPCA | ZXing::BarcodeFormat::UPCE;

ZXing::ImageView ViewOf(const LevelImage& page) {
    return ZXing::ImageView(page.pixels.data(), page.width, page.height, ZXing::ImageFormat::Lum);
}

// Pages come in any orientation and the barcode may sit anywhere, so every
// row band and all four turns are searched.
ZXing::DecodeHints Hints(ZXing::BarcodeFormats formats, ZXing::Binarizer binarizer) {
    return ZXing::DecodeHints()
        .setFormats(formats)
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(false)
        .setBinarizer(binarizer)
        .setMaxNumberOfSymbols(1);
}

ZXing::Results Read(const ZXing::ImageView& view, ZXing::BarcodeFormats formats,
                    ZXing::Binarizer binarizer = ZXing::Binarizer::FixedThreshold) {
    return ZXing::ReadBarcodes(view, Hints(formats, binarizer));
}

// ZXing looks for a Data Matrix along the middle row and column of the
// picture only. Elsewhere on a page, each square patch of ink that could be
// one is read from a window centred on it.
constexpr int kMarkMinMm = 4;
constexpr int kMarkMaxMm = 40;
constexpr int kMarksTried = 8;

ZXing::Results ReadDataMatrixAnywhere(const LevelImage& page, int dpi) {
    const ZXing::ImageView view = ViewOf(page);
    const int minSide = kMarkMinMm * dpi * 10 / 254, maxSide = kMarkMaxMm * dpi * 10 / 254;
    for (const MarkArea& mark : SquareMarks(page, minSide, maxSide, kMarksTried)) {
        // Twice the patch's size leaves a quiet zone and module rows
        // outside the patch's own bounds.
        const int w = std::min(page.width, 2 * mark.width);
        const int h = std::min(page.height, 2 * mark.height);
        const int left = std::clamp(mark.left + mark.width / 2 - w / 2, 0, page.width - w);
        const int top = std::clamp(mark.top + mark.height / 2 - h / 2, 0, page.height - h);
        auto results = Read(view.cropped(left, top, w, h), ZXing::BarcodeFormat::DataMatrix);
        if (!results.empty()) return results;
    }
    return {};
}

// The reading of one page, from the cheapest way to the dearest; each
// further way runs only when those before it found nothing. Pages without
// any barcode are the common case and pass through every way, so the ways
// for rarer cases work on smaller or cropped pictures.
ZXing::Results ReadPage(const DibRecord& record, ZXing::BarcodeFormats formats) {
    auto wants = [&](ZXing::BarcodeFormats some) { return !(formats & some).empty(); };

    // The page at black and white: a bitonal page as it is, a grey one
    // reduced around each pixel. It is two-level already, so a fixed cut
    // keeps it as it is.
    const LevelImage page = BlackAndWhite(record);
    ZXing::Results results = Read(ViewOf(page), formats);
    if (!results.empty()) return results;
    // Large symbols on fine scans read better at half the resolution. The
    // half-size copy is a second, separate read rather than the library's
    // own downscaling: its 1.4 release compares results across scales and
    // can fail an assertion there and abort.
    const bool large = std::min(page.width, page.height) >= kHalfSizeFrom;
    std::optional<LevelImage> half;
    if (large) {
        half = HalfSize(page);
        results = Read(ViewOf(*half), formats);
        if (!results.empty()) return results;
    }

    if (record.bitsPerPixel > 1) {
        // The reduction can lose what the grey picture still holds: blurred
        // or unevenly lit labels go to ZXing's own thresholds, faint bars
        // to a second reduction that keeps smaller differences.
        const LevelImage grey = GreyLevels(record);
        results = Read(ViewOf(grey), formats, ZXing::Binarizer::LocalAverage);
        if (!results.empty()) return results;
        results = Read(ViewOf(BlackAndWhite(record, kFaintContrast)), formats);
        if (!results.empty()) return results;
        if (std::max(grey.width, grey.height) < kDoubleSizeBelow) {
            // Small pictures cost little to read: both of ZXing's
            // thresholds get a try at twice the size.
            const LevelImage twice = DoubleSize(grey);
            for (auto binarizer :
                 {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
                results = Read(ViewOf(twice), formats, binarizer);
                if (!results.empty()) return results;
            }
        }
    }

    if (wants(ZXing::BarcodeFormat::DataMatrix)) {
        results = ReadDataMatrixAnywhere(page, record.xResolution > 0 ? record.xResolution : 300);
        if (!results.empty()) return results;
    }
    // A linear code turned by about 45 degrees crosses no row or column
    // from end to end; turned by 45 degrees it lies along one. Both
    // diagonals are covered, as the read tries the quarter turns too.
    if (wants(kLinearFormats)) {
        const bool fine = std::min(page.width, page.height) >= kTurnHalfSizeFrom;
        results = Read(ViewOf(Turned45(fine ? *half : page)), formats & kLinearFormats,
                       ZXing::Binarizer::LocalAverage);
    }
    return results;
}

}  // namespace

std::string frmPegasusBarcode::GetBarcodeValue(DibHandle handle) {
    return quire::BarcodeGuarded("frmPegasusBarcode.GetBarcodeValue", std::string(), [&] {
        const DibRecord* record = DibGet(handle);
        if (!record) throw CheckFailed();
        const ZXing::Results results = ReadPage(*record, FormatsFor(barcodeType_));
        if (results.empty()) return std::string();
        return TrimmedWithoutPluses(results.front().text());
    });
}
