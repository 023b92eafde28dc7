// How long the event loop stalls while the wizards work: the split wizard
// splits a 500-page 300-dpi Group 4 document at its blank pages (every tenth
// page), then the export wizard's "直接导出" exports the batch (the document
// and its parts, 950 pages) as multi-page PDF files, each on its worker
// thread, with a 1 ms timer on the user-interface thread noting the longest
// gap between its ticks. On a busy machine a gap also holds the time the
// thread waited for a processor, so the loop is first timed idle, and the
// processor time the thread itself spent between two ticks is noted too. The
// last line is one JSON object: {"max_ui_stall_ms":…, "split_ms":…,
// "export_ms":…, "exported_files":…, "exported_mb":…, "max_ui_cpu_ms":…,
// "idle_max_gap_ms":…, "ok":…}.

#include <stdlib.h>
#include <time.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "G4Document.h"
#include "StallMeter.h"
#include "barcode/LibraryFolder.h"
#include "desk/DeskGlobals.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "desk/wizards/frmSplitDocumentWizard.h"
#include "desk/wizards/ucSplitDocumentWizard1.h"
#include "desk/wizards/ucSplitDocumentWizard3.h"
#include "scan/export/CommitSettings.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 500;
constexpr int kIdleMs = 2000;

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchdoc::ScratchFolder home;
    quire::SetLibraryFolder(home.path);
    const fs::path batch = home.path / "Batchs" / "B";
    fs::create_directories(batch);
    DeskGlobals::SetBatchRoot((home.path / "Batchs").string());
    DeskGlobals::SetCurrentBatch(batch.string());
    quire::SetDocumentRoot(batch.string());
    benchdoc::WriteG4Document(batch / "S.tif", kPages, 10);

    benchdoc::StallMeter meter;
    QTimer::singleShot(kIdleMs, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 idleMaxGap = meter.maxStall;
    qint64 maxStall = 0, maxCpu = 0;
    bool ok = true;

    meter.Reset();
    qint64 start = meter.clock.nsecsElapsed();
    {
        frmSplitDocumentWizard split;
        split.ImageFullPath((batch / "S.tif").string());
        split.show();
        split.ucSplitDocumentWizard1_->optSplitType->button(0)->click();
        QEventLoop loop;
        QObject::connect(split.ucSplitDocumentWizard3_, &ucSplitDocumentWizard3::finished, &loop,
                         &QEventLoop::quit);
        split.cmdNext->click();
        loop.exec();
        ok = ok && split.SplitSucess();
    }
    const double splitMs = (meter.clock.nsecsElapsed() - start) / 1e6;
    maxStall = meter.maxStall;
    maxCpu = meter.maxCpu;

    quire::CommitSettings settings;
    settings.SaveFileType = 2;
    settings.SaveType = 1;
    settings.SavePath = (home.path / "Out").string() + "/";
    quire::SaveCommitSettings(quire::DataIniPath(), settings);
    meter.Reset();
    start = meter.clock.nsecsElapsed();
    {
        frmCommitDocumentWizard commit;
        for (const auto& e : fs::directory_iterator(batch)) {
            if (e.path().extension() == ".tif") commit.aryDocs.push_back(e.path().stem().string());
        }
        commit.show();
        QEventLoop loop;
        QObject::connect(&commit, &QDialog::finished, &loop, &QEventLoop::quit);
        commit.cmdFinish->click();
        if (commit.isVisible()) loop.exec();
        ok = ok && commit.IsCommitSuccess();
    }
    const double exportMs = (meter.clock.nsecsElapsed() - start) / 1e6;
    int files = 0;
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(home.path / "Out")) {
        if (!e.is_regular_file()) continue;
        ++files;
        bytes += e.file_size();
    }
    maxStall = std::max(maxStall, meter.maxStall);
    maxCpu = std::max(maxCpu, meter.maxCpu);

    std::printf(
        "{\"max_ui_stall_ms\": %.1f, \"split_ms\": %.0f, \"export_ms\": %.0f, "
        "\"exported_files\": %d, \"exported_mb\": %.1f, \"max_ui_cpu_ms\": %.1f, "
        "\"idle_max_gap_ms\": %.1f, \"ok\": %s}\n",
        maxStall / 1e6, splitMs, exportMs, files, bytes / 1e6, maxCpu / 1e6, idleMaxGap / 1e6,
        ok ? "true" : "false");
    return ok ? 0 : 1;
}
