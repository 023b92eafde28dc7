// How long the event loop stalls when the window meets big pages and long
// lists, offscreen, with a 1 ms timer on the window thread noting the
// longest gap between its ticks (StallMeter):
// - open: ImageView::LoadImage of an A3 600-dpi colour JPEG (7016 x 9921)
//   until the page is painted in the pane;
// - resize: the viewer made smaller, until the page is painted again;
// - zoomed: the page at 100 % and scrolled, painted;
// - merge: the merge wizard's "下一步 >" on page 1 with two 500-page colour
//   documents, until page 2 shows;
// - plan: the export wizard's page 4 with 100 documents of 300 pages as
//   JPEG page files (30,000 files), on entry and on a click, until the list
//   is complete.
// On a busy machine a gap also holds the time the thread waited for a
// processor, so the loop is first timed idle, and the processor time the
// thread itself spent between two ticks is noted too. The last line is one
// JSON object.

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "G4Document.h"
#include "StallMeter.h"
#include "barcode/LibraryFolder.h"
#include "desk/DeskGlobals.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "desk/wizards/frmMergeDocumentWizard.h"
#include "desk/wizards/ucCommitDocumentWizard4.h"
#include "desk/wizards/ucMergeDocumentWizard1.h"
#include "scan/export/CommitSettings.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/PixPtr.h"
#include "scan/imaging/TiffFile.h"
#include "scan/store/DocumentRoot.h"
#include "scan/viewing/ImagePane.h"
#include "scan/viewing/ImageView.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIdleMs = 1000;
constexpr int kMergePages = 500;
constexpr int kPlanDocuments = 100;
constexpr int kPlanPages = 300;

// A colour page with bands of colour and dark blocks, as a scan of a
// coloured form looks to an encoder.
quire::imaging::PixPtr ColourPage(int width, int height) {
    quire::imaging::PixPtr pix(pixCreate(width, height, 32));
    for (int y = 0; y < height; ++y) {
        l_uint32* line =
            pixGetData(pix.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(pix.get());
        for (int x = 0; x < width; ++x) {
            const int ink = (y / 80 + x / 120) % 7 == 0 ? 60 : 235;
            line[x] = (static_cast<l_uint32>(ink) << 24) |
                      (static_cast<l_uint32>((x * 255) / width) << 16) |
                      (static_cast<l_uint32>(200) << 8);
        }
    }
    return pix;
}

// Runs the event loop until `done` holds (checked every millisecond) or a
// minute passed; false on the time-out.
bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60'000) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct Figure {
    double stallMs = 0;
    double cpuMs = 0;
    double tookMs = 0;
};

// Measures one step: `start` runs from the event loop, then the loop runs
// until `done`.
Figure Measure(benchdoc::StallMeter& meter, const std::function<void()>& start,
               const std::function<bool()>& done, bool& ok) {
    meter.Reset();
    const qint64 begin = meter.clock.nsecsElapsed();
    QTimer::singleShot(0, start);
    // One turn first, so that `start` has run.
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
    ok = RunUntil(done) && ok;
    // And the paint that follows.
    QEventLoop after;
    QTimer::singleShot(20, &after, &QEventLoop::quit);
    after.exec();
    return {meter.maxStall / 1e6, meter.maxCpu / 1e6, (meter.clock.nsecsElapsed() - begin) / 1e6};
}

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

    // The A3 600-dpi colour page.
    const fs::path a3 = home.path / "a3.jpg";
    {
        const auto pix = ColourPage(7016, 9921);
        pixSetResolution(pix.get(), 600, 600);
        pixWriteJpeg(a3.c_str(), pix.get(), 80, 0);
    }
    // Two 500-page colour documents for the merge, one page copied.
    {
        const auto pix = ColourPage(1240, 1754);  // A4 at 150 dpi
        const quire::imaging::EncodedPage page = quire::imaging::EncodeTiffPage(
            pix.get(), ImageCompression::Jpeg, kDefaultJpegFactor, kDefaultJpegFactor);
        const std::vector<const quire::imaging::EncodedPage*> pages(kMergePages, &page);
        quire::imaging::WriteTiffFile(batch / "M1.tif", pages);
        quire::imaging::WriteTiffFile(batch / "M2.tif", pages);
    }

    benchdoc::StallMeter meter;
    QTimer::singleShot(kIdleMs, &app, &QCoreApplication::quit);
    app.exec();
    const double idleGap = meter.maxStall / 1e6;
    bool ok = true;

    // ---- The viewer
    Figure open, resize, zoomed;
    {
        ImageView view;
        view.resize(1280, 960);
        view.show();
        ImagePane* pane = view.Pane(0);
        const auto shown = [&] { return pane->HasImage() && !pane->Pending(); };
        open = Measure(
            meter, [&] { view.LoadImage(a3.string()); }, shown, ok);
        ok = ok && pane->ImageSize() == QSize(7016, 9921);
        resize = Measure(
            meter, [&] { view.resize(1000, 760); }, shown, ok);
        zoomed = Measure(
            meter,
            [&] {
                pane->SetZoomFactor(1.0f);
                pane->ScrollTo(QPoint(3000, 4000));
                pane->viewport()->repaint();
            },
            shown, ok);
    }

    // ---- Merge wizard, page 1
    Figure merge;
    {
        frmMergeDocumentWizard wizard;
        wizard.show();
        ucMergeDocumentWizard1* page1 = wizard.ucMergeDocumentWizard1_;
        for (int i = 0; i < 2; ++i) {
            page1->lstDocs->setCurrentRow(0);
            page1->cmdAdd->click();
        }
        page1->txtNewDocName->setText("M");
        merge = Measure(
            meter, [&] { wizard.cmdNext->click(); },
            [&] { return !page1->Making() && !wizard.Flow().Running(); }, ok);
        ok = ok && wizard.Flow().State() == 2;
    }
    fs::remove(batch / "M1.tif");
    fs::remove(batch / "M2.tif");

    // ---- Export wizard, page 4
    benchdoc::WriteG4Document(home.path / "model.tif", kPlanPages);
    std::vector<std::string> ids;
    for (int d = 1; d <= kPlanDocuments; ++d) {
        ids.push_back("D" + std::to_string(d));
        fs::copy_file(home.path / "model.tif", batch / (ids.back() + ".tif"));
    }
    quire::CommitSettings settings;
    settings.SaveFileType = 1;  // JPEG: a file per page
    settings.SaveType = 0;
    settings.SavePath = (home.path / "Out").string() + "/";
    quire::SaveCommitSettings(quire::DataIniPath(), settings);
    Figure planEntry, planClick;
    int planLines = 0;
    {
        frmCommitDocumentWizard wizard;
        wizard.aryDocs = ids;
        wizard.show();
        ucCommitDocumentWizard4* page4 = wizard.ucCommitDocumentWizard4_;
        wizard.cmdNext->click();
        wizard.cmdNext->click();
        const auto listed = [&] { return !page4->PlanPending(); };
        planEntry = Measure(
            meter, [&] { wizard.cmdNext->click(); }, listed, ok);
        ok = ok && wizard.Flow().State() == 4;
        planClick = Measure(
            meter, [&] { page4->chkCreateBatchName->click(); }, listed, ok);
        planLines = page4->lstPlan->count();
        ok = ok && planLines >= kPlanDocuments * kPlanPages;
    }

    const double worst = std::max({open.stallMs, resize.stallMs, zoomed.stallMs, merge.stallMs,
                                   planEntry.stallMs, planClick.stallMs});
    std::printf(
        "{\"open_a3_stall_ms\": %.1f, \"open_a3_ms\": %.0f, \"resize_stall_ms\": %.1f, "
        "\"zoomed_stall_ms\": %.1f, \"merge_page1_stall_ms\": %.1f, \"merge_page1_ms\": %.0f, "
        "\"plan_entry_stall_ms\": %.1f, \"plan_click_stall_ms\": %.1f, \"plan_ms\": %.0f, "
        "\"plan_lines\": %d, \"max_ui_stall_ms\": %.1f, \"max_ui_cpu_ms\": %.1f, "
        "\"idle_max_gap_ms\": %.1f, \"ok\": %s}\n",
        open.stallMs, open.tookMs, resize.stallMs, zoomed.stallMs, merge.stallMs, merge.tookMs,
        planEntry.stallMs, planClick.stallMs, planEntry.tookMs, planLines, worst,
        std::max({open.cpuMs, resize.cpuMs, zoomed.cpuMs, merge.cpuMs, planEntry.cpuMs,
                  planClick.cpuMs}),
        idleGap, ok ? "true" : "false");
    return ok ? 0 : 1;
}
