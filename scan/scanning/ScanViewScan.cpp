// The scan view's scans. The scanner reads on the scan worker; each page
// reaches the document here, on the window's thread, in scan order, while
// the event loop keeps the window painting and answering. A scan command
// returns once its scan started; what follows a scan runs from the
// runner's end, and the command's end reaches the host as signals.

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "scan/scanning/ScanRunner.h"
#include "scan/scanning/ScanView.h"
#include "scan/scanning/ScanViewRules.h"
#include "scan/scanning/ScanViewSink.h"
#include "scan/store/Guard.h"

using quire::ScanEvent;

namespace {

void LogScanView(const std::string& text) { WriteLog(text, quire::ControlTag("ScanView")); }

}  // namespace

namespace {
constexpr int kPagePollMs = 5;
constexpr int kPageWaitMs = 10000;
}  // namespace

void ScanView::BeginCommand(Command command) {
    RunningCommand running;
    running.command = command;
    running.shownBefore = imageFullPath_;
    running.thumbs = ShowThumb();
    command_ = running;
    ScanCommandChanged(true);
}

void ScanView::ScanCommandChanged(bool scanning) {
    SetScanControls();
    RefreshToolbar();
    emit ScanActivityChanged(scanning);
}

void ScanView::EndCommand(bool ok) {
    // The host hears of the command once the page it shows last is in the
    // viewer: what the host reads of the view is then the scan's result.
    WhenShown([this, ok] {
        if (!command_) return;
        const Command command = command_->command;
        command_.reset();
        ScanCommandChanged(false);
        RefreshToolbar();
        switch (command) {
            case Command::NewDocument:
                if (ok) emit ScanedNewDocumentEvent();
                break;
            case Command::Append:
                emit AppendPageScanedEvent();
                break;
            case Command::Insert:
                emit InsertPageScanedEvent();
                break;
            case Command::Plain:
                break;
        }
        emit ScanCommandEnded(ok);
        if (terminateAfterCommand_) FinishTerminate();
    });
}

void ScanView::WhenShown(std::function<void()> then) {
    if (shownPoll_ && shownPoll_->isActive())
        afterShown_.push_back(std::move(then));
    else
        then();
}

void ScanView::ShowScanningPage(const std::string& file, int page) {
    if (!pagePoll_) {
        pagePoll_ = new QTimer(this);
        pagePoll_->setInterval(kPagePollMs);
        connect(pagePoll_, &QTimer::timeout, this, [this] {
            if (!ImageView1->Cache().IsReady(pendingFile_, pendingPage_)) return;
            pagePoll_->stop();
            if (pendingWhole_)
                ImageView1->LoadImage(pendingFile_, pendingPage_);
            else
                ImageView1->LoadScaningCurrentImage(pendingFile_, pendingPage_);
        });
    }
    pendingFile_ = file;
    pendingPage_ = page;
    pendingWhole_ = false;
    ImageView1->Cache().Prefetch(file, page);
    pagePoll_->start();
}

void ScanView::ShowGrowingDocument(const std::string& file, int page) {
    // The pages from the placed one on moved: what the cache holds of the
    // file is stale.
    ImageView1->Cache().Forget(file);
    ShowScanningPage(file, page);
    pendingWhole_ = true;
}

void ScanView::ShowPendingPage() {
    if (!pagePoll_ || !pagePoll_->isActive() || !pendingWhole_) return;
    ShowScannedDocument(pendingFile_, pendingPage_);
}

void ScanView::ShowScannedDocument(const std::string& file, int page) {
    if (pagePoll_) pagePoll_->stop();
    if (!shownPoll_) {
        shownPoll_ = new QTimer(this);
        shownPoll_->setInterval(kPagePollMs);
        connect(shownPoll_, &QTimer::timeout, this, [this] {
            const bool ready = ImageView1->Cache().IsReady(shownFile_, shownPage_);
            if (!ready && QDateTime::currentMSecsSinceEpoch() - shownSince_ < kPageWaitMs) return;
            shownPoll_->stop();
            ImageView1->LoadImage(shownFile_, shownPage_);
            imageFullPath_ = shownFile_;
            std::vector<std::function<void()>> then;
            then.swap(afterShown_);
            for (const auto& step : then) step();
        });
    }
    shownFile_ = file;
    shownPage_ = page;
    shownSince_ = QDateTime::currentMSecsSinceEpoch();
    ImageView1->Cache().Prefetch(file, page);
    shownPoll_->start();
}

bool ScanView::ShowScanUI() const { return TwainPRO1.ShowUI(); }
void ScanView::ShowScanUI(bool bShow) { TwainPRO1.SetShowUI(bShow); }

void ScanView::CancelScan() {
    if (runner_->IsRunning()) runner_->Cancel();
}

void ScanView::CloseScan() {
    if (!scanning_) TwainPRO1.CloseSession();
}

void ScanView::StartScan() {
    if (RefusedWhileScanning("StartScan") || RefusedWhileFinding("StartScan")) return;
    BeginCommand(Command::Plain);
    if (!RunScan()) AfterFailedStart();
}

bool ScanView::RunScan() {
    const bool ready = quire::ControlGuarded("ScanView", "StartScan", false, [&] {
        // Pages for the shown document need one: paper fed for nothing
        // would be lost.
        if (scanMode_ != 1 && sink_->DocumentFile().empty())
            throw std::runtime_error("no document is shown");
        return true;
    });
    if (!ready) return false;
    if (!currentProfile_ || TwainPRO1.IsSessionOpen()) return StartScanRun();
    // Opening the scanner's session lists the devices: that runs off this
    // thread, and the scan starts once it is open.
    OnScannerThread([this] { TwainPRO1.OpenSession(); },
                    [this](std::exception_ptr failure) {
                        const bool open =
                            quire::ControlGuarded("ScanView", "StartScan", false, [&] {
                                if (failure) std::rethrow_exception(failure);
                                return true;
                            });
                        if (!open || !StartScanRun()) AfterFailedStart();
                    });
    return true;
}

bool ScanView::StartScanRun() {
    const bool ready = quire::ControlGuarded("ScanView", "StartScan", false, [&] {
        session_->SetProfile(currentProfile_);
        session_->CreateImageThumb = createImageThumb_;
        if (!session_->PrepareScanner(TwainPRO1)) return false;
        switch (scanMode_) {
            case 1:
                session_->BeginNewDocument();
                documentId_ = session_->DocumentID();
                imageFullPath_ = session_->ImageFullPath();
                break;
            case 2:
                session_->Begin(quire::ScanMode::Append);
                break;
            case 3:
                session_->Begin(quire::ScanMode::Insert);
                break;
            case 4:
                session_->Begin(quire::ScanMode::DuplexBacks);
                break;
            default:
                throw std::runtime_error("no scan mode");
        }
        return true;
    });
    if (!ready) return false;

    scanning_ = true;
    lblScanStatus->setText(QString::fromStdString(quire::scanview::ScanCounterText(0, true)));
    RefreshToolbar();
    if (!runner_->Start()) {
        LogScanView("StartScan-Err:a scan is running");
        scanning_ = false;
        RefreshToolbar();
        return false;
    }
    return true;
}

void ScanView::AfterFailedStart() {
    if (!command_) return;
    RefreshToolbar();
    switch (command_->command) {
        case Command::Plain:
            break;
        case Command::NewDocument:
            if (command_->backs) return ContinueNewDocument(false);
            CloseScan();
            documentId_.clear();
            imageFullPath_ = command_->shownBefore;
            break;
        case Command::Append:
        case Command::Insert:
            CloseScan();
            break;
    }
    EndCommand(false);
}

void ScanView::OnScanRunEnded() {
    if (!scanning_) return;
    ShowPendingPage();
    scanning_ = false;
    lblScanStatus->setText(
        QString::fromStdString(quire::scanview::ScanCounterText(session_->PlacedPages(), false)));
    RefreshToolbar();
    // The command goes on once the runner's own signal is over: it may
    // start the runner again.
    QMetaObject::invokeMethod(this, &ScanView::ContinueCommand, Qt::QueuedConnection);
}

void ScanView::ContinueCommand() {
    if (!command_) return;
    switch (command_->command) {
        case Command::Plain:
            EndCommand(true);
            break;
        case Command::NewDocument:
            ContinueNewDocument(!command_->backs);
            break;
        case Command::Append:
        case Command::Insert:
            CloseScan();
            EndCommand(true);
            break;
    }
}

bool ScanView::ScanNewDocument() {
    if (RefusedWhileScanning("ScanNewDocument") || RefusedWhileFinding("ScanNewDocument"))
        return false;
    // The viewer hides its thumbnails while it shows the growing document
    // page by page; they come back with the finished one.
    BeginCommand(Command::NewDocument);
    scanMode_ = 1;
    if (!RunScan()) AfterFailedStart();
    return IsScanning();
}

void ScanView::ContinueNewDocument(bool afterFronts) {
    RefreshToolbar();
    CloseScan();
    if (afterFronts) ShowThumb(command_->thumbs);
    NextNewDocumentStep(session_->AfterScan());
}

void ScanView::NextNewDocumentStep(const quire::AfterScanStep& step) {
    if (step.askBacks) {
        // The prompt opens without a loop of its own; the command goes on
        // with the operator's answer.
        QPointer<ScanView> alive(this);
        return session_->AskForBacks([alive](quire::MsgResult answer) {
            if (alive && alive->command_)
                alive->NextNewDocumentStep(alive->session_->BacksAnswered(answer));
        });
    }
    if (step.scanBacks) {
        // The backs go into the document the viewer shows: it is shown
        // first.
        return WhenShown([this] {
            if (!command_) return;
            scanMode_ = 4;
            command_->backs = true;
            if (RunScan()) return;
            CloseScan();
            NextNewDocumentStep(session_->AfterScan());
        });
    }
    documentId_ = session_->DocumentID();
    // Nothing arrived: the viewer still shows what it showed.
    if (!step.documentMade) imageFullPath_ = command_->shownBefore;
    EndCommand(step.documentMade);
}

void ScanView::AppendPageFromScan() {
    if (RefusedWhileScanning("AppendPageFromScan") || RefusedWhileFinding("AppendPageFromScan"))
        return;
    BeginCommand(Command::Append);
    scanMode_ = 2;
    if (!RunScan()) AfterFailedStart();
}

void ScanView::InsertPageFromScan() {
    if (RefusedWhileScanning("InsertPageFromScan") || RefusedWhileFinding("InsertPageFromScan"))
        return;
    BeginCommand(Command::Insert);
    scanMode_ = 3;
    if (!RunScan()) AfterFailedStart();
}

void ScanView::ImagesProcess() {
    if (RefusedWhileScanning("ImagesProcess")) return;
    if (!currentProfile_ || imageFullPath_.empty()) return;
    session_->SetProfile(currentProfile_);
    session_->ImagesProcess(imageFullPath_);
}
