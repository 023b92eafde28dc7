// How long the event loop stalls while the export wizard's "直接导出"
// writes a searchable archival PDF: a 4-page A4 300-dpi Group 4 document
// (bars of text-like ink) recognised one page per core on the run page's
// worker, with a 1 ms timer on the user-interface thread noting the longest
// gap between its ticks and the processor time the thread itself spent in
// one. The last line is one JSON object: {"max_ui_stall_ms":…,
// "max_ui_cpu_ms":…, "export_ms":…, "ok":…}.

#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <cstdio>
#include <filesystem>

#include "G4Document.h"
#include "StallMeter.h"
#include "barcode/LibraryFolder.h"
#include "desk/DeskGlobals.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "scan/export/CommitSettings.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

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
    benchdoc::WriteG4Document(batch / "D.tif", 4);

    quire::CommitSettings settings;
    settings.SaveFileType = 2;
    settings.SaveType = 1;
    settings.SavePath = (home.path / "Out").string() + "/";
    settings.IsOCR = true;
    settings.IsPDFA = true;
    quire::SaveCommitSettings(quire::DataIniPath(), settings);

    benchdoc::StallMeter meter;
    meter.Reset();
    const qint64 start = meter.clock.nsecsElapsed();
    bool ok = false;
    {
        frmCommitDocumentWizard commit;
        commit.aryDocs = {"D"};
        commit.show();
        QEventLoop loop;
        QObject::connect(&commit, &QDialog::finished, &loop, &QEventLoop::quit);
        commit.cmdFinish->click();
        if (commit.isVisible()) loop.exec();
        ok = commit.IsCommitSuccess() && fs::exists(home.path / "Out" / "D.pdf");
    }
    const double exportMs = (meter.clock.nsecsElapsed() - start) / 1e6;
    std::printf(
        "{\"max_ui_stall_ms\": %.1f, \"max_ui_cpu_ms\": %.1f, \"export_ms\": %.0f, \"ok\": %s}\n",
        meter.maxStall / 1e6, meter.maxCpu / 1e6, exportMs, ok ? "true" : "false");
    return ok ? 0 : 1;
}
