// Pages per second of the two barcode engines on 300-dpi A4 pages: one
// Code 128 or QR symbol in a corner, or none, on grey, bitonal and colour
// scans. Engine 0 must stay under 150 ms a page (items_per_second above 6.7).
//
//   build/bench/bench_barcode_pages

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "barcode/Barcode.h"
#include "tests/barcode/BarcodePages.h"

namespace {

using namespace barcodepages;

constexpr int kDpi = 300;

// Builds one benchmark page: a blank A4 page at 300 dpi, with a symbol of the given format holding
// "BENCH-0001" at its top right when asked; matrix formats pass 0.5 to MakeSymbol where linear
// ones pass 0.33. The page is then converted to a record of the given depth.
DibRecord Page(ZXing::BarcodeFormat format, bool withBarcode, Depth depth) {
    PixPtr page = MakeA4Page(kDpi);
    if (withBarcode) {
        const bool matrix = IsMatrix(format);
        PlaceTopRight(page.get(), MakeSymbol(format, "BENCH-0001", kDpi, matrix ? 0.5 : 0.33).get(),
                      kDpi);
    }
    return ToRecord(page.get(), depth);
}

void ReadPages(benchmark::State& state, enmBarcodeEngine engine, ZXing::BarcodeFormat format,
               bool withBarcode, Depth depth) {
    // The page is made and registered once, before the timed loop, so each iteration times only
    // the service's read; the handle is freed after the loop.
    const DibHandle handle = DibCreate(Page(format, withBarcode, depth));
    Barcode service;
    const std::string expected = withBarcode ? "BENCH-0001" : "";
    for (auto _ : state) {
        const std::string text = service.GetBarcodeResultForhDIB(handle, engine);
        // A page without barcode expects empty text, so any text read on it also stops the run
        // with an error instead of giving a speed.
        if (text != expected) {
            state.SkipWithError("the engine read the wrong text");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
    // One page per iteration, so items_per_second reads as pages per second.
    state.SetItemsProcessed(state.iterations());
    DibFree(handle);
}

constexpr auto kZXing = enmBarcodeEngine::Ssxbc40;
constexpr auto kZBar = enmBarcodeEngine::EymBarcodeReader24;
using ZXing::BarcodeFormat;

BENCHMARK_CAPTURE(ReadPages, ZXing_Grey_Code128, kZXing, BarcodeFormat::Code128, true, Depth::Grey);
BENCHMARK_CAPTURE(ReadPages, ZXing_Grey_QRCode, kZXing, BarcodeFormat::QRCode, true, Depth::Grey);
BENCHMARK_CAPTURE(ReadPages, ZXing_Grey_None, kZXing, BarcodeFormat::Code128, false, Depth::Grey);
BENCHMARK_CAPTURE(ReadPages, ZXing_Bitonal_Code128, kZXing, BarcodeFormat::Code128, true,
                  Depth::Bitonal);
BENCHMARK_CAPTURE(ReadPages, ZXing_Bitonal_None, kZXing, BarcodeFormat::Code128, false,
                  Depth::Bitonal);
BENCHMARK_CAPTURE(ReadPages, ZXing_Colour_Code128, kZXing, BarcodeFormat::Code128, true,
                  Depth::Colour);
BENCHMARK_CAPTURE(ReadPages, ZXing_Colour_None, kZXing, BarcodeFormat::Code128, false,
                  Depth::Colour);
// The None cases still pass Code128, which names no symbol on the page since none is placed.
BENCHMARK_CAPTURE(ReadPages, ZBar_Grey_Code128, kZBar, BarcodeFormat::Code128, true, Depth::Grey);
BENCHMARK_CAPTURE(ReadPages, ZBar_Grey_QRCode, kZBar, BarcodeFormat::QRCode, true, Depth::Grey);
BENCHMARK_CAPTURE(ReadPages, ZBar_Grey_None, kZBar, BarcodeFormat::Code128, false, Depth::Grey);
BENCHMARK_CAPTURE(ReadPages, ZBar_Bitonal_None, kZBar, BarcodeFormat::Code128, false,
                  Depth::Bitonal);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
