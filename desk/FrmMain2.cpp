/*
 * Builds the main window and runs its batch workspace: the constructor creates the list and scan
 * view, registers every toolbar button, menu item and window key under a string key in commands_,
 * and wires them before the first state refresh. Each command follows the same path. Refused turns
 * it away while other work runs, RunCommand runs it, and then RefreshCommandStates and
 * UpdateStatusBar re-read the list, the viewer and DeskGlobals. The shared state is workspace_,
 * whose activity field marks running work; RunBusy, RunBusyUntilEnded, OnScanActivity and
 * DeleteBatchFolder set it and restore it. Batch folders are loaded, recovered and deleted here,
 * with the deletion running on a worker thread.
 */
#include "desk/FrmMain2.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFutureWatcher>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "barcode/LibraryFolder.h"
#include "desk/BatchFolders.h"
#include "desk/BatchPageTotal.h"
#include "desk/CommandStates.h"
#include "desk/DeskFileHelpers.h"
#include "desk/DeskGlobals.h"
#include "desk/MainAreaLayout.h"
#include "desk/Twips.h"
#include "desk/WatchFolderMenu.h"
#include "desk/frmNewBatch.h"
#include "desk/frmOpenBatch.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/PageHistorySetting.h"
#include "scan/scanning/ScanView.h"
#include "scan/store/BatchRecovery.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/WriteLog.h"
#include "scan/viewing/ImageView.h"

namespace {

constexpr const char* kSlogan = "文档扫描 · 整理 · 归档";
// The document list's width; LayOut converts it to pixels for the current screen.
constexpr int kListWidth = 2295;  // twips

// One toolbar entry; BuildToolbar turns every entry with non-empty text into a command stored
// under its key.
struct ToolbarButton {
    const char* key;  // empty: a separator
    const char* text;
    QStyle::StandardPixmap icon;
};

// Separators are found by their empty text, not their key. The "RemarkerSeparator" entry has a key
// but empty text, so it becomes a plain separator and Command("RemarkerSeparator") returns
// nullptr.
constexpr ToolbarButton kToolbar[] = {
    {"NewBatch", "创建文档包", QStyle::SP_FileDialogNewFolder},
    {"OpenBatch", "打开文档包", QStyle::SP_DialogOpenButton},
    {"SaveBatch", "保存文档包", QStyle::SP_DialogSaveButton},
    {"DeleteBatch", "删除文档包", QStyle::SP_TrashIcon},
    {"", "", QStyle::SP_CustomBase},
    {"ScanDocument", "扫描文档", QStyle::SP_ComputerIcon},
    {"ImportDocument", "导入图像文件", QStyle::SP_FileIcon},
    {"DeleteDocument", "删除文档", QStyle::SP_DialogDiscardButton},
    {"Print", "打印文档", QStyle::SP_FileDialogDetailedView},
    {"", "", QStyle::SP_CustomBase},
    {"SplitDocument", "分割文档向导", QStyle::SP_FileDialogListView},
    {"MergeDocument", "合并文档向导", QStyle::SP_FileDialogContentsView},
    {"", "", QStyle::SP_CustomBase},
    {"AppendPageFromFile", "从本地中追加页", QStyle::SP_ArrowDown},
    {"InsertPageFromFile", "从本地中插入页", QStyle::SP_ArrowRight},
    {"DeletePage", "删除页", QStyle::SP_DialogCancelButton},
    {"RemarkerSeparator", "", QStyle::SP_CustomBase},
    {"CommitBatch", "导出文档包", QStyle::SP_DialogApplyButton},
    {"HelpMe", "我要帮助", QStyle::SP_DialogHelpButton},
};

}  // namespace

FrmMain2::FrmMain2(QWidget* parent)
    : QMainWindow(parent), pageTotal_(std::make_unique<desk::BatchPageTotal>()) {
    // The object names are set so that tests and accessibility tools can find the widgets.
    setObjectName("FrmMain2");

    auto* central = new QWidget(this);
    central->setObjectName("mainArea");
    ScanView1 = new ScanView(central);
    // The viewer's undo depth comes from the page-history setting in the data ini file.
    ScanView1->ImageView1->HistoryBound = quire::PageHistoryBound(quire::DataIniPath());
    lstView = new QListWidget(central);
    lstView->setObjectName("lstView");
    lstView->setAccessibleName("文档列表");
    // The window filters the central widget's events so that each resize of it lays out the list
    // and the viewer again (see eventFilter).
    central->installEventFilter(this);
    setCentralWidget(central);

    // The order matters: every command must be registered by BuildToolbar and BuildMenus before
    // WireCommands looks it up, because Command returns nullptr for a key not yet added.
    BuildToolbar();
    BuildMenus();
    BuildStatusBar();
    WireCommands();
    WireScanView();
    // This runs after the toolbar and menus exist, since the overflow buttons are their children.
    NameOverflowButtons();

    // Start-up: the workspace opens with no batch.
    RegisterBarcodeLibrary();
    // Every batch lives directly under this folder; ApplyStartOptions joins start-up batch names
    // to it.
    DeskGlobals::SetBatchRoot((quire::LibraryFolder() / "Batchs").string());
    setWindowTitle(DeskGlobals::kAppTitle);
    // Nothing is held yet, so this call leaves the batch empty and releases no history.
    DeskGlobals::SetCurrentBatch("");
    ScanView1->ShowToolbar(false);
    ScanView1->ShowThumb(true);
    ScanView1->IsShowSingleEvenPageView(true);
    // The first refresh needs ScanView1, lstView and all the commands in place, because it reads
    // them and enables or disables each key.
    RefreshCommandStates();
    desk::InstallWatchFolder(this);
}

FrmMain2::~FrmMain2() = default;

void FrmMain2::NameOverflowButtons() {
    // Qt adds a button to every toolbar and to the menu bar for what does not
    // fit; it shows only then, and carries no name of its own.
    for (auto* button : findChildren<QToolButton*>("qt_toolbar_ext_button")) {
        // These names give screen readers something to announce for buttons that would otherwise
        // be unnamed.
        button->setAccessibleName("更多工具");
    }
    for (auto* button : menuBar()->findChildren<QToolButton*>("qt_menubar_ext_button")) {
        button->setAccessibleName("更多菜单");
    }
}

// The action's parent is the window, whatever widget shows it, so the window owns it. A second
// call with the same key replaces the map entry, and Command then returns the newer action.
QAction* FrmMain2::AddCommand(QWidget* owner, const std::string& key, const QString& text,
                              const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromStdString(key));
    // An empty sequence means no shortcut, which leaves any existing one untouched.
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    owner->addAction(action);
    commands_[key] = action;
    return action;
}

void FrmMain2::BuildToolbar() {
    tlMain = new QToolBar(this);
    tlMain->setObjectName("tlMain");
    tlMain->setMovable(false);
    // The height is 600 twips in pixels plus 20 pixels, which leaves room for the text under each
    // icon.
    tlMain->setFixedHeight(Twips::ToPixelsY(600, this) + 20);
    tlMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, tlMain);
    for (const auto& b : kToolbar) {
        // An entry with empty text becomes a separator, and nothing is registered for it.
        if (std::string(b.text).empty()) {
            tlMain->addSeparator();
            continue;
        }
        QAction* action = AddCommand(tlMain, b.key, b.text);
        action->setIcon(style()->standardIcon(b.icon));
        action->setToolTip(b.text);
    }
    // ScanDocument is a toggle: WireCommands connects its toggled signal, not triggered, to
    // OnScanButton.
    Command("ScanDocument")->setCheckable(true);
}

void FrmMain2::BuildMenus() {
    QMenu* system = menuBar()->addMenu("系统管理");
    system->setObjectName("mnuSystem");
    // The hidden item is still registered, so RefreshCommandStates can enable or disable it like
    // any other.
    AddCommand(system, "mnuSelectScanner", "选择扫描仪...")->setVisible(false);
    QAction* thumb = AddCommand(system, "mnuShowThumb", "显示缩略图", QKeySequence("Ctrl+V"));
    thumb->setCheckable(true);
    thumb->setChecked(true);
    system->addSeparator();
    AddCommand(system, "mnuExit", "退出", QKeySequence(Qt::Key_F4));

    QMenu* batch = menuBar()->addMenu("文档包管理");
    batch->setObjectName("mnuBatch");
    AddCommand(batch, "mnuNewBatch", "新增", QKeySequence("Ctrl+A"));
    AddCommand(batch, "mnuDeleteBatch", "删除", QKeySequence("Ctrl+D"));
    batch->addSeparator();
    AddCommand(batch, "mnuOpenBatch", "打开...", QKeySequence("Ctrl+O"));
    AddCommand(batch, "mnuCommitBatch", "导出...", QKeySequence("Ctrl+C"));

    QMenu* document = menuBar()->addMenu("文档管理");
    document->setObjectName("mnuDocument");
    AddCommand(document, "mnuScanDocument", "扫描...");
    AddCommand(document, "mnuImportDocument", "从电脑中导入文档...");
    AddCommand(document, "mnuDeleteDocument", "删除文档", QKeySequence("Shift+Del"));
    document->addSeparator();
    AddCommand(document, "mnuSplitDocument", "分割文档向导...", QKeySequence("Ctrl+S"));
    AddCommand(document, "mnuMergeDocument", "合并文档向导...", QKeySequence("Ctrl+M"));

    QMenu* page = menuBar()->addMenu("页管理");
    page->setObjectName("mnuPage");
    AddCommand(page, "mnuPrePage", "前一页");
    AddCommand(page, "mnuNextPage", "下一页");
    AddCommand(page, "mnuFristPage", "第一页");
    AddCommand(page, "mnuLastPage", "最后一页");
    AddCommand(page, "mnuGotoPage", "转到...", QKeySequence("Ctrl+G"));
    page->addSeparator();
    QMenu* rotate = page->addMenu("旋转");
    rotate->setObjectName("mnuRotate");
    // The submenu's own action is registered so that one key disables the whole 旋转 submenu.
    commands_["mnuRotate"] = rotate->menuAction();
    AddCommand(rotate, "mnuRotateLeft90", "向左90度");
    AddCommand(rotate, "mnuRotateRight90", "向右90度");
    AddCommand(rotate, "mnuRotateLeft180", "向左180度");
    AddCommand(rotate, "mnuRotateRight180", "向右180度");
    page->addSeparator();
    AddCommand(page, "mnuInsertPageFromFile", "从电脑中插入...");
    AddCommand(page, "mnuAppendPageFromFile", "从电脑中追加...");
    AddCommand(page, "mnuDeletePage", "删除页", QKeySequence(Qt::Key_Delete));
    page->addSeparator();
    AddCommand(page, "mnuUndo", "撤销", QKeySequence("Ctrl+Z"));
    AddCommand(page, "mnuRedo", "重做", QKeySequence("Ctrl+Y"));
    AddCommand(page, "mnuCheckBlankPages", "检查空白页");
    AddCommand(page, "mnuDeleteBlankPages", "删除空白页");

    QMenu* imaging = menuBar()->addMenu("图像处理");
    imaging->setObjectName("mnuImageProcess");
    // Registered like 旋转, so the page-menu state disables every image correction at once.
    commands_["mnuImageProcess"] = imaging->menuAction();
    QAction* saveProcess = AddCommand(imaging, "mnuSaveProcess", "保存处理");
    saveProcess->setCheckable(true);
    // Checked from the start; WireCommands keeps it checked, so each correction is told to save.
    saveProcess->setChecked(true);
    imaging->addSeparator();
    AddCommand(imaging, "mnuDeskew", "自动纠正", QKeySequence("Shift+F1"));
    AddCommand(imaging, "mnuDespeckle", "自动去斑点", QKeySequence("Shift+F2"));
    AddCommand(imaging, "mnuAutoClearBlack", "自动去黑边", QKeySequence("Shift+F3"));
    AddCommand(imaging, "mnuAutoOrient", "自动调整方向", QKeySequence("Shift+F4"));

    QMenu* help = menuBar()->addMenu("帮助");
    help->setObjectName("mnuHelp");
    AddCommand(help, "mnuHelpManual", "用户详细使用手册");
    AddCommand(help, "mnuAbout", "关于Folioria", QKeySequence(Qt::Key_F1));

    // Keys that reach the window whatever control has the focus.
    AddCommand(this, "keyPageUp", "前一页", QKeySequence(Qt::Key_PageUp));
    // These are added to the window rather than to a menu, so their shortcuts work while any child
    // has the focus.
    AddCommand(this, "keyPageDown", "下一页", QKeySequence(Qt::Key_PageDown));
}

void FrmMain2::BuildStatusBar() {
    sBarMain = new QStatusBar(this);
    sBarMain->setObjectName("sBarMain");
    sBarMain->setSizeGripEnabled(false);
    setStatusBar(sBarMain);
    // Labels and values alternate: odd panels hold fixed captions, and UpdateStatusBar fills the
    // even ones (2, 4, ..., 12).
    const char* fixed[12] = {kSlogan,  "", "当前选定文档:", "", "页:",    "",
                             "文档包", "", "文档总数",      "", "总页数", ""};
    // Only three value panels get their own names; every other panel is named "panel" with its
    // 1-based number, e.g. index 9 becomes "panel10".
    const char* keys[12] = {"", "", "", "CurrentDocument", "", "Page", "", "BatchName", "",
                            "", "", ""};
    for (int i = 0; i < 12; ++i) {
        auto* label = new QLabel(QString::fromUtf8(fixed[i]), sBarMain);
        // A label with an empty key, such as the slogan at index 0, is named "panel1".
        label->setObjectName(*keys[i] ? QString(keys[i]) : QString("panel%1").arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        // Only panel 2, the message panel, takes a stretch factor, so it alone takes up the spare
        // width.
        sBarMain->addWidget(label, i == 1 ? 1 : 0);
        panels_[i] = label;
    }
}

QAction* FrmMain2::Command(const std::string& key) const {
    auto it = commands_.find(key);
    return it == commands_.end() ? nullptr : it->second;
}

QString FrmMain2::PanelText(int panel) const {
    // The panels are numbered from 1 for callers. Any number outside 1 to 12 gives an empty string
    // instead of indexing out of range.
    return panel >= 1 && panel <= 12 ? panels_[panel - 1]->text() : QString();
}

void FrmMain2::RunCommand(const std::function<void()>& work) {
    // The refresh and status update run only when work returns normally; an exception skips them
    // and passes on to the caller.
    work();
    RefreshCommandStates();
    UpdateStatusBar("");
}

bool FrmMain2::Refused(bool desk::CommandStates::*command, const char* name) {
    // An idle window lets the command say itself what is missing.
    if (!IsBusy()) return false;
    // The refresh brings workspace_ up to date before the states are decided from it.
    RefreshCommandStates();
    // The same decision that enables the buttons is applied here, so a direct call is allowed
    // exactly when its button would be enabled.
    if (desk::DecideCommandStates(workspace_.State()).*command) return false;
    // While printing, for example, a refused NewBatch logs "NewBatch-Err:not available while"
    // followed by the activity's name.
    WriteLog(
        std::string(name) + "-Err:not available while " + desk::ActivityName(workspace_.activity),
        DeskGlobals::kAppTitle);
    return true;
}

void FrmMain2::RunBusy(desk::Activity activity, const std::function<void()>& work) {
    // The scope gets RefreshCommandStates to call back, so the buttons follow the activity it sets
    // and restores around work.
    desk::ActivityScope busy(workspace_, activity, [this] { RefreshCommandStates(); });
    work();
}

void FrmMain2::RunBusyUntilEnded(desk::Activity activity,
                                 const std::function<void(std::function<void()> ended)>& start) {
    // The activity already running is kept and restored when the work ends. Nested busy work
    // therefore returns to it rather than to Idle.
    const desk::Activity outer = workspace_.activity;
    workspace_.activity = activity;
    RefreshCommandStates();
    // Nothing of the window is touched should the work outlive it.
    QPointer<FrmMain2> window(this);
    // The shared flag makes ended act once. The work and the catch below may both call it, or a
    // job may call it twice.
    auto once = std::make_shared<bool>(false);
    const auto ended = [window, outer, once] {
        // A window destroyed in the meantime leaves the QPointer null, and ended then touches
        // nothing.
        if (*once || !window) return;
        *once = true;
        window->workspace_.activity = outer;
        window->RefreshCommandStates();
    };
    try {
        start(ended);
    } catch (...) {
        // If start throws before it has called ended, this restores the activity before the
        // exception goes on. If it had already called ended, the flag makes this call do nothing.
        ended();
        throw;
    }
}

void FrmMain2::OnScanActivity(bool scanning) {
    // Only Idle and Scanning switch into each other. A scan event during another activity, such as
    // a wizard, leaves that activity in place.
    if (scanning && workspace_.activity == desk::Activity::Idle)
        workspace_.activity = desk::Activity::Scanning;
    else if (!scanning && workspace_.activity == desk::Activity::Scanning)
        workspace_.activity = desk::Activity::Idle;
    RefreshCommandStates();
}

void FrmMain2::RegisterBarcodeLibrary() {
    // The scan library links the barcode library, so the marker is all that
    // records it as available.
    const std::string marker = (quire::LibraryFolder() / "zeb.dll").string();
    // The marker is written only once; an existing file is left untouched.
    if (DeskFileHelpers::FileExist(marker)) return;
    DeskFileHelpers::WriteMarkerFile(marker);
}

void FrmMain2::NewBatch() {
    if (Refused(&desk::CommandStates::NewBatch, "NewBatch")) return;
    RunCommand([this] {
        {
            // The inner scope destroys the dialog before the batch is read back and loaded.
            frmNewBatch dialog(this);
            dialog.exec();
        }
        // The dialog leaves the batch empty when none was created; the view and list then stay as
        // they were.
        if (!DeskGlobals::CurrentBatch().empty()) {
            // The view is cleared and pointed at the new folder before its documents are listed.
            ScanView1->ClearAll();
            ScanView1->RootPath(DeskGlobals::CurrentBatch());
            LoadBatchDocuments();
        }
    });
}

void FrmMain2::OpenBatch() {
    if (Refused(&desk::CommandStates::OpenBatch, "OpenBatch")) return;
    RunCommand([this] {
        // The status is painted at once (see UpdateStatusBar), so it shows while the dialog runs.
        UpdateStatusBar("  打开文档包...");
        {
            frmOpenBatch dialog(this);
            dialog.exec();
        }
        // This is called whatever the dialog chose; with no batch open it clears the list and the
        // view.
        LoadBatchDocuments();
        UpdateStatusBar("");
    });
}

void FrmMain2::SaveBatch() {
    // Documents are saved as they change: only the common refresh is left.
    RunCommand([] {});
}

void FrmMain2::DeleteBatch(bool IsShowAwoke) {
    // After an export the panel may be open: only running work holds the
    // batch then.
    if (IsShowAwoke ? Refused(&desk::CommandStates::DeleteBatch, "DeleteBatch")
                    : Refused(&desk::CommandStates::NewBatch, "DeleteBatch"))
        return;
    // The capture by reference is sound because RunCommand runs the lambda before DeleteBatch
    // returns.
    RunCommand([&] {
        try {
            const std::string batch = DeskGlobals::CurrentBatch();
            // With no batch open there is nothing to delete, and RunCommand still refreshes.
            if (batch.empty()) return;
            UpdateStatusBar("正在删除目录...");
            // Only the toolbar and menu path asks for confirmation. CommitBatch calls with false
            // and deletes without a prompt.
            if (IsShowAwoke &&
                quire::MsgBox("确认删除文档包[" + DeskGlobals::GetCurrentBatchName() + "]?",
                              DeskGlobals::kAppTitle, quire::MsgIcon::None,
                              quire::MsgButtons::YesNo) == quire::MsgResult::No) {
                return;
            }
            // The viewer lets go of its document before the folder is deleted under it.
            ScanView1->ClearAll();
            // The deletion continues after this returns, so the window is busy with FileWork when
            // RunCommand refreshes.
            DeleteBatchFolder(batch);
        } catch (...) {
            quire::MsgBox("删除文档包出错 [错误-" + quire::DescribeCurrentException() + "]",
                          DeskGlobals::kAppTitle);
        }
    });
}

void FrmMain2::DeleteBatchFolder(const std::string& batch) {
    // FileWork is set before the thread starts, so Refused turns away batch commands from the very
    // first moment.
    workspace_.activity = desk::Activity::FileWork;
    RefreshCommandStates();
    auto* watcher = new QFutureWatcher<std::string>(this);
    // With the window as context, the slot runs on the window's thread, and it does not run once
    // the window is gone.
    connect(watcher, &QFutureWatcher<std::string>::finished, this, [this, watcher, batch] {
        // An empty result means the folder was deleted; any other text describes the problem.
        const std::string problem = watcher->result();
        watcher->deleteLater();
        workspace_.activity = desk::Activity::Idle;
        quire::CurrentHost().SetBusy(false);
        // Only a successful deletion closes the batch. Closing releases its history through
        // DeskGlobals, and the list and view are cleared.
        if (problem.empty()) {
            DeskGlobals::SetCurrentBatch("");
            lstView->clear();
            ScanView1->ClearAll();
        } else {
            // On failure the batch stays open, and the message gives the problem and then the
            // folder path.
            quire::MsgBox(problem + "\r" + batch, "FolderDelete");
        }
        RefreshCommandStates();
        UpdateStatusBar("");
    });
    // The pointer stays busy until the folder is gone.
    quire::CurrentHost().SetBusy(true);
    // The path is copied into the worker, so the thread uses none of the window's data.
    watcher->setFuture(QtConcurrent::run([batch] {
        quire::WorkerThreadScope worker;
        return DeskFileHelpers::FolderDeleteProblem(batch);
    }));
}

void FrmMain2::LoadBatchDocuments() {
    // The busy pointer is held until this function returns, on every path.
    quire::BusyPointer busy;
    // The list is emptied first, so no path out of here leaves the previous batch's names.
    lstView->clear();
    const std::string batch = DeskGlobals::CurrentBatch();
    if (batch.empty()) {
        ScanView1->ClearAll();
        return;
    }
    std::vector<std::string> documents;
    std::string recovered;
    try {
        // A batch folder that is missing is made again; only when that fails is the batch treated
        // as lost.
        if (!DeskFileHelpers::FolderExist(batch) && !BatchFolders::MakeBatchFolder(batch)) {
            throw std::runtime_error("the folder " + batch + " cannot be made again");
        }
        // Recovery runs before the listing, so the documents it restores are included. Its message
        // is kept until the list is shown.
        recovered = quire::RecoveryMessage(quire::RecoverBatch(batch));
        documents = BatchFolders::ListBatchDocuments(batch);
    } catch (...) {
        // A batch whose folder is gone for good is closed rather than left
        // open with nowhere to put documents.
        quire::MsgBox("打开文档包出错 [错误-" + quire::DescribeCurrentException() + "]",
                      DeskGlobals::kAppTitle, quire::MsgIcon::Error);
        // The failed batch is closed. DeskGlobals then drops its undo history, and the empty batch
        // disables the batch commands.
        DeskGlobals::SetCurrentBatch("");
        ScanView1->ClearAll();
        UpdateStatusBar("");
        return;
    }
    for (const auto& name : documents) lstView->addItem(QString::fromStdString(name));
    // The viewer is given the batch folder before the first document is loaded from it.
    ScanView1->RootPath(batch);
    if (lstView->count() == 0) {
        ScanView1->ClearAll();
    } else {
        // Selecting row 0 also fires the list's currentItemChanged, and the direct call below then
        // shows the same document.
        lstView->setCurrentRow(0);
        ShowDocument(lstView->item(0));
    }
    UpdateStatusBar("");
    // The recovery report comes last, after the list and the first document are on screen.
    if (!recovered.empty())
        quire::MsgBox(recovered, DeskGlobals::kAppTitle, quire::MsgIcon::Information);
}

void FrmMain2::ShowDocument(QListWidgetItem* item) {
    // A null item, such as the current item of an empty list, is ignored. While busy, it is
    // refused unless the document list is allowed.
    if (!item || Refused(&desk::CommandStates::DocumentList, "ShowDocument")) return;
    quire::BusyPointer busy;
    UpdateStatusBar("  加载文档...");
    ScanView1->LoadImage(DeskGlobals::GetDocumentFilePath(item->text().toStdString()));
    UpdateStatusBar("");
}

void FrmMain2::RefreshCommandStates() {
    // Every field is read fresh from DeskGlobals, the list and the viewer, so the decision never
    // uses stale values.
    workspace_.batch = DeskGlobals::CurrentBatch();
    workspace_.document = ScanView1->ImageFullPath();
    workspace_.documents = lstView->count();
    workspace_.selectedRow = lstView->currentRow();
    workspace_.selectedPage = ScanView1->SelectedPageNum();
    workspace_.pageCount = ScanView1->PageCount();
    // The scan state is taken from the toggle button's check mark.
    workspace_.scanPressed = Command("ScanDocument")->isChecked();
    const desk::CommandStates c = desk::DecideCommandStates(workspace_.State());

    // Every key passed in must be registered; Command returns nullptr for an unknown key, and
    // setEnabled would then be called on null.
    const auto set = [this](std::initializer_list<const char*> keys, bool on) {
        for (const char* key : keys) Command(key)->setEnabled(on);
    };
    set({"NewBatch", "mnuNewBatch"}, c.NewBatch);
    set({"OpenBatch", "mnuOpenBatch"}, c.OpenBatch);
    set({"SaveBatch"}, c.SaveBatch);
    set({"DeleteBatch", "mnuDeleteBatch"}, c.DeleteBatch);
    set({"ScanDocument", "mnuScanDocument"}, c.ScanDocument);
    set({"ImportDocument", "mnuImportDocument"}, c.ImportDocument);
    set({"DeleteDocument", "mnuDeleteDocument"}, c.DeleteDocument);
    set({"SplitDocument", "mnuSplitDocument"}, c.SplitDocument);
    set({"MergeDocument", "mnuMergeDocument"}, c.MergeDocument);
    set({"CommitBatch", "mnuCommitBatch"}, c.CommitBatch);
    set({"Print", "AppendPageFromFile", "InsertPageFromFile", "DeletePage"}, c.PageButtons);
    set({"mnuRotate", "mnuInsertPageFromFile", "mnuAppendPageFromFile", "mnuDeletePage",
         "mnuImageProcess", "mnuUndo", "mnuRedo", "mnuCheckBlankPages", "mnuDeleteBlankPages"},
        c.PageMenus);
    set({"mnuGotoPage"}, c.GotoPage);
    set({"mnuPrePage", "mnuFristPage"}, c.PreviousPage);
    set({"mnuNextPage", "mnuLastPage"}, c.NextPage);
    set({"keyPageUp", "keyPageDown"}, c.PageKeys);
    set({"mnuSelectScanner"}, c.SelectScanner);
    set({"mnuShowThumb"}, c.ShowThumb);
    set({"mnuExit"}, c.Exit);
    // The list is disabled as a widget, so neither the mouse nor the keyboard can move the
    // selection while it is off.
    lstView->setEnabled(c.DocumentList);
    // The scan view's panel gets its own permissions from the same decision.
    ScanView1->EnablePanelCommands(c.SelectScanner, c.ScannerSetting, c.ProfileEdits, c.ClosePanel);
}

void FrmMain2::UpdateStatusBar(const std::string& message) {
    // Indexes are 0-based: index 1 is panel 2, the message panel.
    panels_[1]->setText(QString::fromStdString(message));
    const auto selected = lstView->selectedItems();
    if (selected.isEmpty()) {
        panels_[3]->clear();
        panels_[5]->clear();
    } else {
        // The page panel shows "selected/total", for example "3/10" for page 3 of ten.
        panels_[3]->setText(selected.front()->text());
        panels_[5]->setText(
            QString("%1/%2").arg(ScanView1->SelectedPageNum()).arg(ScanView1->PageCount()));
    }
    panels_[7]->setText(QString::fromStdString(DeskGlobals::GetCurrentBatchName()));
    panels_[9]->setText(QString::number(lstView->count()));
    // The page total is recalculated on each update, using every name now in the list.
    panels_[11]->setText(QString::number(TotalPages()));
    // The text must show before long work starts. Painting the bar now does
    // that without running the operator's pending clicks and keys, which
    // would start another command inside this one.
    if (sBarMain->isVisible()) sBarMain->repaint();
}

int FrmMain2::TotalPages() {
    const std::string batch = DeskGlobals::CurrentBatch();
    // With no batch open there are no pages, and pageTotal_ is not asked.
    if (batch.empty()) return 0;
    std::vector<std::string> names;
    names.reserve(lstView->count());
    for (int i = 0; i < lstView->count(); ++i)
        names.push_back(lstView->item(i)->text().toStdString());
    // The names are passed in list order, together with the batch folder.
    return pageTotal_->Total(batch, names);
}

bool FrmMain2::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the central widget matter here. The event is always passed on, so nothing is
    // filtered out.
    if (watched == centralWidget() && event->type() == QEvent::Resize) LayOut();
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain2::LayOut() {
    // The area between toolbar and status bar is the central widget.
    const QWidget* area = centralWidget();
    // The list width and the 50-twip value are converted to pixels for the current screen before
    // the area is divided.
    const desk::MainAreaLayout l =
        desk::LayOutMainArea(area->width(), area->height(), Twips::ToPixelsX(kListWidth, this),
                             Twips::ToPixelsX(50, this));
    lstView->setGeometry(l.list.left, l.list.top, l.list.width, l.list.height);
    ScanView1->setGeometry(l.scanView.left, l.scanView.top, l.scanView.width, l.scanView.height);
    // The viewer redraws itself at its new size.
    ScanView1->Refresh();
}

void FrmMain2::closeEvent(QCloseEvent* event) {
    // The running work ends first: a scan is stopped, keeping the pages
    // received, and the window closes when asked again.
    if (IsBusy()) {
        ScanView1->CancelScan();
        event->ignore();
        return;
    }
    // The viewer is terminated only when nothing is running.
    ScanView1->Terminate();
    event->accept();
    // The program ends here even when other windows are open. Outside an
    // event loop (a window driven by a test) there is nothing to end.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}
