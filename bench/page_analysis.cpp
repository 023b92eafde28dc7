// Blank-page and barcode analysis of a 200-page document (A4, 300 dpi,
// Group 4, every tenth page blank), page by page on one thread and spread
// over worker threads. Arguments: workers (0 = as many as the machine
// offers), barcode analysis on or off, patch-code analysis on or off.
//
//   build/bench/bench_page_analysis --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "G4Document.h"
#include "barcode/LibraryFolder.h"
#include "scan/docops/DocumentAnalysis.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 200;

struct Files {
    benchdoc::ScratchFolder scratch;
    fs::path document = scratch.path / "D0101120000001.tif";
    Files() {
        quire::SetLibraryFolder(scratch.path);
        benchdoc::WriteG4Document(document, kPages, 10);
    }
};

Files& Shared() {
    static Files files;
    return files;
}

void BM_AnalysePages(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const bool barcode = state.range(1) != 0;
    const bool patch = state.range(2) != 0;
    const fs::path& file = Shared().document;
    int blank = 0;
    for (auto _ : state) {
        const auto pages = quire::AnalysePages(file, kPages, true, barcode, workers, patch);
        blank = 0;
        for (const auto& page : pages) blank += page->IsBlankPage ? 1 : 0;
    }
    state.counters["blank_pages"] = blank;
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(kPages) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cores"] = std::thread::hardware_concurrency();
}

}  // namespace

BENCHMARK(BM_AnalysePages)
    ->ArgNames({"workers", "barcode", "patch"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
