// The scan view's scans. The scanner reads on the scan worker; each page
// reaches the document here, on the window's thread, in scan order, while
// the event loop keeps the window painting and answering. A scan command
// returns when its scan is over, as its callers expect.

#include <QElapsedTimer>
#include <QEventLoop>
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

class ScanView::ScanCommandScope {
  public:
    explicit ScanCommandScope(ScanView& view) : view_(view) {
        if (view_.scanCommands_++ == 0) Changed(true);
    }
    ~ScanCommandScope() {
        if (--view_.scanCommands_ == 0) Changed(false);
    }
    ScanCommandScope(const ScanCommandScope&) = delete;
    ScanCommandScope& operator=(const ScanCommandScope&) = delete;

  private:
    void Changed(bool scanning) {
        view_.SetScanControls();
        view_.RefreshToolbar();
        emit view_.ScanActivityChanged(scanning);
    }
    ScanView& view_;
};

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
    ImageView1->Cache().Prefetch(file, page);
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ImageView1->Cache().IsReady(file, page) || waited.elapsed() > kPageWaitMs) loop.quit();
    });
    poll.start(kPagePollMs);
    loop.exec();
    ImageView1->LoadImage(file, page);
    imageFullPath_ = file;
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
    if (RefusedWhileScanning("StartScan")) return;
    ScanCommandScope command(*this);
    RunScan();
}

bool ScanView::RunScan() {
    const bool ready = quire::ControlGuarded("ScanView", "StartScan", false, [&] {
        // Pages for the shown document need one: paper fed for nothing
        // would be lost.
        if (scanMode_ != 1 && sink_->DocumentFile().empty())
            throw std::runtime_error("no document is shown");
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
    QPointer<ScanView> alive(this);
    QEventLoop loop;
    connect(runner_.get(), &quire::ScanRunner::finished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!runner_->Start()) {
        LogScanView("StartScan-Err:a scan is running");
        scanning_ = false;
        RefreshToolbar();
        return false;
    }
    loop.exec();
    if (!alive) return false;
    ShowPendingPage();
    scanning_ = false;
    lblScanStatus->setText(
        QString::fromStdString(quire::scanview::ScanCounterText(session_->PlacedPages(), false)));
    RefreshToolbar();
    return true;
}

bool ScanView::ScanNewDocument() {
    if (RefusedWhileScanning("ScanNewDocument")) return false;
    {
        ScanCommandScope command(*this);
        const std::string shownBefore = imageFullPath_;
        // The viewer hides its thumbnails while it shows the growing document
        // page by page; they come back with the finished one.
        const bool thumbs = ShowThumb();
        scanMode_ = 1;
        const bool scanned = RunScan();
        RefreshToolbar();
        CloseScan();
        ShowThumb(thumbs);
        if (!scanned) {
            documentId_.clear();
            imageFullPath_ = shownBefore;
            return false;
        }
        quire::AfterScanStep step = session_->AfterScan();
        while (step.scanBacks) {
            scanMode_ = 4;
            RunScan();
            CloseScan();
            step = session_->AfterScan();
        }
        documentId_ = session_->DocumentID();
        if (!step.documentMade) {
            // Nothing arrived: the viewer still shows what it showed.
            imageFullPath_ = shownBefore;
            return false;
        }
    }
    // The host hears of the document once the scan command is over.
    RefreshToolbar();
    emit ScanedNewDocumentEvent();
    return true;
}

void ScanView::AppendPageFromScan() {
    if (RefusedWhileScanning("AppendPageFromScan")) return;
    {
        ScanCommandScope command(*this);
        scanMode_ = 2;
        RunScan();
        CloseScan();
    }
    RefreshToolbar();
    emit AppendPageScanedEvent();
}

void ScanView::InsertPageFromScan() {
    if (RefusedWhileScanning("InsertPageFromScan")) return;
    {
        ScanCommandScope command(*this);
        scanMode_ = 3;
        RunScan();
        CloseScan();
    }
    RefreshToolbar();
    emit InsertPageScanedEvent();
}

void ScanView::ImagesProcess() {
    if (RefusedWhileScanning("ImagesProcess")) return;
    if (!currentProfile_ || imageFullPath_.empty()) return;
    session_->SetProfile(currentProfile_);
    session_->ImagesProcess(imageFullPath_);
}
