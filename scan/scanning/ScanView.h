#pragma once
// The scan view the workstation embeds as ScanView1: the page viewer
// ImageView1, the document toolbar tlDoc and the scan panel, with the
// document and scan commands the host calls.
//
// A scan command starts its scan and returns; the scanner reads on the scan
// worker while the window's own event loop runs: the window paints and
// answers, pages reach the document in order as they arrive, and commands
// that would change the document under the scan are refused and logged.
// The end of the command comes as its event and ScanCommandEnded.

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/scanning/Scanner.h"
#include "scan/scanning/ScannerSetting.h"

class ImageView;
class frmScanProfile;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QToolBar;

namespace quire {
class ScanRunner;
class ScanSession;
struct AfterScanStep;
}  // namespace quire

class ScanView : public QWidget {
    Q_OBJECT
  public:
    explicit ScanView(QWidget* parent = nullptr);
    ~ScanView() override;

    // The folder holding the documents of the open batch: the library-wide
    // document root.
    std::string RootPath() const;
    void RootPath(const std::string& sRootPath);

    // Document commands.
    bool ImportDocument();
    void ViewDocument(const std::string& sFilePath);
    // Shows the document from its first page and makes it ImageFullPath.
    void LoadImage(const std::string& sFileName);
    void InsertPageFromFile();
    void AppendPageFromFile();
    void DeletePage();
    // Empties the view.
    void ClearAll();
    void FristPage();
    void PrePage();
    void NextPage();
    void LastPage();
    void GotoPage(int iPageNum);
    void Rotate(int iRotateValue);
    void Deskew(bool bSave);
    void Despeckle(bool bSave);
    void AutoClearBlack(bool bSave, double sBlackRate = 0.9);
    void AutoOrient(bool bSave);
    void ZoomToFit(int eType);
    // See ImageView::PrintImage.
    void ImagePrint(std::function<void()> finished = {});
    bool SaveAsFirstImageThumb(const std::string& sSaveFilePath);
    void Refresh();
    void ScannerConfig();
    void ScanForScanProfile();
    // Ends use of the control: empties and releases the viewer. A running
    // scan is stopped first, keeping the pages received; the viewer goes
    // once the scan command is over (Terminated).
    void Terminate();

    // Scan commands. Each starts its scan and returns at once; its end is
    // its event (ScanedNewDocumentEvent, ...) and then ScanCommandEnded. A
    // command that cannot start ends before it returns. ScanNewDocument is
    // true while its scan runs, false when refused or already over.
    void SelectScanner();
    void StartScan();
    void CloseScan();
    bool ScanNewDocument();
    void AppendPageFromScan();
    void InsertPageFromScan();
    void ImagesProcess();

    bool ShowToolbar() const { return showToolbar_; }
    void ShowToolbar(bool bShow);
    bool ShowScanProfile() const { return showScanProfile_; }
    void ShowScanProfile(bool bShow);
    bool ShowScanUI() const;
    void ShowScanUI(bool bShow);
    bool CanScanNewDocument() const { return canScanNewDocument_; }
    void CanScanNewDocument(bool bCan) { canScanNewDocument_ = bCan; }
    bool CreateImageThumb() const { return createImageThumb_; }
    void CreateImageThumb(bool bCreate) { createImageThumb_ = bCreate; }
    bool IsShowScanResult = false;

    // Passed straight to and from the viewer.
    bool WillSaveTifDB() const;
    void WillSaveTifDB(bool b);
    bool AnalyseBlankPageForTifDB() const;
    void AnalyseBlankPageForTifDB(bool b);
    bool AnalyseBarcodeForTifDB() const;
    void AnalyseBarcodeForTifDB(bool b);
    bool IsAppendAllPage() const;
    void IsAppendAllPage(bool b);
    bool IsInsertAllPage() const;
    void IsInsertAllPage(bool b);
    bool ShowThumb() const;
    void ShowThumb(bool bShow);
    float ZoomFactor() const;
    void ZoomFactor(float value);
    bool IsShowSingleEvenPageView() const;
    void IsShowSingleEvenPageView(bool bShow);

    const std::string& DocumentID() const { return documentId_; }
    const std::string& ImageFullPath() const { return imageFullPath_; }
    // The viewer's page count, and its selected page or 0 while nothing is
    // selected (the workstation's "no page").
    int PageCount() const;
    int SelectedPageNum() const;

    ImageView* ImageView1 = nullptr;

    // ---- Children, named as the host and the tests know them. The toolbar's
    // buttons are actions named after their keys.

    QToolBar* tlDoc = nullptr;
    QFrame* fraScanProfile = nullptr;
    QLabel* lblCurrentScannerName = nullptr;
    QPushButton* btnSelectScanner = nullptr;
    QPushButton* btnScannerSetting = nullptr;
    QListWidget* lstScanProFile = nullptr;
    QPushButton* btnAddProfile = nullptr;
    QPushButton* btnDeleteProfile = nullptr;
    QPushButton* btnSettingProfile = nullptr;
    QListWidget* lstScanProfileDesc = nullptr;
    QPushButton* btnScanNewDoc = nullptr;
    QPushButton* btnScanAppendPage = nullptr;
    QPushButton* btnScanInsertPage = nullptr;
    // Stops the running scan; the pages received stay in the document.
    QPushButton* btnCancelScan = nullptr;
    // The page counter of the running or last scan.
    QLabel* lblScanStatus = nullptr;
    QPushButton* btnClose = nullptr;
    QComboBox* cboScannerSetting = nullptr;

    // The scanner the view scans with.
    quire::Scanner TwainPRO1;

    // Asks for the image file of ImportDocument, InsertPageFromFile and
    // AppendPageFromFile; an empty answer means cancelled. The file dialog
    // unless replaced.
    std::function<std::string(QWidget* parent)> AskImageFile;
    // Shows the scanners found and returns the device chosen; empty when
    // cancelled. Unset, the scanner list dialog opens without a loop of its
    // own and the choice is taken when it closes.
    std::function<std::string(QWidget* parent, const std::vector<quire::ScannerDeviceInfo>& devices,
                              const std::string& current)>
        ChooseScanner;

    // The current scan profile, if any.
    const std::optional<ScannerSetting>& CurrentProfile() const { return currentProfile_; }
    // 0 none (file commands), 1 new document, 2 append, 3 insert, 4 back sides.
    int ScanMode() const { return scanMode_; }
    // True from the start of a scan command to its end (a two-pass duplex
    // scan with its prompt included).
    bool IsScanning() const { return scanning_ || command_.has_value(); }
    // What the host allows of the scan panel besides scanning; a running
    // scan turns them off in any case.
    void EnablePanelCommands(bool selectScanner, bool scannerSetting, bool profileEdits,
                             bool closePanel);
    // Stops the running scan after the page being read.
    void CancelScan();
    // Reads the configuration file again and refills the profile lists, as
    // after each profile dialog.
    void ReloadScanProfiles();
    // True while the scanner is looked for off the window thread (its
    // name, the device list, its session before a scan): the scan buttons
    // wait meanwhile.
    bool IsFindingScanner() const { return findingScanner_; }
    // The scan worker and the session of this view's scans.
    quire::ScanRunner& Runner() { return *runner_; }
    const quire::ScanSession& Session() const { return *session_; }

  signals:
    // Raised whenever the viewer raises its own.
    void SelectedPageNumEvent();
    void ScanedNewDocumentEvent();
    void AppendPageScanedEvent();
    void InsertPageScanedEvent();
    // The panel's close button was pressed.
    void CloseScanProfile();
    // The page counter of the running scan, each time a page reached the
    // document.
    void ScanPageCounterEvent(int iPages);
    // A scan command started (true) or ended (false).
    void ScanActivityChanged(bool scanning);
    // A scan command is over, after its own event: `ok` is false when no
    // scan ran or a new-document scan made no document.
    void ScanCommandEnded(bool ok);
    // Terminate finished: the viewer is released.
    void Terminated();
    // The scanner's name (or that none is available) is on the panel.
    void ScannerShown();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class PageSink;
    void BuildToolbar();
    void BuildPanel();
    void OnToolbar(const std::string& key);
    void RunToolbarKey(const std::string& key);
    void DoLayout();
    void RefreshToolbar();
    // Pages of the document the viewer holds; 0 after ClearAll or while a
    // scan shows its growing document page by page.
    int ShownPages() const;
    void SetScanButtons();
    void ReloadProfiles(bool reread);
    void OnProfileListSelection();
    void OnProfileComboChosen(int index);
    void ShowCurrentScannerName(const char* unavailableText);
    void RunFromPanel(const std::function<void()>& scan);
    // Connects a panel button to its command, run in the common slot frame.
    void OnPanelButton(QPushButton* button, const char* command, std::function<void()> work);
    // A scan command is running for its whole length (a two-pass duplex
    // prompt included); the controls that would change the document or the
    // scanner are off meanwhile.
    enum class Command { Plain, NewDocument, Append, Insert };
    void BeginCommand(Command command);
    // Ends the command once the page being shown is in the viewer.
    void EndCommand(bool ok);
    void ScanCommandChanged(bool scanning);
    void SetScanControls();
    void OpenScannerSettingDialog();
    // Opens the profile form in the mode `open` picks.
    void OpenProfileForm(const std::function<bool(frmScanProfile&)>& open);
    // The scanner list dialog, opened without a loop of its own.
    void OpenScannerList(const std::vector<quire::ScannerDeviceInfo>& devices);
    void TakeChosenScanner(const std::string& device);
    // Starts one scan in the current mode; false when it could not start.
    // Its end reaches OnScanRunEnded.
    bool RunScan();
    void OnScanRunEnded();
    // What the running command does after one of its scans.
    void ContinueCommand();
    // The new-document command after its fronts or backs: the duplex
    // prompt may start the backs' scan.
    void ContinueNewDocument(bool afterFronts);
    void NextNewDocumentStep(const quire::AfterScanStep& step);
    void FinishTerminate();
    // Starts the scan of RunScan once the scanner's session is open.
    bool StartScanRun();
    // What the command does when its scan could not start.
    void AfterFailedStart();
    // Runs `work` on a thread of its own (the driver may search the
    // network for scanners there), then `then` here with what it threw.
    // One such job at a time; the view waits for it when it goes.
    void OnScannerThread(std::function<void()> work,
                         std::function<void(std::exception_ptr failure)> then);
    // Runs `then` once the document waiting to be shown is in the viewer
    // (at once when none waits).
    void WhenShown(std::function<void()> then);
    // True, logged, when a scan runs: `member` must not change the document
    // under it.
    bool RefusedWhileScanning(const char* member) const;
    // The same while the scanner is looked for off this thread.
    bool RefusedWhileFinding(const char* member) const;
    void PutPageFromFile(bool append);
    // Shows a page of the growing document once the page cache decoded it
    // off this thread; a newer page replaces one still waiting.
    void ShowScanningPage(const std::string& file, int page);
    // Shows the finished document at `page` once the page cache decoded
    // that page off this thread (or after a few seconds without it).
    void ShowScannedDocument(const std::string& file, int page);
    // Shows the whole document the running scan puts pages into, at `page`,
    // once that page is decoded; a newer page replaces one still waiting.
    void ShowGrowingDocument(const std::string& file, int page);
    // After a scan: the page still waiting to be shown is shown now.
    void ShowPendingPage();

    QFuture<void> scannerJob_;
    bool findingScanner_ = false;
    // A dialog on the scanner (the list, its settings) is open.
    QPointer<QDialog> scannerDialog_;
    bool ScannerBusy() const { return findingScanner_ || scannerDialog_; }
    std::unique_ptr<PageSink> sink_;
    std::unique_ptr<quire::ScanSession> session_;
    std::unique_ptr<quire::ScanRunner> runner_;
    std::optional<ScannerSetting> currentProfile_;
    QTimer* pagePoll_ = nullptr;
    std::string pendingFile_;
    int pendingPage_ = 0;
    bool pendingWhole_ = false;  // the pending page shows with its document
    QTimer* shownPoll_ = nullptr;
    std::string shownFile_;
    int shownPage_ = 0;
    qint64 shownSince_ = 0;
    std::vector<std::function<void()>> afterShown_;
    int scanMode_ = 0;
    bool scanning_ = false;
    struct RunningCommand {
        Command command = Command::Plain;
        std::string shownBefore;
        bool thumbs = false;
        bool backs = false;  // the new-document command scans the backs
    };
    std::optional<RunningCommand> command_;
    bool terminateAfterCommand_ = false;
    struct PanelAllowed {
        bool selectScanner = true, scannerSetting = true, profileEdits = true, closePanel = true;
    } panelAllowed_;
    bool scannerAvailable_ = false;
    bool showToolbar_ = false;
    bool showScanProfile_ = false;
    bool canScanNewDocument_ = true;
    bool createImageThumb_ = false;
    std::string documentId_;
    std::string imageFullPath_;
};
