// How the thumbnail strip keeps up, offscreen, on a 1000-page 300-dpi
// Group 4 document and a 100-page colour document of JPEG pages in a TIFF
// (2480 x 3508): the time from filling the strip until the thumbnails on
// screen are painted, the longest gap of the event loop (a 1 ms timer)
// while the strip is scrolled through screen by screen and every picture
// renders, the cache after that, and a JPEG page's thumbnail against
// decoding the page in full as the viewer does. Every page differs, so no
// picture is found by its data. The last line is one JSON object.

#include <tiffio.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "G4Document.h"
#include "scan/imaging/ScreenImage.h"
#include "scan/viewing/ThumbPicture.h"
#include "scan/viewing/ThumbRenderer.h"
#include "scan/viewing/ThumbStrip.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = benchdoc::kG4Width, kHeight = benchdoc::kG4Height;
using TiffPtr = std::unique_ptr<TIFF, void (*)(TIFF*)>;

using benchdoc::Median;
using benchdoc::TimeMs;

// Lines of "text" whose words depend on the page number, so that no two
// pages hold the same data.
void TextRow(int page, int y, std::vector<unsigned char>& row) {
    std::fill(row.begin(), row.end(), 0);
    const int line = y / 50;
    if (y <= 200 || y >= kHeight - 200 || y % 50 >= 30) return;
    unsigned seed = static_cast<unsigned>(page * 7919 + line * 104729);
    for (std::size_t x = 25; x + 25 < row.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t word = 2 + (seed >> 16) % 9;
        for (std::size_t i = 0; i < word && x + 25 < row.size(); ++i, ++x) row[x] = 0x7e;
        x += 1 + (seed >> 8) % 2;
    }
}

// Pages first..last of a Group 4 document, written by one thread.
void WriteG4Pages(const fs::path& path, int first, int last) {
    benchdoc::WriteG4Pages(path, first, last, TextRow);
}

// Colour pages in JPEG, YCbCr 2 x 2, strips of 64 rows, tables apart: as
// libtiff writes a scanned colour page.
void WriteJpegPages(const fs::path& path, int first, int last) {
    TiffPtr tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    std::vector<unsigned char> row(kWidth * 3);
    for (int p = first; p <= last; ++p) {
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 80);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        std::vector<unsigned char> text(kWidth / 8);
        for (int y = 0; y < kHeight; ++y) {
            TextRow(p, y, text);
            for (int x = 0; x < kWidth; ++x) {
                const bool ink = text[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8));
                row[3 * x] = ink ? 30 : static_cast<unsigned char>(235 - (x * 40) / kWidth);
                row[3 * x + 1] = ink ? 30 : static_cast<unsigned char>(225 + p % 20);
                row[3 * x + 2] = ink ? 90 : static_cast<unsigned char>(200 + (y * 40) / kHeight);
            }
            TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0);
        }
        TIFFWriteDirectory(t);
    }
}

// Writes the pages in parts on every core, then joins the parts by copying
// their compressed data.
void WriteDocument(const fs::path& path, int pages,
                   const std::function<void(const fs::path&, int, int)>& write) {
    const int parts = std::max(1u, std::thread::hardware_concurrency());
    std::vector<fs::path> files;
    std::vector<std::thread> threads;
    for (int i = 0; i < parts; ++i) {
        const int first = 1 + pages * i / parts, last = pages * (i + 1) / parts;
        files.push_back(path.string() + ".part" + std::to_string(i));
        threads.emplace_back(write, files.back(), first, last);
    }
    for (auto& t : threads) t.join();
    TiffPtr out(TIFFOpen(path.c_str(), "w"), TIFFClose);
    for (const fs::path& part : files) {
        TiffPtr in(TIFFOpen(part.c_str(), "r"), TIFFClose);
        do {
            TIFF* i = in.get();
            TIFF* o = out.get();
            uint32_t w = 0, h = 0, rows = 0;
            uint16_t bps = 0, spp = 0, compression = 0, photometric = 0, planar = 1;
            TIFFGetField(i, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(i, TIFFTAG_IMAGELENGTH, &h);
            TIFFGetField(i, TIFFTAG_ROWSPERSTRIP, &rows);
            TIFFGetField(i, TIFFTAG_BITSPERSAMPLE, &bps);
            TIFFGetField(i, TIFFTAG_SAMPLESPERPIXEL, &spp);
            TIFFGetField(i, TIFFTAG_COMPRESSION, &compression);
            TIFFGetField(i, TIFFTAG_PHOTOMETRIC, &photometric);
            TIFFGetField(i, TIFFTAG_PLANARCONFIG, &planar);
            TIFFSetField(o, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(o, TIFFTAG_IMAGELENGTH, h);
            TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, rows);
            TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, bps);
            TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, spp);
            TIFFSetField(o, TIFFTAG_COMPRESSION, compression);
            TIFFSetField(o, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(o, TIFFTAG_PLANARCONFIG, planar);
            TIFFSetField(o, TIFFTAG_XRESOLUTION, 300.0f);
            TIFFSetField(o, TIFFTAG_YRESOLUTION, 300.0f);
            TIFFSetField(o, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            if (compression == COMPRESSION_JPEG) {
                uint32_t count = 0;
                void* tables = nullptr;
                if (TIFFGetField(i, TIFFTAG_JPEGTABLES, &count, &tables)) {
                    TIFFSetField(o, TIFFTAG_JPEGTABLES, count, tables);
                }
                uint16_t h0 = 2, v0 = 2;
                TIFFGetFieldDefaulted(i, TIFFTAG_YCBCRSUBSAMPLING, &h0, &v0);
                TIFFSetField(o, TIFFTAG_YCBCRSUBSAMPLING, h0, v0);
            }
            const tstrile_t strips = TIFFNumberOfStrips(i);
            for (tstrile_t s = 0; s < strips; ++s) {
                std::vector<unsigned char> data(static_cast<std::size_t>(TIFFRawStripSize(i, s)));
                TIFFReadRawStrip(i, s, data.data(), static_cast<tmsize_t>(data.size()));
                TIFFWriteRawStrip(o, s, data.data(), static_cast<tmsize_t>(data.size()));
            }
            TIFFWriteDirectory(o);
        } while (TIFFReadDirectory(in.get()));
        in.reset();
        fs::remove(part);
    }
}

// Spins the event loop until the strip shows every picture on screen.
void WaitReady(ThumbStrip& strip) {
    while (!strip.PicturesReady()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Fill(ThumbStrip& strip, const fs::path& doc, int pages) {
    strip.SetFileName("");
    strip.SetFillMode(3);
    strip.SetItemCount(pages);
    for (int i = 1; i <= pages; ++i) {
        strip.SetItem(i, doc.string(), i);
        strip.SetCaption(i, QString::number(i));
    }
    strip.ShowItems(0, pages);
}

// From filling until the pictures on screen are painted, with a cold cache.
double FirstScreen(ThumbStrip& strip, const fs::path& doc, int pages) {
    strip.SetFileName("");
    strip.verticalScrollBar()->setValue(0);
    strip.Renderer().WaitIdle();
    QApplication::processEvents();
    strip.Renderer().Cache().Clear();
    return TimeMs([&] {
        Fill(strip, doc, pages);
        WaitReady(strip);
        strip.viewport()->repaint();
    });
}

struct ScrollRun {
    double maxGapMs = 0;
    // The most processor time the user-interface thread itself spent
    // between two ticks: the part of a gap that is work of this process's
    // event loop rather than waiting for a processor on a busy machine.
    double maxGapCpuMs = 0;
    double totalMs = 0;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Scrolls from top to bottom a screen at a time, each as soon as its
// pictures are painted, so that every page is rendered; meanwhile measures
// the longest gap between two ticks of a 1 ms timer.
ScrollRun ScrollThrough(ThumbStrip& strip) {
    ScrollRun run;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double lastCpu = ThreadCpuMs();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = ThreadCpuMs();
        run.maxGapMs = std::max(run.maxGapMs, static_cast<double>(now - last) / 1e6);
        run.maxGapCpuMs = std::max(run.maxGapCpuMs, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    QScrollBar* bar = strip.verticalScrollBar();
    bar->setValue(0);
    ticker.start();
    last = clock.nsecsElapsed();
    lastCpu = ThreadCpuMs();
    for (;;) {
        while (!strip.PicturesReady()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        strip.viewport()->repaint();
        if (bar->value() >= bar->maximum()) break;
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
    }
    ticker.stop();
    run.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchdoc::ScratchFolder folder;
    const fs::path g4 = folder.path / "G4-1000.tif";
    const fs::path colour = folder.path / "JPEG-100.tif";
    const double writeMs = TimeMs([&] {
        WriteDocument(g4, 1000, WriteG4Pages);
        WriteDocument(colour, 100, WriteJpegPages);
    });
    std::fprintf(stderr, "documents written in %.0f ms\n", writeMs);

    ThumbStrip strip;
    strip.resize(180, 900);
    strip.show();
    QApplication::processEvents();

    // A first filling warms the widgets and the threads up.
    FirstScreen(strip, g4, 1000);
    std::vector<double> g4First, jpegFirst;
    for (int i = 0; i < 5; ++i) {
        g4First.push_back(FirstScreen(strip, g4, 1000));
        jpegFirst.push_back(FirstScreen(strip, colour, 100));
    }

    FirstScreen(strip, g4, 1000);
    const int decodedBefore = strip.Renderer().Decodes();
    const ScrollRun scroll = ScrollThrough(strip);
    const double cacheMb =
        static_cast<double>(strip.Renderer().Cache().Bytes()) / (1024.0 * 1024.0);
    const int decodes = strip.Renderer().Decodes() - decodedBefore;

    // A JPEG page's thumbnail against the viewer's full decoding of it, on
    // the calling thread.
    std::vector<double> thumbMs, fullMs;
    for (int page = 1; page <= 100; page += 9) {
        thumbMs.push_back(TimeMs([&] {
            quire::viewing::RenderThumbPage(quire::viewing::ReadThumbPage(colour.string(), page),
                                            ThumbStrip::kThumbSide);
        }));
        fullMs.push_back(
            TimeMs([&] { quire::imaging::DecodePageForScreen(colour.string(), page); }));
    }
    std::vector<double> g4ThumbMs;
    for (int page = 1; page <= 1000; page += 97) {
        g4ThumbMs.push_back(TimeMs([&] {
            quire::viewing::RenderThumbPage(quire::viewing::ReadThumbPage(g4.string(), page),
                                            ThumbStrip::kThumbSide);
        }));
    }

    std::printf("G4 first screen: %.1f ms (median of %zu)\n", Median(g4First), g4First.size());
    std::printf("JPEG first screen: %.1f ms\n", Median(jpegFirst));
    std::printf(
        "scroll through 1000: %.0f ms, %d more pages decoded, longest event-loop gap %.1f ms "
        "(of it %.1f ms processor time of the user-interface thread)\n",
        scroll.totalMs, decodes, scroll.maxGapMs, scroll.maxGapCpuMs);
    std::printf("workers: %d\n", strip.Renderer().Workers());
    std::printf("cache after scrolling: %.1f MB\n", cacheMb);
    std::printf("JPEG page: thumbnail %.1f ms, full decode %.1f ms\n", Median(thumbMs),
                Median(fullMs));
    std::printf("G4 page thumbnail: %.1f ms\n", Median(g4ThumbMs));
    std::printf(
        "{\"first_screen_ms\": %.1f, \"jpeg_first_screen_ms\": %.1f, \"max_ui_stall_ms\": %.1f, "
        "\"max_ui_stall_cpu_ms\": %.1f, "
        "\"scroll_through_ms\": %.0f, \"cache_mb\": %.2f, \"g4_thumb_ms\": %.2f, "
        "\"jpeg_thumb_ms\": %.2f, \"jpeg_full_decode_ms\": %.2f, "
        "\"jpeg_thumb_over_full_decode\": %.3f}\n",
        Median(g4First), Median(jpegFirst), scroll.maxGapMs, scroll.maxGapCpuMs, scroll.totalMs,
        cacheMb, Median(g4ThumbMs), Median(thumbMs), Median(fullMs),
        Median(thumbMs) / Median(fullMs));
    return 0;
}
