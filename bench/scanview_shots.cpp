// Not a timing: shows a scan view on a real display and photographs it in
// the states scripts/screenshots-scanview.sh asks for (the whole screen,
// with ImageMagick's `import`): the scan panel with the SANE test device
// selected, a document being scanned from the feeder, and the finished
// document. Usage: bench_scanview_shots OUTPUT_FOLDER (under an X server).

#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "barcode/LibraryFolder.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/scanning/ScanView.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSettleMs = 800;
constexpr int kSheetGapMs = 600;

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Shoot(const QString& file) {
    const int status = QProcess::execute("import", {"-window", "root", file});
    std::fprintf(stderr, "%s %s\n", status == 0 ? "wrote" : "FAILED", qPrintable(file));
    return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QDir(argv[1]).absolutePath();
    QDir().mkpath(out);

    char pattern[] = "/tmp/scanview_shots.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path home = pattern;
    fs::copy_file(fs::path(QUIRE_BIN_DIR) / "ScannerConfig.xml", home / "ScannerConfig.xml");
    fs::create_directories(home / "Batchs/示例文档包");
    quire::SetLibraryFolder(home);
    quire::SetDocumentRoot((home / "Batchs/示例文档包").string());

    bool ok = true;
    {
        ScanView view;
        view.setWindowTitle("Folioria");
        view.resize(1280, 860);
        view.move(0, 0);
        view.ShowToolbar(true);
        view.ShowThumb(true);
        view.show();
        view.ShowScanProfile(true);
        // The panel looks for the scanner off the window thread.
        while (view.IsFindingScanner()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        view.ChooseScanner = [](QWidget*, const std::vector<quire::ScannerDeviceInfo>&,
                                const std::string&) { return std::string("test:0"); };
        view.SelectScanner();
        while (view.IsFindingScanner()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Wait(kSettleMs);
        ok &= Shoot(out + "/scanview-panel.png");

        // Sheets come a little apart, as from a real feeder; the screen is
        // photographed while the fourth page is on show.
        view.Runner().BetweenPages = [](quire::Scanner&, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSheetGapMs));
        };
        QObject::connect(&view, &ScanView::ScanPageCounterEvent, [&](int pages) {
            if (pages == 4)
                QTimer::singleShot(kSheetGapMs / 2,
                                   [&] { ok &= Shoot(out + "/scanview-scanning.png"); });
        });
        QEventLoop scanning;
        QObject::connect(&view, &ScanView::ScanCommandEnded, &scanning, &QEventLoop::quit);
        view.btnScanNewDoc->click();
        if (view.IsScanning()) scanning.exec();
        Wait(kSettleMs);
        ok &= Shoot(out + "/scanview-scanned.png");
        ok &= view.PageCount() == 10;
        view.Terminate();
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return ok ? 0 : 1;
}
