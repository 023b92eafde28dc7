// Skew detection and the whole deskew of 300-dpi Group 4 pages: the real
// two-column brochure of tests/data/scans, turned by 0, 6 and 12 degrees.
// DetectSkew measures the decoded page; Deskew loads the page from its TIFF,
// straightens it and keeps it in memory, as a scan correction does.
//
//   build/bench/bench_skew_detect

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "G4Document.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PixPtr.h"
#include "scan/imaging/SkewDetect.h"

namespace fs = std::filesystem;
using quire::imaging::PixPtr;

namespace {

struct Page {
    fs::path file;
    PixPtr pix;
};

const Page& TurnedPage(int degrees) {
    static benchdoc::ScratchFolder scratch;
    static std::map<int, Page> pages;
    auto it = pages.find(degrees);
    if (it != pages.end()) return it->second;
    PixPtr straight(pixRead(QUIRE_TEST_DATA_DIR "/scans/linn.png"));
    if (!straight) throw std::runtime_error("cannot read the brochure");
    pixSetResolution(straight.get(), 300, 300);
    PixPtr turned(pixRotate(straight.get(), static_cast<float>(degrees * M_PI / 180.0),
                            L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
    Page page{scratch.path / ("turned" + std::to_string(degrees) + ".tif"), nullptr};
    pixWriteTiff(page.file.c_str(), turned.get(), IFF_TIFF_G4, "w");
    page.pix.reset(pixReadTiff(page.file.c_str(), 0));
    return pages.emplace(degrees, std::move(page)).first->second;
}

void BM_DetectSkew(benchmark::State& state) {
    const Page& page = TurnedPage(static_cast<int>(state.range(0)));
    double angle = 0;
    for (auto _ : state) {
        angle = quire::imaging::DetectSkew(page.pix.get()).angle;
    }
    char found[32];
    std::snprintf(found, sizeof found, "found %.2f degrees", angle);
    state.SetLabel(found);
}

void BM_DeskewG4Page(benchmark::State& state) {
    const Page& page = TurnedPage(static_cast<int>(state.range(0)));
    ImageInstance image;
    for (auto _ : state) {
        if (!image.LoadPage(page.file.string(), 1) || !image.Deskew()) {
            state.SkipWithError("deskew failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_DetectSkew)->ArgName("turn")->Arg(0)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewG4Page)->ArgName("turn")->Arg(0)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
