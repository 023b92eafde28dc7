// The main window's commands: their wiring to the toolbar, menus and keys,
// the document, page and wizard commands, help, and the reactions to the
// scan view's events.

#include "desk/FrmMain2.h"

#include <QAction>
#include <QDesktopServices>
#include <QListWidget>
#include <QPointer>
#include <QUrl>
#include <filesystem>
#include <stdexcept>
#include <tuple>

#include "barcode/LibraryFolder.h"
#include "desk/BatchFolders.h"
#include "desk/BlankPageCommands.h"
#include "desk/CommandStates.h"
#include "desk/DeskFileHelpers.h"
#include "desk/DeskGlobals.h"
#include "desk/GotoPageRule.h"
#include "desk/frmAbout.h"
#include "desk/frmGotoPage.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "desk/wizards/frmMergeDocumentWizard.h"
#include "desk/wizards/frmSplitDocumentWizard.h"
#include "scan/docops/BatchRunHistory.h"
#include "scan/scanning/ScanView.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/HostSlot.h"
#include "scan/viewing/ImageView.h"

namespace {

constexpr const char* kHelpFileName = "Folioria用户使用指南.htm";

// Removes a document's image file and then its page index. The index alone
// is never removed: a document whose image stays keeps its index.
bool DeleteDocumentFiles(const std::string& sImagePath) {
    if (!DeskFileHelpers::FileDelete(sImagePath)) return false;
    DeskFileHelpers::FileDelete(sImagePath + ".db");
    return true;
}

// The document commands act on the document shown, which must be the one
// highlighted in the list; when a load failed they differ, and the command
// is refused rather than guessing which one was meant.
bool ShownIsSelected(const QListWidget& list, const ScanView& view) {
    const auto selected = list.selectedItems();
    if (selected.isEmpty()) return true;
    if (DeskGlobals::GetDocumentFilePath(selected.front()->text().toStdString()) ==
        view.ImageFullPath()) {
        return true;
    }
    quire::MsgBox("当前显示的文档不是选定的文档，没有执行该操作。", DeskGlobals::kAppTitle,
                  quire::MsgIcon::Information);
    return false;
}

// 页管理's undo and redo: the shown document's page steps and the batch's
// split and merge steps are one timeline, newest first. Whether the next one
// is the batch's:
bool BatchStepIsNext(FrmMain2& window, bool undo) {
    const std::string batch = DeskGlobals::CurrentBatch();
    return !batch.empty() && quire::ChooseStep(undo, window.ScanView1->ImageFullPath(), batch) ==
                                 quire::StepSource::Batch;
}

// A split or merge undone or redone: the viewer lets go of its document
// first (its record goes to the index, which the step then compares).
quire::HistoryOutcome StepBatch(FrmMain2& window, bool undo) {
    window.ScanView1->ClearAll();
    const std::string batch = DeskGlobals::CurrentBatch();
    return undo ? quire::BatchRunStep::Undo(batch) : quire::BatchRunStep::Redo(batch);
}

void TakeBlankVerdicts(ImageView& view) {
    const DocumentPtr& record = view.CurrentDocument();
    if (!record) return;
    const DocumentPtr onDisk = quire::GetDocumentForTifDB(record->DocumentID);
    if (!onDisk || onDisk->PageCount() != record->PageCount()) return;
    for (int i = 1; i <= record->PageCount(); ++i) {
        const PagePtr page = record->GetPage(i), saved = onDisk->GetPage(i);
        if (!page || !saved || !saved->BlankChecked) continue;
        page->IsBlankPage = saved->IsBlankPage;
        page->BlankChecked = true;
    }
}

}  // namespace

std::string FrmMain2::HelpFilePath() { return (quire::LibraryFolder() / kHelpFileName).string(); }

void FrmMain2::OnCommand(const std::string& key, std::function<void()> work) {
    connect(Command(key), &QAction::triggered, this, [this, key, work] {
        if (!quire::RunCommandSlot(DeskGlobals::kAppTitle, DeskGlobals::kAppTitle, key,
                                   [&] { RunCommand(work); }))
            RefreshCommandStates();
    });
}

void FrmMain2::OnPlain(const std::string& key, std::function<void()> work) {
    connect(Command(key), &QAction::triggered, this, [this, key, work] {
        if (!quire::RunCommandSlot(DeskGlobals::kAppTitle, DeskGlobals::kAppTitle, key, work))
            RefreshCommandStates();
    });
}

void FrmMain2::WireCommands() {
    RunSplitWizard = [this](const std::string& sImageFullPath) {
        std::unique_ptr<frmSplitDocumentWizard> wizard;
        {
            quire::BusyPointer busy;
            wizard = std::make_unique<frmSplitDocumentWizard>(this);
            wizard->ImageFullPath(sImageFullPath);
            wizard->ShowBarcodeSplit("True");
        }
        wizard->exec();
        return wizard->SplitSucess();
    };
    RunMergeWizard = [this] {
        frmMergeDocumentWizard wizard(this);
        wizard.exec();
    };
    RunCommitWizard = [this](const std::vector<std::string>& aryDocs) {
        frmCommitDocumentWizard wizard(this);
        wizard.aryDocs = aryDocs;
        wizard.exec();
        return CommitResult{wizard.IsCommitSuccess(), wizard.IsDeleteBatch()};
    };
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // Batch commands run the common frame themselves.
    for (const char* key : {"NewBatch", "mnuNewBatch"}) OnPlain(key, [this] { NewBatch(); });
    for (const char* key : {"OpenBatch", "mnuOpenBatch"}) OnPlain(key, [this] { OpenBatch(); });
    OnPlain("SaveBatch", [this] { SaveBatch(); });
    for (const char* key : {"DeleteBatch", "mnuDeleteBatch"}) {
        OnPlain(key, [this] { DeleteBatch(true); });
    }
    connect(Command("ScanDocument"), &QAction::toggled, this, &FrmMain2::OnScanButton);
    OnPlain("mnuScanDocument", [this] { OnScanMenu(); });
    for (const char* key : {"ImportDocument", "mnuImportDocument"}) {
        OnPlain(key, [this] { ImportDocument(); });
    }
    for (const char* key : {"DeleteDocument", "mnuDeleteDocument"}) {
        OnPlain(key, [this] { DeleteDocument(); });
    }
    for (const char* key : {"SplitDocument", "mnuSplitDocument"}) {
        OnPlain(key, [this] { SplitDocument(); });
    }
    for (const char* key : {"MergeDocument", "mnuMergeDocument"}) {
        OnPlain(key, [this] { MergeDocument(); });
    }
    for (const char* key : {"CommitBatch", "mnuCommitBatch"}) {
        OnPlain(key, [this] { CommitBatch(); });
    }
    for (const char* key : {"HelpMe", "mnuHelpManual"}) OnPlain(key, [this] { OpenHelpFile(); });

    using desk::Activity;
    // The job prints on after the command returns: the workspace stays
    // printing until it ends.
    OnCommand("Print", [this] {
        RunBusyUntilEnded(Activity::Printing, [this](std::function<void()> ended) {
            ScanView1->ImagePrint(std::move(ended));
        });
    });
    OnCommand("AppendPageFromFile",
              [this] { RunBusy(Activity::PageEdit, [this] { ScanView1->AppendPageFromFile(); }); });
    OnCommand("InsertPageFromFile",
              [this] { RunBusy(Activity::PageEdit, [this] { ScanView1->InsertPageFromFile(); }); });
    for (const char* key : {"DeletePage", "mnuDeletePage"}) {
        OnCommand(key,
                  [this] { RunBusy(Activity::PageEdit, [this] { ScanView1->DeletePage(); }); });
    }
    const auto stepHistory = [this](bool undo) {
        if (!BatchStepIsNext(*this, undo)) {
            // The shown document's own step, or its "nothing to undo".
            RunBusy(Activity::PageEdit, [this, undo] {
                undo ? ScanView1->ImageView1->UndoEdit() : ScanView1->ImageView1->RedoEdit();
            });
            return;
        }
        quire::HistoryOutcome outcome;
        RunBusy(Activity::FileWork, [&] { outcome = StepBatch(*this, undo); });
        // The list is read again whatever the step did.
        LoadBatchDocuments();
        if (!outcome.Done()) {
            quire::MsgBoxLater(outcome.message, undo ? "撤销" : "重做",
                               outcome.result == quire::HistoryResult::Nothing
                                   ? quire::MsgIcon::Information
                                   : quire::MsgIcon::Error);
        }
    };
    OnCommand("mnuUndo", [stepHistory] { stepHistory(true); });
    OnCommand("mnuRedo", [stepHistory] { stepHistory(false); });
    // The review runs on after the command returns: the workspace stays a
    // page edit until it ends.
    for (const auto& [key, deleteBlank] :
         {std::pair{"mnuCheckBlankPages", false}, std::pair{"mnuDeleteBlankPages", true}}) {
        OnCommand(key, [this, deleteBlank = deleteBlank] {
            RunBusyUntilEnded(Activity::PageEdit, [this, deleteBlank](std::function<void()> ended) {
                desk::ReviewBlankPages(this, *ScanView1->ImageView1, deleteBlank,
                                       [ended](desk::BlankReviewEnd) { ended(); });
            });
        });
    }
    OnCommand("mnuAppendPageFromFile", [this] {
        RunPageCommand("从电脑中追加页...", [this] { ScanView1->AppendPageFromFile(); });
    });
    OnCommand("mnuInsertPageFromFile", [this] {
        RunPageCommand("从电脑中插入页...", [this] { ScanView1->InsertPageFromFile(); });
    });

    OnPlain("mnuSelectScanner", [this] { ScanView1->SelectScanner(); });
    connect(Command("mnuShowThumb"), &QAction::toggled, this,
            [this](bool on) { ScanView1->ShowThumb(on); });
    OnPlain("mnuExit", [this] { close(); });

    // Page navigation from the menus refreshes the command states only.
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"mnuPrePage", [this] { ScanView1->PrePage(); }},
        {"mnuNextPage", [this] { ScanView1->NextPage(); }},
        {"mnuFristPage", [this] { ScanView1->FristPage(); }},
        {"mnuLastPage", [this] { ScanView1->LastPage(); }}};
    for (const auto& [key, move] : moves) {
        OnPlain(key, [this, move = move] {
            move();
            RefreshCommandStates();
        });
    }
    OnPlain("mnuGotoPage", [this] { GotoPage(); });
    const std::pair<const char*, int> turns[] = {{"mnuRotateLeft90", 90},
                                                 {"mnuRotateRight90", -90},
                                                 {"mnuRotateLeft180", 180},
                                                 {"mnuRotateRight180", -180}};
    for (const auto& [key, degrees] : turns) {
        OnPlain(key, [this, degrees = degrees] { ScanView1->Rotate(degrees); });
    }

    // "保存处理" keeps its mark: every correction is saved.
    QAction* saveProcess = Command("mnuSaveProcess");
    OnPlain("mnuSaveProcess", [saveProcess] { saveProcess->setChecked(true); });
    const std::tuple<const char*, const char*, std::function<void(bool)>> corrections[] = {
        {"mnuDeskew", "自动纠正...", [this](bool save) { ScanView1->Deskew(save); }},
        {"mnuDespeckle", "自动去斑点...", [this](bool save) { ScanView1->Despeckle(save); }},
        {"mnuAutoClearBlack", "自动去黑边...",
         [this](bool save) { ScanView1->AutoClearBlack(save); }},
        {"mnuAutoOrient", "自动调整方向...", [this](bool save) { ScanView1->AutoOrient(save); }}};
    for (const auto& [key, status, correct] : corrections) {
        OnPlain(key, [this, status = std::string(status), correct = correct, saveProcess] {
            RunBusy(Activity::PageEdit, [&] {
                UpdateStatusBar(status);
                correct(saveProcess->isChecked());
                UpdateStatusBar("");
            });
        });
    }

    OnPlain("mnuAbout", [this] { ShowAbout(); });
    OnPlain("keyPageUp", [this] { ScanView1->PrePage(); });
    OnPlain("keyPageDown", [this] { ScanView1->NextPage(); });
}

void FrmMain2::WireScanView() {
    // Moving the highlight, by mouse or by the arrow keys, shows that
    // document, so that what is highlighted is what the commands act on.
    const auto show = [this](QListWidgetItem* item) {
        if (!item) return;
        quire::RunCommandSlot(DeskGlobals::kAppTitle, DeskGlobals::kAppTitle, "ShowDocument", [&] {
            const std::string path = DeskGlobals::GetDocumentFilePath(item->text().toStdString());
            if (path != ScanView1->ImageFullPath()) ShowDocument(item);
        });
    };
    connect(lstView, &QListWidget::currentItemChanged, this, show);
    connect(lstView, &QListWidget::itemClicked, this, show);
    // Enter on a list item shows it too, for the operator at the keyboard.
    connect(lstView, &QListWidget::itemActivated, this, show);
    connect(ScanView1, &ScanView::SelectedPageNumEvent, this, [this] {
        // The page menus follow the page too: otherwise "前一页" stays
        // disabled after the viewer itself moved on from page 1.
        RefreshCommandStates();
        UpdateStatusBar("");
    });
    connect(ScanView1, &ScanView::ScanedNewDocumentEvent, this, &FrmMain2::OnScanedNewDocument);
    connect(ScanView1, &ScanView::ScanActivityChanged, this, &FrmMain2::OnScanActivity);
    connect(ScanView1, &ScanView::CloseScanProfile, this, &FrmMain2::OnCloseScanProfile);
}

void FrmMain2::OnScanButton(bool pressed) {
    RunCommand([this, pressed] {
        if (pressed) {
            Command("DeleteBatch")->setEnabled(false);
            UpdateStatusBar("  扫描...");
            ScanView1->ShowScanProfile(true);
            UpdateStatusBar("");
        } else {
            ScanView1->ShowScanProfile(false);
        }
    });
}

void FrmMain2::OnScanMenu() {
    QAction* button = Command("ScanDocument");
    if (!button->isChecked()) button->setChecked(true);
}

void FrmMain2::OnCloseScanProfile() {
    Command("ScanDocument")->setChecked(false);
    RefreshCommandStates();
}

void FrmMain2::OnScanedNewDocument() {
    const std::string id = ScanView1->DocumentID();
    if (id.empty()) return;
    AppendAndSelect(id);
    ShowDocument(lstView->currentItem());
    RefreshCommandStates();
}

void FrmMain2::AppendAndSelect(const std::string& sListName) {
    auto* item = new QListWidgetItem(QString::fromStdString(sListName), lstView);
    lstView->setCurrentItem(item);
}

void FrmMain2::RunPageCommand(const std::string& status, const std::function<void()>& work) {
    RunBusy(desk::Activity::PageEdit, [&] {
        UpdateStatusBar(status);
        work();
        UpdateStatusBar("");
    });
}

void FrmMain2::ImportDocument() {
    if (Refused(&desk::CommandStates::ImportDocument, "ImportDocument")) return;
    RunCommand([this] {
        quire::BusyPointer busy;
        UpdateStatusBar("  导入文档...");
        if (ScanView1->ImportDocument()) AppendAndSelect(ScanView1->DocumentID());
        UpdateStatusBar("");
    });
}

void FrmMain2::DeleteDocument() {
    if (Refused(&desk::CommandStates::DeleteDocument, "DeleteDocument")) return;
    RunCommand([this] {
        quire::BusyPointer busy;
        UpdateStatusBar("  删除文档...");
        const auto selected = lstView->selectedItems();
        if (selected.isEmpty() || !ShownIsSelected(*lstView, *ScanView1)) return;
        const std::string name = selected.front()->text().toStdString();
        if (quire::MsgBox("确认删除文档[" + name + "]?", "删除文档", quire::MsgIcon::None,
                          quire::MsgButtons::YesNo) != quire::MsgResult::Yes) {
            return;
        }
        const int row = lstView->row(selected.front());
        ScanView1->ClearAll();
        const std::string path = DeskGlobals::GetDocumentFilePath(name);
        if (!DeleteDocumentFiles(path)) {
            ScanView1->LoadImage(path);
            quire::MsgBox("删除文档失败!", DeskGlobals::kAppTitle, quire::MsgIcon::Error);
            return;
        }
        delete lstView->takeItem(row);
        const int next = desk::RowAfterRemoval(row, lstView->count());
        if (next < 0) return;
        lstView->setCurrentRow(next);
        ScanView1->LoadImage(
            DeskGlobals::GetDocumentFilePath(lstView->item(next)->text().toStdString()));
    });
}

void FrmMain2::SplitDocument() {
    if (Refused(&desk::CommandStates::SplitDocument, "SplitDocument")) return;
    RunCommand([this] {
        UpdateStatusBar("  分割文档...");
        if (lstView->count() == 0) return;
        if (lstView->selectedItems().isEmpty()) {
            quire::MsgBox("请选择要分割的文档!", "分割文档", quire::MsgIcon::Information);
            return;
        }
        if (!ShownIsSelected(*lstView, *ScanView1)) return;
        const std::string source = ScanView1->ImageFullPath();
        ImageView& view = *ScanView1->ImageView1;
        // The viewer's record goes to the index before the wizard reads
        // and writes it.
        if (view.WillSaveTifDB && view.CurrentDocument())
            quire::SaveDocumentToTifDB(view.CurrentDocument());
        // The parts and the removal of their source are one undoable step.
        quire::BatchRunStep step(DeskGlobals::CurrentBatch(), ScanView1->ImageView1->HistoryBound);
        step.Begin();
        bool split = false;
        RunBusy(desk::Activity::Wizard, [&] { split = RunSplitWizard(source); });
        if (split) {
            // The parts replace the document they came from.
            ScanView1->ClearAll();
            DeleteDocumentFiles(source);
            step.Commit("分割文档");
            LoadBatchDocuments();
        } else {
            // A blank-page review before a cancelled split recorded its
            // verdicts in the index: the viewer's record takes them, rather
            // than saving its older verdicts over them later.
            TakeBlankVerdicts(view);
        }
    });
}

void FrmMain2::MergeDocument() {
    if (Refused(&desk::CommandStates::MergeDocument, "MergeDocument")) return;
    RunCommand([this] {
        try {
            UpdateStatusBar("正在合并文档...");
            if (lstView->count() > 1) {
                // The merged document and the removal of the merged ones
                // are one undoable step; a cancelled wizard changes nothing
                // and makes none.
                quire::BatchRunStep step(DeskGlobals::CurrentBatch(),
                                         ScanView1->ImageView1->HistoryBound);
                step.Begin();
                RunBusy(desk::Activity::Wizard, [this] { RunMergeWizard(); });
                step.Commit("合并文档");
                LoadBatchDocuments();
                UpdateStatusBar("");
            } else {
                quire::MsgBox("当前只有一个文档，不需要合并！", "合并文档",
                              quire::MsgIcon::Information);
            }
        } catch (...) {
            quire::MsgBox("合并文档出错 [错误-" + quire::DescribeCurrentException() + "]",
                          DeskGlobals::kAppTitle);
        }
    });
}

void FrmMain2::CommitBatch() {
    if (Refused(&desk::CommandStates::CommitBatch, "CommitBatch")) return;
    RunCommand([this] {
        try {
            UpdateStatusBar("正在导出文档包...");
            if (lstView->count() == 0) {
                quire::MsgBox("当前文档包没有文档，不能导出！", "导出文档包",
                              quire::MsgIcon::Information);
                return;
            }
            std::vector<std::string> aryDocs;
            for (int i = 0; i < lstView->count(); ++i) {
                aryDocs.push_back(lstView->item(i)->text().toStdString());
            }
            CommitResult result;
            RunBusy(desk::Activity::Wizard, [&] { result = RunCommitWizard(aryDocs); });
            if (result.IsCommitSuccess && result.IsDeleteBatch) DeleteBatch(false);
            RefreshCommandStates();
            UpdateStatusBar("");
        } catch (...) {
            quire::MsgBox("导出文档包出错[错误-" + quire::DescribeCurrentException() + "]",
                          DeskGlobals::kAppTitle);
        }
    });
}

void FrmMain2::GotoPage() {
    frmGotoPage dialog(this);
    dialog.InitForm(ScanView1->PageCount(), ScanView1->SelectedPageNum());
    dialog.exec();
    if (dialog.GotoPage > 0) ScanView1->GotoPage(dialog.GotoPage);
}

void FrmMain2::OpenHelpFile() {
    try {
        const std::string path = HelpFilePath();
        if (!std::filesystem::is_regular_file(path)) {
            throw std::runtime_error("找不到文件 " + path);
        }
        if (!OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
            throw std::runtime_error("没有可以打开该文件的浏览器 " + path);
        }
    } catch (...) {
        // A missing file and a failed browser launch are both thrown, then caught here, so one
        // error message covers both.
        quire::MsgBox("打开用户详细使用手册时出错 [错误-" + quire::DescribeCurrentException() + "]",
                      DeskGlobals::kAppTitle);
    }
}

void FrmMain2::ShowAbout() {
    frmAbout about(this);
    about.exec();
}

void FrmMain2::ApplyStartOptions(const desk::StartOptions& options) {
    // With no batch named, start-up leaves the workspace empty.
    if (options.batch.empty()) return;
    RunCommand([&] {
        // For example, the root ".../Batchs" and the batch "B1" give ".../Batchs/B1".
        const std::string path = DeskGlobals::BatchRoot() + "/" + options.batch;
        // A name that is not a single folder name, or that names no folder under the root, gets
        // the same prompt, and the workspace stays as it was.
        if (!BatchFolders::IsSingleFolderName(options.batch) ||
            !DeskFileHelpers::FolderExist(path)) {
            quire::MsgBox("请选择要打开的文档包!", DeskGlobals::kAppTitle,
                          quire::MsgIcon::Information);
            return;
        }
        // This opens the batch the same way the 打开... dialog does: the batch is set globally, then
        // its documents are listed.
        DeskGlobals::SetCurrentBatch(path);
        LoadBatchDocuments();
        if (options.document.empty()) return;
        // The document must match a list entry exactly, including case.
        const auto found = lstView->findItems(QString::fromStdString(options.document),
                                              Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found.isEmpty()) {
            quire::MsgBox("文档包[" + options.batch + "]中没有文档[" + options.document + "]!",
                          DeskGlobals::kAppTitle, quire::MsgIcon::Information);
            return;
        }
        // Selecting the item fires the list's show handler. The direct call to ShowDocument
        // follows, and it loads the same document again.
        lstView->setCurrentItem(found.front());
        ShowDocument(found.front());
        if (options.page.empty()) return;
        // The page text is checked against the shown document's page count. An error message is
        // shown as it is, and a positive page number is opened.
        const desk::GotoPageAnswer answer =
            desk::DecideGotoPage(options.page, ScanView1->PageCount());
        if (!answer.message.empty()) {
            quire::MsgBox(answer.message, "跳转页", quire::MsgIcon::Error);
        } else if (answer.GotoPage > 0) {
            ScanView1->GotoPage(answer.GotoPage);
        }
    });
}
