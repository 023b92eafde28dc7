#include "barcode/frmPegasusBarcode.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "barcode/BarcodeGuard.h"
#include "barcode/BarcodeTypes.h"
#include "barcode/PageLevels.h"
#include "barcode/PluginLibrary.h"
#include "barcode/SquareMarks.h"
#include "barcode/ZXingReadPlugin.h"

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

using Text = std::optional<std::string>;

quire::ZXingPicture ViewOf(const LevelImage& page) {
    return {page.pixels.data(), page.width, page.height, page.width};
}

quire::ZXingPicture Cropped(const quire::ZXingPicture& picture, int left, int top, int width,
                            int height) {
    return {picture.pixels + static_cast<std::ptrdiff_t>(top) * picture.rowStride + left, width,
            height, picture.rowStride};
}

int FormatBits(ZXing::BarcodeFormats formats) {
    int bits = 0;
    if (!formats.empty()) {
        for (const ZXing::BarcodeFormat format : formats) bits |= static_cast<int>(format);
    }
    return bits;
}

// The text of the first symbol ZXing reads on the picture.
Text Read(const quire::ZXingPicture& picture, ZXing::BarcodeFormats formats,
          ZXing::Binarizer binarizer = ZXing::Binarizer::FixedThreshold) {
    std::string text;
    if (!frmPegasusBarcode::Engine()(picture, FormatBits(formats), static_cast<int>(binarizer),
                                     text)) {
        return std::nullopt;
    }
    return text;
}

// ZXing looks for a Data Matrix along the middle row and column of the
// picture only. Elsewhere on a page, each square patch of ink that could be
// one is read from a window centred on it.
constexpr int kMarkMinMm = 4;
constexpr int kMarkMaxMm = 40;
constexpr int kMarksTried = 8;

Text ReadDataMatrixAnywhere(const LevelImage& page, int dpi) {
    const quire::ZXingPicture view = ViewOf(page);
    const int minSide = kMarkMinMm * dpi * 10 / 254, maxSide = kMarkMaxMm * dpi * 10 / 254;
    for (const MarkArea& mark : SquareMarks(page, minSide, maxSide, kMarksTried)) {
        // Twice the patch's size leaves a quiet zone and module rows
        // outside the patch's own bounds.
        const int w = std::min(page.width, 2 * mark.width);
        const int h = std::min(page.height, 2 * mark.height);
        const int left = std::clamp(mark.left + mark.width / 2 - w / 2, 0, page.width - w);
        const int top = std::clamp(mark.top + mark.height / 2 - h / 2, 0, page.height - h);
        auto results = Read(Cropped(view, left, top, w, h), ZXing::BarcodeFormat::DataMatrix);
        if (results) return results;
    }
    return std::nullopt;
}

// The reading of one page, from the cheapest way to the dearest; each
// further way runs only when those before it found nothing. Pages without
// any barcode are the common case and pass through every way, so the ways
// for rarer cases work on smaller or cropped pictures.
Text ReadPage(const DibRecord& record, ZXing::BarcodeFormats formats) {
    auto wants = [&](ZXing::BarcodeFormats some) { return !(formats & some).empty(); };

    // The page at black and white: a bitonal page as it is, a grey one
    // reduced around each pixel. It is two-level already, so a fixed cut
    // keeps it as it is.
    const LevelImage page = BlackAndWhite(record);
    Text results = Read(ViewOf(page), formats);
    if (results) return results;
    // Large symbols on fine scans read better at half the resolution. The
    // half-size copy is a second, separate read rather than the library's
    // own downscaling: its 1.4 release compares results across scales and
    // can fail an assertion there and abort.
    const bool large = std::min(page.width, page.height) >= kHalfSizeFrom;
    std::optional<LevelImage> half;
    if (large) {
        half = HalfSize(page);
        results = Read(ViewOf(*half), formats);
        if (results) return results;
    }

    if (record.bitsPerPixel > 1) {
        // The reduction can lose what the grey picture still holds: blurred
        // or unevenly lit labels go to ZXing's own thresholds, faint bars
        // to a second reduction that keeps smaller differences.
        const LevelImage grey = GreyLevels(record);
        results = Read(ViewOf(grey), formats, ZXing::Binarizer::LocalAverage);
        if (results) return results;
        results = Read(ViewOf(BlackAndWhite(record, kFaintContrast)), formats);
        if (results) return results;
        if (std::max(grey.width, grey.height) < kDoubleSizeBelow) {
            // Small pictures cost little to read: both of ZXing's
            // thresholds get a try at twice the size.
            const LevelImage twice = DoubleSize(grey);
            for (auto binarizer :
                 {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
                results = Read(ViewOf(twice), formats, binarizer);
                if (results) return results;
            }
        }
    }

    if (wants(ZXing::BarcodeFormat::DataMatrix)) {
        results = ReadDataMatrixAnywhere(page, record.xResolution > 0 ? record.xResolution : 300);
        if (results) return results;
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
        const Text text = ReadPage(*record, FormatsFor(barcodeType_));
        return text ? TrimmedWithoutPluses(*text) : std::string();
    });
}

quire::ZXingReadFunction& frmPegasusBarcode::Engine() {
    static auto* const read = reinterpret_cast<quire::ZXingReadFunction*>(
        quire::PluginEntry(quire::kZXingLibrary, quire::kZXingRead));
    return *read;
}
