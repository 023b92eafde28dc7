// Splitting a 500-page document at its barcode pages, and exporting a
// 500-page Group 4 document to one PDF side by side with tiff2pdf on the
// same file.
//
//   build/bench/bench_split_export --benchmark_min_time=0.01

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "G4Document.h"
#include "barcode/LibraryFolder.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 500;
// Pages with i % 10 == 1 get a barcode: 1, 11, 21 … 491, which is 50 split points in 500 pages.
constexpr int kBarcodeEvery = 10;

struct Fixture {
    fs::path folder;
    fs::path batch;
    fs::path source;
    Fixture() {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
        std::string pattern = (fs::temp_directory_path() / "quire-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        batch = folder / "Batchs" / "B";
        fs::create_directories(batch);
        quire::SetLibraryFolder(folder);
        source = folder / "source.tif";
        benchdoc::WriteG4Document(source, kPages);
    }
    // The fixture is a function-local static, so this destructor runs at program exit and removes
    // the whole scratch tree.
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// The fixture is built on first use, so the 500-page source is written once and shared by all
// three benchmarks.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The document as page analysis leaves it: a barcode on every tenth page.
DocumentPtr AnalysedDocument() {
    auto doc = std::make_shared<Document>();
    doc->DocumentID = "S";
    for (int i = 1; i <= kPages; ++i) {
        auto page = std::make_shared<Page>();
        page->PageNo = std::to_string(i);
        if (i % kBarcodeEvery == 1) page->BarcodeValue = "CODE" + std::to_string(i);
        doc->AddPage(page);
    }
    return doc;
}

void BM_SplitAtBarcodePages(benchmark::State& state) {
    Fixture& f = Shared();
    // Split documents are created under the document root, so pointing it at the batch folder
    // keeps them inside the scratch tree.
    quire::SetDocumentRoot(f.batch.string());
    DocumentHelper helper;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration removes the previous iteration's output and builds a fresh document
        // before timing resumes, so every split starts from an empty batch.
        for (const auto& e : fs::directory_iterator(f.batch)) fs::remove(e.path());
        auto doc = AnalysedDocument();
        state.ResumeTiming();
        auto plan = helper.SplitDocumentForBarcodePage(doc, false, true);
        // A null plan or a failed file creation stops this benchmark with an error instead of
        // timing a partial run.
        if (!plan || !helper.CreateSplittedDocuments(f.source.string(), plan)) {
            state.SkipWithError("split failed");
            return;
        }
    }
    state.counters["pages"] = kPages;
}

void BM_ExportPdf_SaveAsPDF(benchmark::State& state) {
    Fixture& f = Shared();
    DocumentHelper helper;
    const fs::path pdf = f.folder / "ours.pdf";
    for (auto _ : state) {
        // Every iteration overwrites the same PDF, and the bytes counter reports the size of the
        // last one.
        if (!helper.SaveAsPDF(f.source.string(), 0, 0, pdf.string())) {
            state.SkipWithError("SaveAsPDF failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(pdf));
}

void BM_ExportPdf_tiff2pdf(benchmark::State& state) {
    Fixture& f = Shared();
    const fs::path pdf = f.folder / "tiff2pdf.pdf";
    // Both paths are single-quoted for the shell, and tiff2pdf's warnings are discarded; only its
    // exit status is checked.
    const std::string command =
        "tiff2pdf -o '" + pdf.string() + "' '" + f.source.string() + "' 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tiff2pdf failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(pdf));
}

}  // namespace

// Fixed small iteration counts are used because each iteration handles all 500 pages.
BENCHMARK(BM_SplitAtBarcodePages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportPdf_SaveAsPDF)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportPdf_tiff2pdf)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
