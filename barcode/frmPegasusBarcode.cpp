#include "barcode/frmPegasusBarcode.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "barcode/BarcodeGuard.h"
#include "barcode/BarcodeTypes.h"
#include "barcode/PageLevels.h"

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

ZXing::Results ReadAt(const LevelImage& page, const ZXing::DecodeHints& hints) {
    return ZXing::ReadBarcodes(
        ZXing::ImageView(page.pixels.data(), page.width, page.height, ZXing::ImageFormat::Lum),
        hints);
}

// Each pixel the mean of a 2 x 2 square; the fixed cut makes it two-level
// again.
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

}  // namespace

std::string frmPegasusBarcode::GetBarcodeValue(DibHandle handle) {
    return quire::BarcodeGuarded("frmPegasusBarcode.GetBarcodeValue", std::string(), [&] {
        const DibRecord* record = DibGet(handle);
        if (!record) throw CheckFailed();
        const LevelImage page = BlackAndWhite(*record);

        // Pages come in any orientation and the barcode may sit anywhere, so
        // every row band and all four turns are searched. The page is
        // already two-level: a fixed cut keeps it as it is.
        const auto hints = ZXing::DecodeHints()
                               .setFormats(FormatsFor(barcodeType_))
                               .setTryHarder(true)
                               .setTryRotate(true)
                               .setTryDownscale(false)
                               .setBinarizer(ZXing::Binarizer::FixedThreshold)
                               .setMaxNumberOfSymbols(1);
        ZXing::Results results = ReadAt(page, hints);
        // Large symbols on fine scans read better at half the resolution.
        // The half-size copy is a second, separate read rather than the
        // library's own downscaling: its 1.4 release compares results
        // across scales and can fail an assertion there and abort.
        if (results.empty() && std::min(page.width, page.height) >= kHalfSizeFrom) {
            results = ReadAt(HalfSize(page), hints);
        }
        if (results.empty()) return std::string();
        return TrimmedWithoutPluses(results.front().text());
    });
}
