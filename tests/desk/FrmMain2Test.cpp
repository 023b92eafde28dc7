/*
 * Drives a shown FrmMain2 built over a fresh DeskHome for each test, then checks the enabled
 * commands, the document list, the scan view and the status panels after each batch operation.
 * Batch dialogs are answered by helpers that arm a polling timer before they trigger the command.
 * Message boxes go to the fixture's host, which records them and returns an answer the test sets
 * beforehand. Enabled-command sets are compared as sorted lists, so the expected constants need
 * not follow the order in which keys are probed.
 */
#include "desk/FrmMain2.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "DeskFixtures.h"
#include "MainWindowHelpers.h"
#include "desk/frmNewBatch.h"
#include "desk/frmOpenBatch.h"
#include "scan/scanning/ScanView.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;
using namespace desk::test;
using quire::MsgButtons;
using quire::MsgResult;
using quire::test::ReadFile;
using quire::test::WriteFile;

namespace {

// The commands that are enabled, among those whose state is ever changed.
QStringList Enabled(const FrmMain2& window) {
    // Only the keys listed below are probed, so commands such as mnuExit and mnuSelectScanner are
    // checked on their own in the tests.
    QStringList on;
    for (const char* key : {"NewBatch",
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
                            "HelpMe",
                            "mnuNewBatch",
                            "mnuDeleteBatch",
                            "mnuOpenBatch",
                            "mnuCommitBatch",
                            "mnuScanDocument",
                            "mnuDeleteDocument",
                            "mnuPrePage",
                            "mnuNextPage",
                            "mnuGotoPage",
                            "mnuImageProcess"}) {
        if (window.Command(key)->isEnabled()) on << key;
    }
    // Sorting makes the result compare equal to kNoBatch or kEmptyBatch whatever order the keys
    // were visited in.
    on.sort();
    return on;
}

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

// Enabled when no batch is open: creating or opening a batch, plus help.
const QStringList kNoBatch =
    Sorted({"NewBatch", "OpenBatch", "HelpMe", "mnuNewBatch", "mnuOpenBatch"});
// An open batch with no documents adds the batch-level commands and the ones that create
// documents, but none that need a selected document or page.
const QStringList kEmptyBatch =
    Sorted(kNoBatch + QStringList{"SaveBatch", "DeleteBatch", "ScanDocument", "ImportDocument",
                                  "mnuDeleteBatch", "mnuScanDocument"});

// d is declared before window, so the home exists when the window is constructed; the window reads
// its batch root from there, as the first test checks. Showing the window lets the visibility and
// mouse-click checks work.
struct MainWindow : ::testing::Test {
    DeskHome d;
    FrmMain2 window;
    MainWindow() { window.show(); }
};

// A new window has its title, the Batchs root under the home, no current batch, the thumbnail view
// and the single-page view, and only the no-batch commands enabled.
TEST_F(MainWindow, StartsTitledWithNoBatchOpenAndTheMarkerWritten) {
    EXPECT_EQ(window.windowTitle(), "Folioria");
    EXPECT_EQ(DeskGlobals::BatchRoot(), (d.home / "Batchs").string());
    EXPECT_EQ(DeskGlobals::CurrentBatch(), "");
    EXPECT_FALSE(window.ScanView1->ShowToolbar());
    EXPECT_TRUE(window.ScanView1->ShowThumb());
    EXPECT_TRUE(window.ScanView1->IsShowSingleEvenPageView());
    EXPECT_EQ(Enabled(window), kNoBatch);
    EXPECT_TRUE(window.Command("mnuExit")->isEnabled());
    EXPECT_FALSE(window.Command("mnuSelectScanner")->isVisible());
    EXPECT_EQ(window.PanelText(3), "当前选定文档:");
    EXPECT_EQ(window.PanelText(11), "总页数");

    // The marker file is written only when it is missing. Its content is overwritten and a second
    // window is built, and the new content survives, with no message shown.
    ASSERT_TRUE(fs::is_regular_file(d.home / "zeb.dll"));
    WriteFile(d.home / "zeb.dll", "first start");
    FrmMain2 second;
    EXPECT_EQ(ReadFile(d.home / "zeb.dll"), "first start");
    EXPECT_TRUE(d.host.Messages().empty());
}

// Creating b1 makes it both the current batch and the library-wide document root. Panel 8 shows
// the batch name and panel 10 the number of listed documents, 0 here.
TEST_F(MainWindow, NewBatchOpensItEmpty) {
    NewBatchNamed(window, "b1");
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "b1").string());
    EXPECT_EQ(quire::GetDocumentRoot(), (d.root / "b1").string());
    EXPECT_TRUE(Listed(window).isEmpty());
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 0);
    EXPECT_EQ(Enabled(window), kEmptyBatch);
    EXPECT_EQ(window.PanelText(8), "b1");
    EXPECT_EQ(window.PanelText(10), "0");
}

// Only lower-case .tif files directly in the batch folder are listed, without their extension.
// b.TIF, the a.tif.db file and the sub folder are skipped, which leaves a then c. The first row is
// selected and shown at page 1 of 3, so next page is on and previous page is off.
TEST_F(MainWindow, OpenBatchListsItsDocumentsAndShowsTheFirst) {
    WriteTiff(d.root / "b1/a.tif", 3);
    WriteTiff(d.root / "b1/c.tif", 1);
    WriteTiff(d.root / "b1/b.TIF", 1);
    WriteFile(d.root / "b1/a.tif.db", "<Document/>");
    fs::create_directories(d.root / "b1/sub");
    OpenBatchNamed(window, "b1");

    EXPECT_EQ(Listed(window), (QStringList{"a", "c"}));
    EXPECT_TRUE(window.lstView->item(0)->isSelected());
    EXPECT_EQ(window.ScanView1->ImageFullPath(), (d.root / "b1/a.tif").string());
    EXPECT_EQ(window.ScanView1->PageCount(), 3);
    EXPECT_EQ(window.PanelText(4), "a");
    EXPECT_EQ(window.PanelText(6), "1/3");
    EXPECT_EQ(window.PanelText(8), "b1");
    EXPECT_EQ(window.PanelText(10), "2");
    EXPECT_EQ(window.PanelText(2), "");
    EXPECT_TRUE(window.Command("DeleteDocument")->isEnabled());
    EXPECT_TRUE(window.Command("Print")->isEnabled());
    EXPECT_TRUE(window.Command("mnuNextPage")->isEnabled());
    EXPECT_FALSE(window.Command("mnuPrePage")->isEnabled());

    // Clicking the centre of the second row loads c.tif. A busyDepth of 0 afterwards means every
    // busy mark the host received was matched by its release.
    const QRect second = window.lstView->visualItemRect(window.lstView->item(1));
    QTest::mouseClick(window.lstView->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(window.ScanView1->ImageFullPath(), (d.root / "b1/c.tif").string());
    EXPECT_EQ(window.ScanView1->PageCount(), 1);
    EXPECT_TRUE(d.host.Messages().empty());
    EXPECT_EQ(d.host.busyDepth, 0);
}

// No item carries this name, so the helper cancels the dialog. The batch still open is then listed
// again, and b.tif, written after the first open, now appears.
TEST_F(MainWindow, CancellingTheOpenDialogReloadsTheOpenBatch) {
    WriteTiff(d.root / "b1/a.tif", 1);
    OpenBatchNamed(window, "b1");
    WriteTiff(d.root / "b1/b.tif", 1);
    OpenBatchNamed(window, "no such batch");
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "b1").string());
    EXPECT_EQ(Listed(window), (QStringList{"a", "b"}));
}

// A.TIF in upper case is not listed, so the batch opens with nothing shown and only the
// empty-batch commands enabled.
TEST_F(MainWindow, ABatchWithoutTifFilesLeavesTheViewEmpty) {
    WriteTiff(d.root / "b1/A.TIF", 1);
    OpenBatchNamed(window, "b1");
    EXPECT_TRUE(Listed(window).isEmpty());
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 0);
    EXPECT_EQ(Enabled(window), kEmptyBatch);
}

// Answering No to the single Yes/No confirmation leaves the files, the list, the page count and
// the current batch unchanged.
TEST_F(MainWindow, DeleteAnsweredNoChangesNothing) {
    WriteTiff(d.root / "b1/a.tif", 2);
    OpenBatchNamed(window, "b1");
    d.host.Answer(MsgResult::No);
    window.Command("DeleteBatch")->trigger();
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, "确认删除文档包[b1]?");
    EXPECT_EQ(d.host.Last().title, "Folioria");
    EXPECT_EQ(d.host.Last().buttons, MsgButtons::YesNo);
    EXPECT_TRUE(fs::exists(d.root / "b1/a.tif"));
    EXPECT_EQ(Listed(window), QStringList{"a"});
    EXPECT_EQ(window.ScanView1->PageCount(), 2);
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "b1").string());
}

// Yes removes only the open batch's folder and leaves b2. The delete completes asynchronously, so
// the test waits for IsBusy to clear before it checks that the window is back to the no-batch
// state.
TEST_F(MainWindow, DeleteAnsweredYesRemovesTheBatchAndClosesIt) {
    WriteTiff(d.root / "b1/a.tif", 2);
    WriteTiff(d.root / "b2/x.tif", 1);
    OpenBatchNamed(window, "b1");
    d.host.Answer(MsgResult::Yes);
    window.Command("mnuDeleteBatch")->trigger();
    QTRY_VERIFY(!window.IsBusy());
    EXPECT_FALSE(fs::exists(d.root / "b1"));
    EXPECT_TRUE(fs::exists(d.root / "b2/x.tif"));
    EXPECT_EQ(DeskGlobals::CurrentBatch(), "");
    EXPECT_TRUE(Listed(window).isEmpty());
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 0);
    EXPECT_EQ(Enabled(window), kNoBatch);
    EXPECT_EQ(window.PanelText(8), "");
}

// The folder is moved away so the delete fails. Called directly with false, DeleteBatch asks
// nothing first: its only message is the failure, titled FolderDelete, and the batch stays current
// and listed.
TEST_F(MainWindow, ABatchThatCannotBeDeletedStaysOpen) {
    WriteTiff(d.root / "b1/a.tif", 1);
    OpenBatchNamed(window, "b1");
    fs::rename(d.root / "b1", d.root / "moved");
    window.DeleteBatch(false);
    QTRY_VERIFY(!window.IsBusy());
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().title, "FolderDelete");
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "b1").string());
    EXPECT_EQ(Listed(window), QStringList{"a"});
}

// Cancel on the Yes/No/Cancel question about an existing name closes the current batch, leaving
// no-batch commands only. The old rows stay in the list and the files stay on disk.
TEST_F(MainWindow, CancelOnAnExistingNameLeavesNoBatchButKeepsTheList) {
    WriteTiff(d.root / "b1/a.tif", 1);
    OpenBatchNamed(window, "b1");
    d.host.Answer(MsgResult::Cancel);
    NewBatchNamed(window, "b1");
    EXPECT_EQ(d.host.Last().buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(DeskGlobals::CurrentBatch(), "");
    EXPECT_EQ(Listed(window), QStringList{"a"});
    EXPECT_EQ(Enabled(window), kNoBatch);
    EXPECT_TRUE(fs::exists(d.root / "b1/a.tif"));
}

// No on the same question opens the existing batch with its document rather than emptying it.
TEST_F(MainWindow, NoOnAnExistingNameOpensItWithItsDocuments) {
    WriteTiff(d.root / "b1/a.tif", 1);
    d.host.Answer(MsgResult::No);
    NewBatchNamed(window, "b1");
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "b1").string());
    EXPECT_EQ(Listed(window), QStringList{"a"});
}

// Listing a batch whose folder has been removed recreates the folder without showing a message.
TEST_F(MainWindow, AMissingBatchFolderIsMadeAgainWhenListed) {
    NewBatchNamed(window, "b1");
    fs::remove(d.root / "b1");
    window.LoadBatchDocuments();
    EXPECT_TRUE(fs::is_directory(d.root / "b1"));
    EXPECT_TRUE(d.host.Messages().empty());
}

// Exit hides the window and clears the scan view's selection, from page 1 back to 0.
TEST_F(MainWindow, ExitTerminatesTheViewAndClosesTheWindow) {
    WriteTiff(d.root / "b1/a.tif", 1);
    OpenBatchNamed(window, "b1");
    ASSERT_EQ(window.ScanView1->SelectedPageNum(), 1);
    window.Command("mnuExit")->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 0);
}

}  // namespace
