/*
 * Drives the main window's commands through their actions as an operator would, against real TIFF
 * batches in a temporary home. Wizards, the browser and message boxes are replaced by hooks on the
 * window or answered by the scripted host. Each test then checks what the window did to the disk,
 * the document list, the viewer and the status-bar panels. OpenBatch opens batch b1 before each
 * test, while MainWindowAlone starts with no batch and captures the URLs the window asks to open.
 * Dialogs the window shows modally are answered by WhenShown handlers registered before the
 * command is triggered.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <map>
#include <optional>

#include "DeskFixtures.h"
#include "MainWindowHelpers.h"
#include "desk/FrmMain2.h"
#include "desk/frmAbout.h"
#include "desk/frmGotoPage.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "desk/wizards/frmSplitDocumentWizard.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/scanning/ScanView.h"
#include "scan/store/DocumentIndex.h"

namespace fs = std::filesystem;
using namespace desk::test;
using quire::MsgButtons;
using quire::MsgIcon;
using quire::MsgResult;
using quire::test::WriteFile;

namespace {

// A window with batch b1 open: a (2 pages), b (12 pages), c (1 page); a is
// shown.
struct OpenBatch : ::testing::Test {
    // Declared before the window so the home and host exist while the window is built, and are
    // destroyed only after it.
    DeskHome d;
    FrmMain2 window;
    fs::path batch = d.root / "b1";

    OpenBatch() {
        WriteTiff(batch / "a.tif", 2);
        WriteTiff(batch / "b.tif", 12);
        WriteTiff(batch / "c.tif", 1);
        // b has an index file beside it, which deleting or splitting b must remove along with the
        // image.
        WriteFile(batch / "b.tif.db", "<Document/>");
        window.resize(900, 600);
        window.show();
        OpenBatchNamed(window, "b1");
    }

    // Clicks the centre of a list row with the mouse, as the operator picks a document.
    void Click(int row) {
        const QRect r = window.lstView->visualItemRect(window.lstView->item(row));
        QTest::mouseClick(window.lstView->viewport(), Qt::LeftButton, {}, r.center());
    }
    // A command counts as available when its action is enabled.
    bool On(const char* key) const { return window.Command(key)->isEnabled(); }
};

TEST_F(OpenBatch, TheScanButtonHoldsBackBatchDeletionUntilThePanelCloses) {
    QAction* scan = window.Command("ScanDocument");
    // The scan button is checkable: triggering it checks it and opens the scan profile panel.
    scan->trigger();
    EXPECT_TRUE(scan->isChecked());
    EXPECT_TRUE(window.ScanView1->ShowScanProfile());
    // While the panel is open both batch-deletion actions are disabled, but importing stays
    // allowed.
    EXPECT_FALSE(On("DeleteBatch"));
    EXPECT_FALSE(On("mnuDeleteBatch"));
    EXPECT_TRUE(On("ImportDocument"));
    EXPECT_EQ(window.PanelText(2), "");

    // The menu item changes nothing while the button is down.
    window.Command("mnuScanDocument")->trigger();
    EXPECT_TRUE(scan->isChecked());
    EXPECT_TRUE(window.ScanView1->ShowScanProfile());

    // Closing the panel from the viewer unchecks the button and enables deletion again.
    emit window.ScanView1->CloseScanProfile();
    EXPECT_FALSE(scan->isChecked());
    EXPECT_TRUE(On("DeleteBatch"));

    window.Command("mnuScanDocument")->trigger();
    EXPECT_TRUE(scan->isChecked());
    EXPECT_TRUE(window.ScanView1->ShowScanProfile());
    // Triggering the checked button closes the panel.
    scan->trigger();
    EXPECT_FALSE(window.ScanView1->ShowScanProfile());
    EXPECT_TRUE(On("DeleteBatch"));
    EXPECT_TRUE(d.host.Messages().empty());
}

TEST_F(OpenBatch, DeletingAMiddleDocumentShowsTheOneThatTookItsPlace) {
    Click(1);
    // Refusing the confirmation leaves both the file and the list untouched.
    d.host.Answer(MsgResult::No);
    window.Command("DeleteDocument")->trigger();
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, "确认删除文档[b]?");
    EXPECT_EQ(d.host.Last().title, "删除文档");
    EXPECT_EQ(d.host.Last().buttons, MsgButtons::YesNo);
    EXPECT_TRUE(fs::exists(batch / "b.tif"));
    EXPECT_EQ(Listed(window), (QStringList{"a", "b", "c"}));

    d.host.Answer(MsgResult::Yes);
    // The menu item deletes in the same way as the toolbar command.
    window.Command("mnuDeleteDocument")->trigger();
    EXPECT_FALSE(fs::exists(batch / "b.tif"));
    EXPECT_FALSE(fs::exists(batch / "b.tif.db"));
    EXPECT_EQ(Listed(window), (QStringList{"a", "c"}));
    // Row 1 now holds c, the document after the removed one, and it is the one shown.
    EXPECT_TRUE(window.lstView->item(1)->isSelected());
    EXPECT_EQ(window.ScanView1->ImageFullPath(), (batch / "c.tif").string());
    EXPECT_EQ(window.PanelText(4), "c");
    EXPECT_EQ(window.PanelText(6), "1/1");
    EXPECT_EQ(window.PanelText(10), "2");
    EXPECT_EQ(window.PanelText(2), "");
    // The busy depth is back to 0 once the delete is done.
    EXPECT_EQ(d.host.busyDepth, 0);
}

TEST_F(OpenBatch, DeletingTheLastDocumentsEmptiesTheViewAndDisablesTheDocumentCommands) {
    // Starting from the last row, each delete shows whichever document is now last, until none
    // remain.
    Click(2);
    // fallback answers Yes to every confirmation, not only the next one.
    d.host.fallback = MsgResult::Yes;
    window.Command("DeleteDocument")->trigger();
    EXPECT_EQ(Listed(window), (QStringList{"a", "b"}));
    EXPECT_TRUE(window.lstView->item(1)->isSelected());
    EXPECT_EQ(window.ScanView1->ImageFullPath(), (batch / "b.tif").string());
    // After c goes, b is shown from the first of its 12 pages.
    EXPECT_EQ(window.PanelText(6), "1/12");

    window.Command("DeleteDocument")->trigger();
    window.Command("DeleteDocument")->trigger();
    EXPECT_TRUE(Listed(window).isEmpty());
    // With no document left the viewer reports page 0.
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 0);
    for (const char* key : {"DeleteDocument", "SplitDocument", "MergeDocument", "CommitBatch",
                            "Print", "DeletePage", "mnuGotoPage", "mnuNextPage"}) {
        EXPECT_FALSE(On(key)) << key;
    }
    EXPECT_TRUE(On("ImportDocument"));
    EXPECT_EQ(window.PanelText(4), "");
    EXPECT_EQ(window.PanelText(6), "");
    // Panel 12, the batch's page total, falls to 0; the batch folder itself remains, empty.
    EXPECT_EQ(window.PanelText(12), "0");
    EXPECT_TRUE(fs::is_directory(batch));
    EXPECT_TRUE(fs::is_empty(batch));
}

TEST_F(OpenBatch, ADocumentThatCannotBeDeletedIsShownAgainWithTheMessage) {
    // Gone behind the window's back: the delete fails.
    fs::remove(batch / "a.tif");
    // Answering Yes means two messages are expected: the confirmation and then the error.
    d.host.Answer(MsgResult::Yes);
    window.Command("DeleteDocument")->trigger();
    ASSERT_EQ(d.host.Messages().size(), 2u);
    EXPECT_EQ(d.host.Last().text, "删除文档失败!");
    EXPECT_EQ(d.host.Last().title, "Folioria");
    EXPECT_EQ(d.host.Last().icon, MsgIcon::Error);
    EXPECT_EQ(Listed(window), (QStringList{"a", "b", "c"}));
    // The list keeps all three documents and the viewer shows a again, even though its file is
    // gone.
    EXPECT_EQ(window.ScanView1->ImageFullPath(), (batch / "a.tif").string());
    // The failed delete of a leaves b's index alone.
    EXPECT_TRUE(fs::exists(batch / "b.tif.db"));
}

// One entry typed into the go-to dialog and its expected outcome.
struct GotoCase {
    const char* typed;
    int page;             // the page selected afterwards
    const char* message;  // empty: none
};

class GoToPage : public OpenBatch, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(GoToPage, MovesOnlyToAPageOfTheDocument) {
    Click(1);
    // Starting on page 2 of b lets an ignored entry be seen as staying on 2.
    window.Command("mnuNextPage")->trigger();
    ASSERT_EQ(window.ScanView1->SelectedPageNum(), 2);
    std::optional<QString> shownCount;
    // The handler runs once the dialog opens: it reads the page count and the prefilled page,
    // types the entry and presses OK.
    WhenShown<frmGotoPage>([&](frmGotoPage& dialog) {
        shownCount = dialog.lblPageCount->text();
        EXPECT_EQ(dialog.txtPage->text(), "2");
        dialog.txtPage->clear();
        TypeText(dialog.txtPage, GetParam().typed);
        QTest::mouseClick(dialog.cmdOk, Qt::LeftButton);
    });
    window.Command("mnuGotoPage")->trigger();
    // The dialog's count label showed b's 12 pages.
    EXPECT_EQ(shownCount, "12");
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), GetParam().page);
    if (*GetParam().message) {
        ASSERT_EQ(d.host.Messages().size(), 1u);
        EXPECT_EQ(d.host.Last().text, GetParam().message);
        EXPECT_EQ(d.host.Last().title, "跳转页");
        EXPECT_EQ(d.host.Last().icon, MsgIcon::Error);
    } else {
        EXPECT_TRUE(d.host.Messages().empty());
    }
}

// 0 and 13 are out of range and keep page 2 with an error; a non-digit such as x also keeps page 2
// but shows nothing.
INSTANTIATE_TEST_SUITE_P(Typed, GoToPage,
                         ::testing::Values(GotoCase{"3", 3, ""}, GotoCase{"12", 12, ""},
                                           GotoCase{"0", 2, "跳转页数不能少于1!"},
                                           GotoCase{"13", 2, "跳转页数不能大于总页数!"},
                                           GotoCase{"x", 2, ""}));

// Cancel ignores the typed page; with a shown on page 1, the page stays 1.
TEST_F(OpenBatch, CancellingTheGoToDialogStaysOnThePage) {
    WhenShown<frmGotoPage>([](frmGotoPage& dialog) {
        dialog.txtPage->setText("2");
        QTest::mouseClick(dialog.cmdCancle, Qt::LeftButton);
    });
    window.Command("mnuGotoPage")->trigger();
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 1);
}

TEST_F(OpenBatch, TheStatusBarShowsThePageOfTheCountAndTheBatchsPages) {
    Click(1);
    window.ScanView1->GotoPage(3);
    EXPECT_EQ(window.PanelText(4), "b");
    EXPECT_EQ(window.PanelText(6), "3/12");
    EXPECT_EQ(window.PanelText(8), "b1");
    EXPECT_EQ(window.PanelText(10), "3");
    EXPECT_EQ(window.PanelText(11), "总页数");
    // The batch total is 2 + 12 + 1 = 15 pages across a, b and c.
    EXPECT_EQ(window.PanelText(12), "15");
    // The page menus follow the viewer's own moves.
    EXPECT_TRUE(On("mnuPrePage"));
    EXPECT_TRUE(On("mnuNextPage"));
    // Jumping to page 12, the last, disables the next-page item.
    window.Command("mnuLastPage")->trigger();
    EXPECT_EQ(window.PanelText(6), "12/12");
    EXPECT_FALSE(On("mnuNextPage"));
}

TEST_F(OpenBatch, PageKeysTurnPagesWhateverHasTheFocus) {
    Click(1);
    window.activateWindow();
    // Key clicks need an active window, so the test waits for it first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.lstView->setFocus();
    // Two page-downs with the list focused move from page 1 to 3, and a page-up in the viewer goes
    // back to 2; the list selection stays on b.
    QTest::keyClick(window.lstView, Qt::Key_PageDown);
    QTest::keyClick(window.lstView, Qt::Key_PageDown);
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 3);
    QTest::keyClick(window.ScanView1, Qt::Key_PageUp);
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 2);
    EXPECT_TRUE(window.lstView->item(1)->isSelected());
}

struct CommitCase {
    // What the stubbed commit wizard reports: whether the export worked and whether it asked for
    // the batch to be deleted.
    bool success, deleteBatch;
};

class Export : public OpenBatch, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(Export, DeletesTheBatchWithoutAskingOnlyWhenTheWizardSaysBoth) {
    std::vector<std::string> handed;
    // The hook records the document ids it is handed and returns the case's result.
    window.RunCommitWizard = [&](const std::vector<std::string>& aryDocs) {
        handed = aryDocs;
        return FrmMain2::CommitResult{GetParam().success, GetParam().deleteBatch};
    };
    window.Command("CommitBatch")->trigger();
    // QTRY_VERIFY keeps processing events until the window is no longer busy.
    QTRY_VERIFY(!window.IsBusy());
    EXPECT_EQ(handed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(d.host.Messages().empty());
    // Only success together with the delete flag removes the batch, with no confirmation asked;
    // for example {false, true} keeps it.
    const bool gone = GetParam().success && GetParam().deleteBatch;
    EXPECT_EQ(fs::exists(batch), !gone);
    EXPECT_EQ(DeskGlobals::CurrentBatch(), gone ? "" : batch.string());
    EXPECT_EQ(Listed(window).size(), gone ? 0 : 3);
    EXPECT_EQ(On("ImportDocument"), !gone);
    EXPECT_EQ(On("CommitBatch"), !gone);
    EXPECT_EQ(window.PanelText(8), gone ? "" : "b1");
    EXPECT_EQ(window.PanelText(2), "");
}

// One case has both flags set and each other case has just one.
INSTANTIATE_TEST_SUITE_P(Results, Export,
                         ::testing::Values(CommitCase{true, true}, CommitCase{true, false},
                                           CommitCase{false, true}));

TEST_F(OpenBatch, TheWizardsAreHandedTheDocumentAndTheList) {
    Click(1);
    std::string splitPath, barcode;
    // The real split wizard opens with the window as parent and is handed b's path; it is rejected
    // at once.
    WhenShown<frmSplitDocumentWizard>([&](frmSplitDocumentWizard& wizard) {
        EXPECT_EQ(wizard.parentWidget(), &window);
        splitPath = wizard.ImageFullPath();
        barcode = wizard.ShowBarcodeSplit();
        wizard.reject();
    });
    window.Command("mnuSplitDocument")->trigger();
    EXPECT_EQ(splitPath, (batch / "b.tif").string());
    // The barcode split option arrives as the text True.
    EXPECT_EQ(barcode, "True");

    std::vector<std::string> docs;
    WhenShown<frmCommitDocumentWizard>([&](frmCommitDocumentWizard& wizard) {
        docs = wizard.aryDocs;
        wizard.reject();
    });
    // The real commit wizard receives the document ids in list order.
    window.Command("mnuCommitBatch")->trigger();
    EXPECT_EQ(docs, (std::vector<std::string>{"a", "b", "c"}));
    // Closed without a result: every document stays.
    EXPECT_EQ(Listed(window), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(fs::exists(batch / "b.tif"));
}

TEST_F(OpenBatch, ASuccessfulSplitReplacesTheDocumentByItsParts) {
    Click(1);
    window.RunSplitWizard = [&](const std::string& path) {
        // The stub writes two parts of 5 and 7 pages and reports success only when handed b's
        // path.
        WriteTiff(batch / "b1part.tif", 5);
        WriteTiff(batch / "b2part.tif", 7);
        return path == (batch / "b.tif").string();
    };
    window.Command("SplitDocument")->trigger();
    EXPECT_FALSE(fs::exists(batch / "b.tif"));
    EXPECT_FALSE(fs::exists(batch / "b.tif.db"));
    EXPECT_EQ(Listed(window), (QStringList{"a", "b1part", "b2part", "c"}));
    // The total stays 15 because the parts hold 5 + 7 = 12 pages, the same as b.
    EXPECT_EQ(window.PanelText(12), "15");
    EXPECT_TRUE(d.host.Messages().empty());
}

TEST_F(OpenBatch, AMergeOfSeveralDocumentsListsTheBatchAgain) {
    int merges = 0;
    // The merge stub removes c by itself, so the list can only lose c if the window reads the
    // batch from disk again.
    window.RunMergeWizard = [&] {
        ++merges;
        fs::remove(batch / "c.tif");
    };
    window.Command("MergeDocument")->trigger();
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(Listed(window), (QStringList{"a", "b"}));
    EXPECT_TRUE(d.host.Messages().empty());
}

// One refused command: how many documents are left, whether a row stays selected, and the message
// expected, if any.
struct RefusalCase {
    const char* name;
    const char* command;
    int documents;   // documents left in the batch
    bool selection;  // a list item stays selected
    const char* text;
    const char* title;
};

class Refusal : public OpenBatch, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, OnlyTellsTheOperator) {
    const auto& c = GetParam();
    const char* names[] = {"a", "b", "c"};
    // Removes documents from the end down to the wanted count (1 keeps only a), then lists the
    // batch again.
    for (int i = c.documents; i < 3; ++i) fs::remove(batch / (std::string(names[i]) + ".tif"));
    window.LoadBatchDocuments();
    // Clearing the selection leaves no highlighted document.
    if (!c.selection) window.lstView->clearSelection();
    bool wizardShown = false;
    window.RunSplitWizard = [&](const std::string&) { return wizardShown = true; };
    window.RunMergeWizard = [&] { wizardShown = true; };
    window.RunCommitWizard = [&](const std::vector<std::string>&) {
        wizardShown = true;
        return FrmMain2::CommitResult{true, true};
    };
    window.Command(c.command)->trigger();
    // No hook may run for a refused command.
    EXPECT_FALSE(wizardShown);
    if (*c.text) {
        ASSERT_EQ(d.host.Messages().size(), 1u);
        EXPECT_EQ(d.host.Last().text, c.text);
        EXPECT_EQ(d.host.Last().title, c.title);
        EXPECT_EQ(d.host.Last().icon, MsgIcon::Information);
    } else {
        EXPECT_TRUE(d.host.Messages().empty());
    }
    EXPECT_EQ(Listed(window).size(), c.documents);
    EXPECT_TRUE(fs::is_directory(batch));
    EXPECT_EQ(window.PanelText(2), "");
}

// Splitting an empty batch and deleting without a selection stay silent, and the other cases
// explain the refusal; each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Commands, Refusal,
    ::testing::Values(RefusalCase{"MergeOfOne", "MergeDocument", 1, true,
                                  "当前只有一个文档，不需要合并！", "合并文档"},
                      RefusalCase{"SplitWithoutSelection", "SplitDocument", 3, false,
                                  "请选择要分割的文档!", "分割文档"},
                      RefusalCase{"SplitOfNone", "SplitDocument", 0, false, "", ""},
                      RefusalCase{"ExportOfNone", "CommitBatch", 0, false,
                                  "当前文档包没有文档，不能导出！", "导出文档包"},
                      RefusalCase{"DeleteWithoutSelection", "DeleteDocument", 3, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenBatch, TheImageProcessingItemsAlwaysSave) {
    // The save-processing item is checked from the start and stays checked when triggered.
    QAction* save = window.Command("mnuSaveProcess");
    EXPECT_TRUE(save->isChecked());
    save->trigger();
    EXPECT_TRUE(save->isChecked());
    window.Command("mnuDespeckle")->trigger();
    EXPECT_EQ(window.PanelText(2), "");
}

// The window with no batch open; OpenUrl is replaced so no browser starts and every requested URL
// is kept.
struct MainWindowAlone : ::testing::Test {
    DeskHome d;
    FrmMain2 window;
    std::vector<QUrl> opened;
    bool browserWorks = true;
    MainWindowAlone() {
        window.OpenUrl = [this](const QUrl& url) {
            opened.push_back(url);
            // browserWorks decides whether the open counts as done.
            return browserWorks;
        };
    }
};

TEST_F(MainWindowAlone, HelpOpensTheGuideInTheBrowserOrSaysWhyNot) {
    const std::string guide = FrmMain2::HelpFilePath();
    // The guide is looked for in the home folder under a fixed file name.
    EXPECT_EQ(fs::path(guide), d.home / "Folioria用户使用指南.htm");

    // Without the guide file nothing is opened, and the error message starts with a fixed prefix
    // and contains the guide's path.
    window.Command("HelpMe")->trigger();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text.rfind("打开用户详细使用手册时出错 [错误-", 0), 0u)
        << d.host.Last().text;
    EXPECT_NE(d.host.Last().text.find(guide), std::string::npos);
    EXPECT_EQ(d.host.Last().title, "Folioria");

    WriteFile(guide, "<html></html>");
    // Once the file exists, the menu item opens it as a local-file URL and adds no message.
    window.Command("mnuHelpManual")->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(guide)));
    EXPECT_EQ(d.host.Messages().size(), 1u);

    // A browser that fails gives the same error prefix as a missing file.
    browserWorks = false;
    window.Command("HelpMe")->trigger();
    ASSERT_EQ(d.host.Messages().size(), 2u);
    EXPECT_EQ(d.host.Last().text.rfind("打开用户详细使用手册时出错 [错误-", 0), 0u);
}

TEST_F(MainWindowAlone, TheAboutBoxShowsTheBuildsVersion) {
    QString caption, version;
    WhenShown<frmAbout>([&](frmAbout& about) {
        caption = about.windowTitle();
        version = about.lblVersion->text();
        QTest::mouseClick(about.cmdOK, Qt::LeftButton);
    });
    window.Command("mnuAbout")->trigger();
    EXPECT_EQ(caption, "关于Folioria");
    // The label must be two spaces, the label text, then three dot-separated numbers.
    EXPECT_TRUE(QRegularExpression("^  版本号：\\d+\\.\\d+\\.\\d+$").match(version).hasMatch())
        << version.toStdString();
}

// Start options as given at launch (batch name, document id, page) and the expected outcome.
struct StartCase {
    const char* name;
    desk::StartOptions options;
    const char* shown;  // the document shown, empty for none
    int page;
    const char* message;
};

class StartOptions : public MainWindowAlone, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartOptions, OpenTheBatchDocumentAndPage) {
    const auto& c = GetParam();
    WriteTiff(d.root / "b1/C1.tif", 1);
    WriteTiff(d.root / "b1/D2.tif", 3);
    window.show();
    // The options are applied to a shown window whose batch b1 holds C1 (1 page) and D2 (3 pages).
    window.ApplyStartOptions(c.options);
    if (*c.message) {
        ASSERT_EQ(d.host.Messages().size(), 1u);
        EXPECT_EQ(d.host.Last().text, c.message);
    } else {
        EXPECT_TRUE(d.host.Messages().empty());
    }
    const bool opened = *c.shown != 0;
    EXPECT_EQ(DeskGlobals::GetCurrentBatchName(), opened ? "b1" : "");
    EXPECT_EQ(window.ScanView1->ImageFullPath(),
              opened ? (d.root / "b1" / (std::string(c.shown) + ".tif")).string() : "");
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), c.page);
    // The window stays usable: a batch can still be made.
    EXPECT_TRUE(window.Command("NewBatch")->isEnabled());
    EXPECT_EQ(window.Command("ImportDocument")->isEnabled(), opened);
}

// A batch alone shows its first document C1 on page 1; a missing document falls back to C1 with a
// message; a page beyond D2's 3 keeps page 1; a missing batch or one reached through .. opens
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Options, StartOptions,
    ::testing::Values(
        StartCase{"DocumentAndPage", {"b1", "D2", "2"}, "D2", 2, ""},
        StartCase{"BatchAlone", {"b1", "", ""}, "C1", 1, ""},
        StartCase{"MissingBatch", {"nope", "D2", "2"}, "", 0, "请选择要打开的文档包!"},
        StartCase{"BatchOutsideTheRoot", {"../b1", "", ""}, "", 0, "请选择要打开的文档包!"},
        StartCase{"MissingDocument", {"b1", "D9", "2"}, "C1", 1, "文档包[b1]中没有文档[D9]!"},
        StartCase{"PageBeyondTheCount", {"b1", "D2", "4"}, "D2", 1, "跳转页数不能大于总页数!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowAlone, TheListKeepsItsWidthAtTheRightWhenTheWindowResizes) {
    window.show();
    // The list width is 2295 twips in pixels at the window's DPI: at 96 DPI, 2295 * 96 / 1440 =
    // 153 with integer division.
    const int listWidth = 2295 * window.logicalDpiX() / 1440;
    for (const QSize size : {QSize(1000, 700), QSize(700, 500), QSize(1200, 800)}) {
        window.resize(size);
        QApplication::processEvents();
        const QWidget* area = window.centralWidget();
        const QRect list = window.lstView->geometry();
        // The list hugs the right edge and fills the height; the viewer ends 50 twips before the
        // list, which is 3 pixels at 96 DPI.
        EXPECT_EQ(list.right(), area->width() - 1);
        EXPECT_EQ(list.width(), listWidth);
        EXPECT_EQ(list.height(), area->height());
        EXPECT_EQ(window.ScanView1->geometry().width(),
                  list.left() - 50 * window.logicalDpiX() / 1440);
        EXPECT_EQ(window.ScanView1->height(), area->height());
    }
}

}  // namespace

namespace {

// Opening the scan panel keeps b on page 2 instead of loading the document again.
TEST_F(OpenBatch, OpeningTheScanPanelKeepsTheShownPage) {
    Click(1);
    window.ScanView1->GotoPage(2);
    window.Command("ScanDocument")->trigger();
    EXPECT_EQ(window.ScanView1->ImageFullPath(), (batch / "b.tif").string());
    EXPECT_EQ(window.ScanView1->SelectedPageNum(), 2);
}

// The batch's files with their bytes.
std::map<std::string, std::string> BatchBytes(const fs::path& batch) {
    // Only regular files in the top folder are read, keyed by file name.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(batch)) {
        if (e.is_regular_file())
            files[e.path().filename().string()] = quire::test::ReadFile(e.path());
    }
    return files;
}

// A split is one step of the batch: 页管理's undo takes it back, source
// included, byte for byte, and redo makes it again.
TEST_F(OpenBatch, UndoAndRedoOfThePageMenuTakeASplitBackAndMakeItAgain) {
    Click(1);
    // Snapshot taken before the split, compared byte for byte after the undo.
    const auto before = BatchBytes(batch);
    window.RunSplitWizard = [&](const std::string&) {
        WriteTiff(batch / "b1part.tif", 5);
        WriteTiff(batch / "b2part.tif", 7);
        return true;
    };
    window.Command("SplitDocument")->trigger();
    ASSERT_EQ(Listed(window), (QStringList{"a", "b1part", "b2part", "c"}));
    const auto after = BatchBytes(batch);
    window.Command("mnuUndo")->trigger();
    EXPECT_TRUE(BatchBytes(batch) == before);
    EXPECT_EQ(Listed(window), (QStringList{"a", "b", "c"}));
    window.Command("mnuRedo")->trigger();
    EXPECT_TRUE(BatchBytes(batch) == after);
    EXPECT_EQ(Listed(window), (QStringList{"a", "b1part", "b2part", "c"}));
    EXPECT_TRUE(d.host.Messages().empty());
    // Nothing further to redo: said so, nothing changed.
    window.Command("mnuRedo")->trigger();
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, quire::kHistoryNothingToRedo);
    EXPECT_TRUE(BatchBytes(batch) == after);
}

// The blank-page review before a split writes the operator's verdicts to
// the index; a split cancelled after it keeps them there when the viewer
// leaves the document.
TEST_F(OpenBatch, AReviewBeforeACancelledSplitKeepsItsVerdicts) {
    window.ScanView1->WillSaveTifDB(true);  // the viewer saves its record on leaving
    Click(1);
    window.RunSplitWizard = [&](const std::string&) {
        // The stub writes a review record for b's 12 pages with page 3 marked blank and checked,
        // then cancels the split.
        auto record = std::make_shared<Document>();
        record->DocumentID = "b";
        for (int i = 1; i <= 12; ++i) {
            auto page = std::make_shared<Page>();
            page->PageNo = std::to_string(i);
            page->IsBlankPage = i == 3;
            page->BlankChecked = i == 3;
            record->AddPage(page);
        }
        EXPECT_TRUE(quire::SaveDocumentToTifDB(record));
        return false;
    };
    window.Command("SplitDocument")->trigger();
    // Clicking a makes the viewer leave b, which is when it saves its record.
    Click(0);
    const std::string index = quire::test::ReadFile(batch / "b.tif.db");
    // The saved index still carries the checked verdict.
    EXPECT_NE(index.find("BlankChecked=\"True\""), std::string::npos) << index;
}

}  // namespace
