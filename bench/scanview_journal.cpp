// The workstation's side of bench/kill_edits.sh's scan trials.
//
//   bench_scanview_journal scan HOME BATCH
//     scans the SANE test device's feeder into a new document of BATCH
//     through the scan view, as the operator's button does, with HOME's
//     ScannerConfig.xml; prints "page N received" on standard error as each
//     page has been saved by the scan worker.
//   bench_scanview_journal open BATCH
//     opens the batch as the workstation does (the recovery of what a killed
//     scan left) and prints each document with its page count ("doc NAME
//     PAGES") and every other file ("stray NAME").

#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "barcode/LibraryFolder.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/scanning/ScanView.h"
#include "scan/store/BatchRecovery.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace {

int Scan(int argc, char** argv, const fs::path& home, const fs::path& batch) {
    QApplication app(argc, argv);
    quire::SetLibraryFolder(home);
    quire::SetDocumentRoot(batch.string());
    ScanView view;
    view.resize(1024, 768);
    view.show();
    view.TwainPRO1.SelectSource("test:0");
    view.ShowScanProfile(true);
    // The panel looks for the scanner off the window thread.
    while (view.IsFindingScanner()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    view.Runner().BetweenPages = [](quire::Scanner&, int page) {
        std::fprintf(stderr, "page %d received\n", page);
        std::fflush(stderr);
    };
    if (!view.btnScanNewDoc->isEnabled()) {
        std::fprintf(stderr, "the test scanner cannot be opened\n");
        return 1;
    }
    // The click starts the scan; the program runs until the scan is over.
    QObject::connect(&view, &ScanView::ScanCommandEnded, &app, &QCoreApplication::quit);
    QTimer::singleShot(0, &view, [&] {
        view.btnScanNewDoc->click();
        if (!view.IsScanning()) app.quit();
    });
    app.exec();
    const int pages = view.PageCount();
    view.Terminate();
    std::printf("%d pages\n", pages);
    return pages > 0 ? 0 : 1;
}

int Open(const fs::path& batch) {
    const std::string message = quire::RecoveryMessage(quire::RecoverBatch(batch));
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::vector<std::string> lines;
    ImageInstance image;
    for (const auto& entry : fs::directory_iterator(batch)) {
        const std::string name = entry.path().filename().string();
        // The batch's undo history is the program's own, not a stray file.
        if (name == quire::kHistoryFolderName) continue;
        if (quire::IsDocumentFile(entry)) {
            lines.push_back("doc " + name + " " +
                            std::to_string(image.PageCount(entry.path().string())));
            image.Release();
        } else {
            lines.push_back("stray " + name);
        }
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "scan") == 0) return Scan(argc, argv, argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "open") == 0) return Open(argv[2]);
    std::fprintf(stderr, "usage: %s scan HOME BATCH | open BATCH\n", argv[0]);
    return 2;
}
