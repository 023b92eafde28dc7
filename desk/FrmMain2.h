#pragma once
// The workstation's main window: the batch workspace with its toolbar, menus,
// document list, scan view and status bar.

#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desk/CommandStates.h"
#include "desk/StartOptions.h"
#include "desk/Workspace.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStatusBar;
class QToolBar;
class QUrl;
class ScanView;

namespace desk {
class BatchPageTotal;
}

class FrmMain2 : public QMainWindow {
    Q_OBJECT
  public:
    explicit FrmMain2(QWidget* parent = nullptr);
    ~FrmMain2() override;

    QToolBar* tlMain;
    ScanView* ScanView1;
    QListWidget* lstView;
    QStatusBar* sBarMain;

    // The toolbar button, menu item or key of that name ("NewBatch",
    // "mnuNewBatch", "keyPageUp", ...); nullptr for an unknown one.
    QAction* Command(const std::string& key) const;
    // Panel 1 to 12 of the status bar.
    QString PanelText(int panel) const;

    // The hand-offs to the wizards. Each shows its wizard modally, owned by
    // the window, and gives back what the window reads from it; tests put
    // their own in.
    struct CommitResult {
        bool IsCommitSuccess = false;
        bool IsDeleteBatch = false;
    };
    std::function<bool(const std::string& sImageFullPath)> RunSplitWizard;
    std::function<void()> RunMergeWizard;
    std::function<CommitResult(const std::vector<std::string>& aryDocs)> RunCommitWizard;
    // Opens a local file in the desktop's browser; false when that failed.
    std::function<bool(const QUrl&)> OpenUrl;

    // Batch workspace.
    void RegisterBarcodeLibrary();
    void NewBatch();
    void OpenBatch();
    void SaveBatch();
    void DeleteBatch(bool IsShowAwoke);
    void LoadBatchDocuments();
    // Shows the document of a list item, as a click on it does.
    void ShowDocument(QListWidgetItem* item);

    // Document, page and wizard commands.
    void ImportDocument();
    void DeleteDocument();
    void SplitDocument();
    void MergeDocument();
    void CommitBatch();
    void GotoPage();
    void OpenHelpFile();
    void ShowAbout();
    // The start options: the batch opened as "打开..." would, then the
    // document selected and the page shown.
    void ApplyStartOptions(const desk::StartOptions& options);

    void RefreshCommandStates();
    void UpdateStatusBar(const std::string& message);

    // The workspace the commands act on, as last refreshed, and whether
    // work (a scan, a wizard, a page edit, printing, deleting a batch) runs.
    const desk::Workspace& CurrentWorkspace() const { return workspace_; }
    bool IsBusy() const { return workspace_.activity != desk::Activity::Idle; }

    // The operator's guide in the program folder.
    static std::string HelpFilePath();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildToolbar();
    void BuildMenus();
    void BuildStatusBar();
    void WireCommands();
    void WireScanView();
    void NameOverflowButtons();
    void LayOut();
    QAction* AddCommand(QWidget* owner, const std::string& key, const QString& text,
                        const QKeySequence& shortcut = {});
    // Connects a command to its work, run in the common frame.
    void OnCommand(const std::string& key, std::function<void()> work);
    // Connects a command to its work alone.
    void OnPlain(const std::string& key, std::function<void()> work);
    void OnScanButton(bool pressed);
    void OnScanMenu();
    void OnScanedNewDocument();
    void OnCloseScanProfile();
    void RunPageCommand(const std::string& status, const std::function<void()>& work);
    void AppendAndSelect(const std::string& sListName);
    int TotalPages();
    // The common frame of a command: its work, then the command states and
    // an empty status message.
    void RunCommand(const std::function<void()>& work);
    // True, logged, when running work does not allow `command` now: a
    // direct call changes nothing the disabled button would not.
    bool Refused(bool desk::CommandStates::*command, const char* name);
    // Marks the workspace busy with `activity` while `work` runs.
    void RunBusy(desk::Activity activity, const std::function<void()>& work);
    // Work that goes on after `start` returns (a dialog or a job that calls
    // back): the workspace stays `activity` until the work calls the `ended`
    // it was given; should `start` throw, it ends at once.
    void RunBusyUntilEnded(desk::Activity activity,
                           const std::function<void(std::function<void()> ended)>& start);
    void OnScanActivity(bool scanning);
    // Deletes the batch folder off the window's thread; the batch closes
    // when it is gone.
    void DeleteBatchFolder(const std::string& batch);

    std::map<std::string, QAction*> commands_;
    std::array<QLabel*, 12> panels_{};
    std::unique_ptr<desk::BatchPageTotal> pageTotal_;
    desk::Workspace workspace_;
};
