// How long the window's event loop stalls while the scan view scans: a
// 10-page 300-dpi colour A4 feeder scan of the SANE test device into a new
// document, started from the panel's 扫描文档 button of a shown scan view
// (offscreen), with every page placed into the document and shown in the
// viewer as it arrives, then the finished document loaded; then the same
// ten sheets appended from the panel's 追加页 button to a 120-page document
// shown at page 60. A 1 ms timer on the window's thread notes the longest
// gap between its ticks. The loop is first timed idle (what a busy machine
// alone costs), and the processor time the thread itself spent between two
// ticks is noted too. The last line is one JSON object:
// {"max_ui_stall_ms":…, "pages":…, "total_ms":…, "max_ui_cpu_ms":…,
//  "idle_max_gap_ms":…, "append_max_ui_stall_ms":…, "append_pages":…,
//  "append_total_ms":…, "append_max_ui_cpu_ms":…}.

#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "StallMeter.h"
#include "barcode/LibraryFolder.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/scanning/ScanSession.h"
#include "scan/scanning/ScanView.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIdleMs = 2000;
constexpr int kLongPages = 120;

// A document of kLongPages pages made of the scanned one's pages over again.
bool MakeLongDocument(const std::string& scanned, const std::string& target) {
    ImageInstance control, insert, count;
    std::filesystem::copy_file(scanned, target);
    for (int pages = count.PageCount(target); pages < kLongPages; pages = count.PageCount(target)) {
        count.Release();
        if (!mdlDocumentHelper::InsertAllPage(control, insert, count, scanned, target, pages + 1))
            return false;
        control.Release();
        insert.Release();
        count.Release();
    }
    return count.PageCount(target) == kLongPages;
}

constexpr const char* kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><Scanners><Scanner>"
    "<ShowScanner>0</ShowScanner><Pixel>2</Pixel><Resolution>300</Resolution>"
    "<Duplex>0</Duplex><AutoFeed>1</AutoFeed><PageSize>1</PageSize><LMargin>0</LMargin>"
    "<TMargin>0</TMargin><WMargin>8.27</WMargin><HMargin>11.69</HMargin></Scanner></Scanners>"
    "<彩色文档><ImageProcess/></彩色文档></Setting>\n";

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    QApplication app(argc, argv);

    char pattern[] = "/tmp/scanview_stall.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path work = pattern;
    std::ofstream(work / "ScannerConfig.xml") << kConfig;
    quire::SetLibraryFolder(work);
    quire::SetDocumentRoot(work.string());

    int pages = 0;
    int appendPages = 0;
    {
        ScanView view;
        view.resize(1280, 900);
        view.show();
        view.TwainPRO1.SelectSource("test:0");
        view.ShowScanProfile(true);
        // The panel looks for the scanner off the window thread.
        while (view.IsFindingScanner()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!view.btnScanNewDoc->isEnabled()) {
            std::fprintf(stderr, "the test scanner cannot be opened\n");
            return 1;
        }

        benchdoc::StallMeter meter;
        QObject::connect(&view, &ScanView::ScanPageCounterEvent,
                         [](int page) { std::fprintf(stderr, "page %d\n", page); });

        QTimer::singleShot(kIdleMs, &app, &QCoreApplication::quit);
        app.exec();
        const qint64 idleMaxGap = meter.maxStall;

        // The button starts the scan and returns; the program's event loop
        // runs until the scan is over, the timer ticking while the pages
        // arrive.
        QObject::connect(&view, &ScanView::ScanCommandEnded, &app, &QCoreApplication::quit);
        const auto scanToEnd = [&](QPushButton* button) {
            QTimer::singleShot(0, &view, [&, button] {
                button->click();
                if (!view.IsScanning()) app.quit();
            });
            app.exec();
        };
        meter.Reset();
        const qint64 scanStart = meter.lastTick;
        scanToEnd(view.btnScanNewDoc);
        const double totalMs = (meter.clock.nsecsElapsed() - scanStart) / 1e6;
        pages = view.PageCount();
        const qint64 newMaxStall = meter.maxStall, newMaxCpu = meter.maxCpu;

        // Appending to a long document: every sheet goes in after its last
        // page while the viewer shows it.
        const std::string longDocument = (work / "Long.tif").string();
        if (!MakeLongDocument(view.ImageFullPath(), longDocument)) {
            std::fprintf(stderr, "the %d-page document cannot be made\n", kLongPages);
            return 1;
        }
        view.LoadImage(longDocument);
        view.GotoPage(kLongPages / 2);
        view.IsAppendAllPage(true);
        meter.Reset();
        const qint64 appendStart = meter.lastTick;
        scanToEnd(view.btnScanAppendPage);
        const double appendMs = (meter.clock.nsecsElapsed() - appendStart) / 1e6;
        appendPages = view.PageCount() - kLongPages;
        std::printf(
            "{\"max_ui_stall_ms\": %.1f, \"pages\": %d, \"total_ms\": %.0f, "
            "\"max_ui_cpu_ms\": %.1f, \"idle_max_gap_ms\": %.1f, "
            "\"append_max_ui_stall_ms\": %.1f, \"append_pages\": %d, "
            "\"append_total_ms\": %.0f, \"append_max_ui_cpu_ms\": %.1f}\n",
            newMaxStall / 1e6, pages, totalMs, newMaxCpu / 1e6, idleMaxGap / 1e6,
            meter.maxStall / 1e6, appendPages, appendMs, meter.maxCpu / 1e6);
        view.Terminate();
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return pages == 10 && appendPages == 10 ? 0 : 1;
}
