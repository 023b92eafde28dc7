// How fast the viewer shows documents, offscreen: opening a 10-page and a
// 1000-page Group 4 document (LoadImage until the first page is painted),
// showing a page that is not cached against decoding it alone, NextPage
// after the next page was decoded ahead, and a colour JPEG. Each figure is
// the median of several runs in this process; the last line is one JSON
// object with the figures and their ratios.

#include <tiffio.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "G4Document.h"
#include "scan/imaging/PixPtr.h"
#include "scan/imaging/ScreenImage.h"
#include "scan/store/Document.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/DocumentRoot.h"
#include "scan/viewing/ImagePane.h"
#include "scan/viewing/ImageView.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 15;

using benchdoc::Median;
using benchdoc::TimeMs;

// A document of `pages` pages made from the four pages of `model` by
// copying their compressed strips, so a 1000-page file takes seconds.
void WriteCopies(const fs::path& model, const fs::path& target, int pages) {
    std::unique_ptr<TIFF, void (*)(TIFF*)> in(TIFFOpen(model.c_str(), "r"), TIFFClose);
    std::vector<std::vector<unsigned char>> strips;
    do {
        std::vector<unsigned char> strip(TIFFRawStripSize(in.get(), 0));
        TIFFReadRawStrip(in.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size()));
        strips.push_back(std::move(strip));
    } while (TIFFReadDirectory(in.get()));
    std::unique_ptr<TIFF, void (*)(TIFF*)> out(TIFFOpen(target.c_str(), "w"), TIFFClose);
    for (int p = 0; p < pages; ++p) {
        TIFF* t = out.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2480);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 3508);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3508);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        auto& strip = strips[static_cast<std::size_t>(p) % strips.size()];
        TIFFWriteRawStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
        TIFFWriteDirectory(t);
    }
}

// The index the batch keeps beside each document.
void WriteIndex(const std::string& id, int pages) {
    auto document = std::make_shared<Document>();
    document->DocumentID = id;
    for (int p = 1; p <= pages; ++p) {
        auto page = std::make_shared<Page>();
        page->PageNo = std::to_string(p);
        document->AddPage(page);
    }
    quire::SaveDocumentToTifDB(document);
}

void WriteColourPage(const fs::path& path) {
    quire::imaging::PixPtr pix(pixCreate(2480, 3508, 32));
    for (int y = 0; y < 3508; ++y) {
        l_uint32* line =
            pixGetData(pix.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(pix.get());
        for (int x = 0; x < 2480; ++x) {
            const int ink = (y / 40 + x / 60) % 7 == 0 ? 60 : 235;
            line[x] = (static_cast<l_uint32>(ink) << 24) |
                      (static_cast<l_uint32>((x * 255) / 2480) << 16) |
                      (static_cast<l_uint32>(200) << 8);
        }
    }
    pixSetResolution(pix.get(), 300, 300);
    pixWriteJpeg(path.c_str(), pix.get(), 85, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchdoc::ScratchFolder folder;
    quire::SetDocumentRoot(folder.path.string());

    const fs::path model = folder.path / "model.tif";
    benchdoc::WriteG4Document(model, 4);
    const fs::path doc10 = folder.path / "D10.tif";
    const fs::path doc1000 = folder.path / "D1000.tif";
    WriteCopies(model, doc10, 10);
    WriteCopies(model, doc1000, 1000);
    WriteIndex("D10", 10);
    WriteIndex("D1000", 1000);
    const fs::path colour = folder.path / "colour.jpg";
    WriteColourPage(colour);

    ImageView view;
    view.resize(1280, 960);
    view.show();
    QApplication::processEvents();
    ImagePane* pane = view.Pane(0);
    const auto paint = [&] { pane->viewport()->repaint(); };
    // Decoding ahead starts from the event loop once a page is shown, as
    // between two key presses of an operator.
    const auto idle = [&] {
        QApplication::processEvents();
        view.Cache().WaitIdle();
    };
    const auto cold = [&] {
        idle();
        view.Cache().Clear();
    };

    const auto open = [&](const fs::path& doc) {
        cold();
        return TimeMs([&] {
            view.LoadImage(doc.string());
            paint();
        });
    };
    // A first round warms the widgets up; then the two documents take
    // turns, so a busy machine weighs on both alike.
    open(doc10);
    open(doc1000);
    std::vector<double> opens10, opens1000;
    for (int i = 0; i < kRuns; ++i) {
        opens10.push_back(open(doc10));
        opens1000.push_back(open(doc1000));
    }
    const double open10 = Median(opens10);
    const double open1000 = Median(opens1000);

    // Pages in the middle of the long document, each shown uncached and
    // decoded alone.
    std::vector<double> decode, show, next;
    view.LoadImage(doc1000.string());
    for (int i = 0; i < kRuns; ++i) {
        const int page = 400 + 37 * i;
        decode.push_back(
            TimeMs([&] { quire::imaging::DecodePageForScreen(doc1000.string(), page); }));
        cold();
        show.push_back(TimeMs([&] {
            view.SelectPage(page);
            paint();
        }));
        idle();
        next.push_back(TimeMs([&] {
            view.NextPage();
            paint();
        }));
    }
    const double decodeMs = Median(decode);
    const double showMs = Median(show);
    const double nextMs = Median(next);

    std::vector<double> colourShow, colourDecode;
    for (int i = 0; i < kRuns; ++i) {
        colourDecode.push_back(
            TimeMs([&] { quire::imaging::DecodePageForScreen(colour.string(), 1); }));
        cold();
        // A colour page this big is decoded and scaled on a worker: shown
        // is when the pane has it.
        colourShow.push_back(TimeMs([&] {
            view.LoadImage(colour.string());
            while (pane->Pending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            paint();
        }));
    }
    const double colourMs = Median(colourShow);
    view.Cache().WaitIdle();

    std::printf("open 10 pages      %8.2f ms\n", open10);
    std::printf("open 1000 pages    %8.2f ms\n", open1000);
    std::printf("decode G4 page     %8.2f ms\n", decodeMs);
    std::printf("show G4 page       %8.2f ms (not cached)\n", showMs);
    std::printf("next after prefetch%8.2f ms\n", nextMs);
    std::printf("decode colour JPEG %8.2f ms\n", Median(colourDecode));
    std::printf("show colour JPEG   %8.2f ms (LoadImage, not cached)\n", colourMs);
    std::printf(
        "{\"open_10_ms\": %.2f, \"open_1000_ms\": %.2f, \"open_1000_over_open_10\": %.3f, "
        "\"g4_decode_ms\": %.2f, \"g4_show_ms\": %.2f, \"show_over_decode\": %.3f, "
        "\"prefetched_next_ms\": %.2f, \"prefetched_next_over_decode\": %.3f, "
        "\"colour_decode_ms\": %.2f, \"colour_show_ms\": %.2f, \"runs\": %d}\n",
        open10, open1000, open1000 / open10, decodeMs, showMs, showMs / decodeMs, nextMs,
        nextMs / decodeMs, Median(colourDecode), colourMs, kRuns);
    quire::SetDocumentRoot("");
    return 0;
}
