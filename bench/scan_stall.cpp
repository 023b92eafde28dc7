// How long the event loop stalls while a scan runs: a 10-page 300-dpi colour
// A4 feeder scan of the SANE test device into a new document, through the
// scan worker and the session, with a 1 ms timer on the user-interface
// thread noting the longest gap between its ticks. On a busy machine a gap
// also holds the time the thread waited for a processor, so the loop is
// first timed idle, and the processor time the thread itself spent between
// two ticks is noted too. The last line is one JSON object:
// {"max_ui_stall_ms":…, "pages":…, "total_ms":…, "max_ui_cpu_ms":…,
//  "idle_max_gap_ms":…}.

#include <stdlib.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "StallMeter.h"
#include "barcode/LibraryFolder.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;
using namespace quire;

namespace {
constexpr int kIdleMs = 2000;
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    QCoreApplication app(argc, argv);

    char pattern[] = "/tmp/scan_stall.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path work = pattern;
    SetLibraryFolder(work);
    SetDocumentRoot(work.string());

    ScannerSetting profile;
    profile.Scanner_Pixel = "2";  // colour
    profile.Scanner_Resolution = "300";
    profile.Scanner_AutoFeed = 1;
    profile.Scanner_WMargin = 8.27f;
    profile.Scanner_HMargin = 11.69f;

    ScanPageFile viewer;
    ScanSession session(viewer);
    session.SetProfile(profile);
    Scanner scanner;
    scanner.SelectSource("test:0");
    if (!session.PrepareScanner(scanner)) {
        std::fprintf(stderr, "the test scanner cannot be opened\n");
        return 1;
    }
    session.BeginNewDocument();

    ScanRunner runner(scanner, session);
    ScanOutcome outcome;
    QObject::connect(&runner, &ScanRunner::pageCounterChanged,
                     [](int pages) { std::fprintf(stderr, "page %d\n", pages); });
    QObject::connect(&runner, &ScanRunner::finished, [&](const ScanOutcome& o) {
        outcome = o;
        app.quit();
    });
    // The same timer on an idle loop first: what the machine alone costs.
    benchdoc::StallMeter meter;
    QTimer::singleShot(kIdleMs, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 idleMaxGap = meter.maxStall;

    meter.Reset();
    const qint64 scanStart = meter.lastTick;
    runner.Start();
    app.exec();
    const double totalMs = (meter.clock.nsecsElapsed() - scanStart) / 1e6;
    scanner.CloseSession();

    std::error_code ec;
    fs::remove_all(work, ec);
    std::printf(
        "{\"max_ui_stall_ms\": %.1f, \"pages\": %d, \"total_ms\": %.0f, \"max_ui_cpu_ms\": %.1f, "
        "\"idle_max_gap_ms\": %.1f}\n",
        meter.maxStall / 1e6, session.PlacedPages(), totalMs, meter.maxCpu / 1e6, idleMaxGap / 1e6);
    return outcome.pages == 10 && session.PlacedPages() == 10 ? 0 : 1;
}
