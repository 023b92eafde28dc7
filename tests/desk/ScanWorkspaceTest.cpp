// The main window while a feeder scan appends to the shown document: every
// command that would change the batch, the shown document or the scanner is
// off, and trying each of them anyway (a click, a menu key, a direct call)
// changes nothing; the document ends with every sheet.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "DeskFixtures.h"
#include "MainWindowHelpers.h"
#include "desk/FrmMain2.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/scanning/ScanRunner.h"
#include "scan/scanning/ScanView.h"
#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/viewing/BlankReviewStrip.h"
#include "scan/viewing/PrintImages.h"
#include "scan/viewing/frmPrintSetting.h"

namespace fs = std::filesystem;
using namespace desk::test;

namespace {

// One profile scanning small grey pages from the test device's feeder.
constexpr const char* kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><Scanners><Scanner>"
    "<ShowScanner>0</ShowScanner><Pixel>1</Pixel><Resolution>100</Resolution>"
    "<Duplex>0</Duplex><AutoFeed>1</AutoFeed><PageSize>14</PageSize>"
    "<LMargin>0</LMargin><TMargin>0</TMargin><WMargin>1</WMargin><HMargin>0.5</HMargin>"
    "</Scanner></Scanners><Plain><ImageProcess/></Plain></Setting>\n";

// Counts pages from the file on disk, independent of any view that has it open.
int Pages(const fs::path& file) {
    ImageInstance image;
    return image.PageCount(file.string());
}

// The window is built in the constructor body rather than as a member initialiser, so the scanner
// configuration is already written to the home when the window reads it.
struct ScanWorkspace : ::testing::Test {
    ScanWorkspace() {
        quire::test::WriteFile(d.home / "ScannerConfig.xml", kConfig);
        // The settings helper is released after the configuration is written and again after the
        // window is gone, so no helper carries one test's home into the next.
        quire::ReleaseScannerSettingHelper();
        window = std::make_unique<FrmMain2>();
        window->resize(1200, 800);
        window->show();
    }
    ~ScanWorkspace() override {
        // The window goes first, before the helper is released; d, declared first, is destroyed
        // last.
        window.reset();
        quire::ReleaseScannerSettingHelper();
    }
    // Today's log of the home.
    fs::path LogFile() const {
        // Returns the first entry found in the Log folder, or an empty path if there is none.
        for (const auto& entry : fs::directory_iterator(d.home / "Log")) return entry.path();
        return {};
    }
    DeskHome d;
    std::unique_ptr<FrmMain2> window;
};

// Opens b1 and sets the scan to append to the shown a.tif. The feed delivers six sheets, 20 ms
// apart, and the scanner is cancelled at the sixth. Midway through, every guarded command and
// widget is probed and then tried. Afterwards a.tif must hold 3+6 pages, b.tif is unchanged, and
// nothing has been shown.
TEST_F(ScanWorkspace, DuringAScanNothingChangesTheBatchTheDocumentOrTheScanner) {
    WriteTiff(d.root / "b1/a.tif", 3);
    WriteTiff(d.root / "b1/b.tif", 2);
    OpenBatchNamed(*window, "b1");
    ASSERT_EQ(Listed(*window), (QStringList{"a", "b"}));
    ScanView* view = window->ScanView1;
    // Checking ScanDocument brings up the scan panel; IsAppendAllPage(true) makes the scan add its
    // pages to the document already shown.
    window->Command("ScanDocument")->setChecked(true);
    view->IsAppendAllPage(true);
    // The panel looks for the scanner off the window thread.
    for (int waited = 0; view->IsFindingScanner() && waited < 20000; waited += 5) QTest::qWait(5);
    ASSERT_TRUE(view->btnScanAppendPage->isEnabled());
    constexpr int kSheets = 6;
    // BetweenPages runs between sheets, and cancelling at page 6 ends the feed, so exactly kSheets
    // pages are added.
    view->Runner().BetweenPages = [](quire::Scanner& scanner, int page) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (page == kSheets) scanner.Cancel();
    };
    // Any dialog that opens is a command that ran: it is noted and closed.
    QStringList dialogs;
    QTimer watchdog;
    // Rejecting any modal dialog stops a command that slipped through from blocking the scan, and
    // its class name is kept for the final check.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogs << dialog->metaObject()->className();
            dialog->reject();
        }
    });
    watchdog.start(20);

    // mnuExit is listed as well: closing the window mid-scan must be refused too, which the
    // isVisible check at the end confirms.
    const char* offKeys[] = {"NewBatch",
                             "OpenBatch",
                             "SaveBatch",
                             "DeleteBatch",
                             "ScanDocument",
                             "ImportDocument",
                             "DeleteDocument",
                             "Print",
                             "SplitDocument",
                             "MergeDocument",
                             "AppendPageFromFile",
                             "InsertPageFromFile",
                             "DeletePage",
                             "CommitBatch",
                             "mnuNewBatch",
                             "mnuDeleteBatch",
                             "mnuOpenBatch",
                             "mnuCommitBatch",
                             "mnuScanDocument",
                             "mnuImportDocument",
                             "mnuDeleteDocument",
                             "mnuSplitDocument",
                             "mnuMergeDocument",
                             "mnuRotate",
                             "mnuInsertPageFromFile",
                             "mnuAppendPageFromFile",
                             "mnuDeletePage",
                             "mnuImageProcess",
                             "mnuSelectScanner",
                             "mnuExit"};
    // These widgets must themselves be disabled. Each one that is a push button is also clicked
    // below, to check that a disabled click does nothing.
    const std::vector<QWidget*> offWidgets = {
        window->lstView,     view->btnSelectScanner,  view->btnScannerSetting, view->lstScanProFile,
        view->btnAddProfile, view->btnDeleteProfile,  view->btnSettingProfile, view->btnClose,
        view->btnScanNewDoc, view->btnScanAppendPage, view->btnScanInsertPage};
    QStringList onDuringScan;
    bool tried = false;
    // Runs once, when the counter reaches 2, so the attempts happen while sheets are still
    // feeding.
    QObject::connect(view, &ScanView::ScanPageCounterEvent, [&](int pages) {
        if (pages != 2 || tried) return;
        tried = true;
        EXPECT_TRUE(window->IsBusy());
        for (const char* key : offKeys)
            if (window->Command(key)->isEnabled()) onDuringScan << key;
        for (QWidget* w : offWidgets)
            if (w->isEnabled()) onDuringScan << w->objectName();
        // Looking through the document stays possible, and so does stopping.
        EXPECT_TRUE(window->Command("mnuShowThumb")->isEnabled());
        EXPECT_TRUE(window->Command("keyPageDown")->isEnabled());
        EXPECT_TRUE(view->btnCancelScan->isEnabled());

        // Every confirmation is answered Yes, so any command that got as far as its question would
        // go ahead and show up in the results.
        d.host.fallback = quire::MsgResult::Yes;
        for (const char* key : offKeys) window->Command(key)->trigger();
        for (QWidget* w : offWidgets)
            if (auto* button = qobject_cast<QPushButton*>(w))
                QTest::mouseClick(button, Qt::LeftButton);
        // The list's signal is emitted directly, bypassing the disabled widget, and the command
        // methods are called straight, so only guards inside those methods can stop them.
        emit window->lstView->itemClicked(window->lstView->item(1));
        window->DeleteDocument();
        window->DeleteBatch(true);
        window->CommitBatch();
        window->ImportDocument();
        window->SplitDocument();
        window->MergeDocument();
        window->OpenBatch();
        window->NewBatch();
        view->ScannerConfig();
        view->SelectScanner();
        view->DeletePage();
    });
    // The click starts the scan and returns; the workspace is Scanning
    // until the scan view says the command is over.
    QSignalSpy ended(view, &ScanView::ScanCommandEnded);
    // The click starts the scan and returns, so busy is already set and DeleteDocument is already
    // off. The test then waits up to 60 s for ScanCommandEnded.
    QTest::mouseClick(view->btnScanAppendPage, Qt::LeftButton);
    EXPECT_TRUE(window->IsBusy());
    EXPECT_FALSE(window->Command("DeleteDocument")->isEnabled());
    ASSERT_TRUE(ended.wait(60000));

    EXPECT_TRUE(tried);
    EXPECT_TRUE(onDuringScan.isEmpty()) << onDuringScan.join(",").toStdString();
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(",").toStdString();
    EXPECT_TRUE(d.host.Messages().empty()) << d.host.Last().text;
    // Only the shown document grew, from 3 pages plus 6 sheets to 9; b.tif stays at 2.
    EXPECT_EQ(Pages(d.root / "b1/a.tif"), 3 + kSheets);
    EXPECT_EQ(Pages(d.root / "b1/b.tif"), 2);
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "b1").string());
    EXPECT_EQ(Listed(*window), (QStringList{"a", "b"}));
    EXPECT_TRUE(window->isVisible());
    // Once the scan is over the window is the operator's again.
    EXPECT_FALSE(window->IsBusy());
    // After the scan the view reflects the appended pages, and the commands and widgets turned off
    // during the scan are enabled again.
    EXPECT_EQ(view->PageCount(), 3 + kSheets);
    EXPECT_TRUE(window->Command("DeleteDocument")->isEnabled());
    EXPECT_TRUE(window->lstView->isEnabled());
    EXPECT_TRUE(view->btnScannerSetting->isEnabled());
}

// Thirty files make the delete long enough that the busy state can usually be seen, and the checks
// inside the if run only when it was.
TEST_F(ScanWorkspace, DeletingABatchRunsOffTheWindowThreadAndClosesItWhenDone) {
    for (int i = 0; i < 30; ++i) WriteTiff(d.root / "b1" / ("d" + std::to_string(i) + ".tif"), 1);
    OpenBatchNamed(*window, "b1");
    d.host.Answer(quire::MsgResult::Yes);
    window->Command("DeleteBatch")->trigger();
    // Nothing else starts until the folder is gone.
    if (window->IsBusy()) {
        EXPECT_FALSE(window->Command("OpenBatch")->isEnabled());
        EXPECT_FALSE(window->lstView->isEnabled());
    }
    // Busy clears only once the folder is gone and the batch is closed, with the list emptied and
    // OpenBatch back on.
    QTRY_VERIFY(!window->IsBusy());
    EXPECT_FALSE(fs::exists(d.root / "b1"));
    EXPECT_EQ(DeskGlobals::CurrentBatch(), "");
    EXPECT_TRUE(Listed(*window).isEmpty());
    EXPECT_TRUE(window->Command("OpenBatch")->isEnabled());
}

// The split wizard is replaced by one that throws. The command must already have marked the window
// busy, show one Error box carrying the exception text, log it under the command key, and clear
// busy so that SplitDocument is enabled again.
TEST_F(ScanWorkspace, ACommandThatThrowsIsShownAndLeavesTheWindowUsable) {
    WriteTiff(d.root / "b1/a.tif", 2);
    OpenBatchNamed(*window, "b1");
    bool busyInside = false;
    window->RunSplitWizard = [&](const std::string&) -> bool {
        busyInside = window->IsBusy();
        throw std::runtime_error("boom");
    };
    window->Command("mnuSplitDocument")->trigger();
    EXPECT_TRUE(busyInside);
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, "操作出错 [错误-boom]");
    EXPECT_EQ(d.host.Last().title, "Folioria");
    EXPECT_EQ(d.host.Last().icon, quire::MsgIcon::Error);
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(window->Command("SplitDocument")->isEnabled());
    EXPECT_TRUE(fs::exists(d.root / "b1/a.tif"));
    EXPECT_NE(quire::test::ReadFile(LogFile()).find("mnuSplitDocument-Err:boom"),
              std::string::npos);
}

// A three-page 1-bit G4 TIFF is written, with page 2 all white, and the blank page check runs
// twice, once cancelled and once accepted. Both times the window is busy from the command until
// the review closes, and the file keeps its 3 pages.
TEST_F(ScanWorkspace, TheBlankPageReviewRunsOnAfterItsCommandAndHoldsTheWorkspaceTillItEnds) {
    // Pages 1 and 3 carry a mark, page 2 is white.
    const fs::path doc = d.root / "b1/a.tif";
    fs::create_directories(doc.parent_path());
    for (int i = 0; i < 3; ++i) {
        PIX* pix = pixCreate(400, 600, 1);
        if (i != 1) {
            BOX* mark = boxCreate(40, 40, 300, 400);
            // In a 1-bit Leptonica image set bits are black, so pages 1 and 3 carry a black block.
            pixSetInRect(pix, mark);
            boxDestroy(&mark);
        }
        // The first page creates the file with w and later pages append with a; pixWriteTiff
        // returns 0 on success.
        ASSERT_EQ(pixWriteTiff(doc.c_str(), pix, IFF_TIFF_G4, i == 0 ? "w" : "a"), 0);
        pixDestroy(&pix);
    }
    OpenBatchNamed(*window, "b1");
    ASSERT_EQ(window->ScanView1->PageCount(), 3);
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        // The command returns at once: the examination runs on a worker and
        // the review opens without a loop of its own.
        window->Command("mnuCheckBlankPages")->trigger();
        EXPECT_TRUE(window->IsBusy());
        EXPECT_FALSE(window->Command("DeleteDocument")->isEnabled());
        frmBlankReview* review = nullptr;
        // Polls for up to 20 s for the review to become the active modal widget, because the
        // examination runs on a worker.
        for (int waited = 0; !review && waited < 20000; waited += 10) {
            QTest::qWait(10);
            review = qobject_cast<frmBlankReview*>(QApplication::activeModalWidget());
        }
        ASSERT_NE(review, nullptr);
        EXPECT_TRUE(window->IsBusy());
        QTest::mouseClick(accept ? review->cmdOK : review->cmdCancel, Qt::LeftButton);
        // Busy ends only after the review has closed; this waits up to 5 s for it.
        for (int waited = 0; window->IsBusy() && waited < 5000; waited += 10) QTest::qWait(10);
        EXPECT_FALSE(window->IsBusy());
        EXPECT_TRUE(window->Command("DeleteDocument")->isEnabled());
    }
    EXPECT_EQ(Pages(doc), 3);
    EXPECT_TRUE(d.host.Messages().empty()) << d.host.Last().text;
}

// Printing returns once the job has started; the workspace stays printing,
// with the batch's commands off, until the last sheet is out.
TEST_F(ScanWorkspace, PrintingRunsOnAfterItsCommandAndHoldsTheWorkspaceTillItEnds) {
    // Three blank 1-bit pages of widths 400, 500 and 600 are written to a.tif.
    const fs::path doc = d.root / "b1/a.tif";
    fs::create_directories(doc.parent_path());
    for (int i = 0; i < 3; ++i) {
        PIX* pix = pixCreate(400 + 100 * i, 600, 1);
        ASSERT_EQ(pixWriteTiff(doc.c_str(), pix, IFF_TIFF_G4, i == 0 ? "w" : "a"), 0);
        pixDestroy(&pix);
    }
    const fs::path pdf = d.root / "sheets.pdf";
    // Print output is sent to sheets.pdf, and the target is cleared after the wait so that later
    // tests do not print there.
    mdlImageProcess::SetPrintTarget({pdf.string(), 150});
    OpenBatchNamed(*window, "b1");
    ASSERT_EQ(window->ScanView1->PageCount(), 3);
    // Answers the print settings dialog from within its modal loop: it chooses the third print
    // type and presses OK.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<frmPrintSetting*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->optPrintType[2]->setChecked(true);
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    });
    window->Command("Print")->trigger();
    EXPECT_TRUE(window->IsBusy());
    EXPECT_FALSE(window->Command("DeleteDocument")->isEnabled());
    EXPECT_FALSE(window->Command("Print")->isEnabled());
    // Waits up to 60 s for the job to end, after which DeleteDocument is enabled again and the PDF
    // exists.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy(); }, 60000));
    mdlImageProcess::SetPrintTarget({});
    EXPECT_TRUE(window->Command("DeleteDocument")->isEnabled());
    EXPECT_TRUE(fs::is_regular_file(pdf));
    EXPECT_EQ(Pages(doc), 3);
    EXPECT_TRUE(d.host.Messages().empty()) << d.host.Last().text;
}

}  // namespace
