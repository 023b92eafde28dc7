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

#include "barcode/LibraryFolder.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;
using namespace quire;

namespace {
constexpr int kIdleMs = 2000;

qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}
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

    QElapsedTimer clock;
    qint64 lastTick = 0, maxStall = 0, lastCpu = ThreadCpuNs(), maxCpu = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = ThreadCpuNs();
        maxStall = std::max(maxStall, now - lastTick);
        maxCpu = std::max(maxCpu, cpu - lastCpu);
        lastTick = now;
        lastCpu = cpu;
    });

    ScanRunner runner(scanner, session);
    ScanOutcome outcome;
    QObject::connect(&runner, &ScanRunner::pageCounterChanged,
                     [](int pages) { std::fprintf(stderr, "page %d\n", pages); });
    QObject::connect(&runner, &ScanRunner::finished, [&](const ScanOutcome& o) {
        outcome = o;
        app.quit();
    });
    // The same timer on an idle loop first: what the machine alone costs.
    clock.start();
    ticker.start();
    QTimer::singleShot(kIdleMs, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 idleMaxGap = maxStall;

    maxStall = maxCpu = 0;
    lastTick = clock.nsecsElapsed();
    lastCpu = ThreadCpuNs();
    const qint64 scanStart = lastTick;
    runner.Start();
    app.exec();
    const double totalMs = (clock.nsecsElapsed() - scanStart) / 1e6;
    scanner.CloseSession();

    std::error_code ec;
    fs::remove_all(work, ec);
    std::printf(
        "{\"max_ui_stall_ms\": %.1f, \"pages\": %d, \"total_ms\": %.0f, \"max_ui_cpu_ms\": %.1f, "
        "\"idle_max_gap_ms\": %.1f}\n",
        maxStall / 1e6, session.PlacedPages(), totalMs, maxCpu / 1e6, idleMaxGap / 1e6);
    return outcome.pages == 10 && session.PlacedPages() == 10 ? 0 : 1;
}
