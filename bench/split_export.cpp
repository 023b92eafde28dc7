// Splitting a 500-page document at its barcode pages, and exporting a
// 500-page Group 4 document to one PDF side by side with tiff2pdf on the
// same file.
//
//   build/bench/bench_split_export --benchmark_min_time=1x

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "barcode/LibraryFolder.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 500;
constexpr int kBarcodeEvery = 10;

// A4 at 300 dpi with lines of "text", Group 4: about 35 KB a page, what a
// scanner gives for a typed page.
void WriteG4Document(const fs::path& path, int pages) {
    constexpr int kWidth = 2480, kHeight = 3508;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tif) throw std::runtime_error("cannot write " + path.string());
    std::vector<unsigned char> row(kWidth / 8);
    for (int p = 0; p < pages; ++p) {
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        for (int y = 0; y < kHeight; ++y) {
            std::fill(row.begin(), row.end(), 0);
            const int line = y / 50;
            if (y > 200 && y < kHeight - 200 && y % 50 < 30) {
                // Strokes every few bytes, shifting from line to line.
                for (std::size_t x = 25; x + 25 < row.size(); ++x) {
                    if ((x + static_cast<std::size_t>(line + p)) % 5 == 0) row[x] = 0x3c;
                }
            }
            TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0);
        }
        TIFFWriteDirectory(t);
    }
}

struct Fixture {
    fs::path folder;
    fs::path batch;
    fs::path source;
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "quire-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        batch = folder / "Batchs" / "B";
        fs::create_directories(batch);
        quire::SetLibraryFolder(folder);
        source = folder / "source.tif";
        WriteG4Document(source, kPages);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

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
    quire::SetDocumentRoot(f.batch.string());
    DocumentHelper helper;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(f.batch)) fs::remove(e.path());
        auto doc = AnalysedDocument();
        state.ResumeTiming();
        auto plan = helper.SplitDocumentForBarcodePage(doc, false, true);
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

BENCHMARK(BM_SplitAtBarcodePages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportPdf_SaveAsPDF)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportPdf_tiff2pdf)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
