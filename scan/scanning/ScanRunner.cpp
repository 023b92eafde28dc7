#include "scan/scanning/ScanRunner.h"

#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <thread>

#include "scan/store/Host.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace quire {

namespace {

constexpr int kSlotWaitMs = 50;

}  // namespace

struct ScanRunner::Page {
    WrittenPage written;
};

ScanRunner::ScanRunner(Scanner& scanner, ScanSession& session, QObject* parent)
    : QObject(parent), scanner_(scanner), session_(session) {
    qRegisterMetaType<quire::ScanOutcome>();
}

ScanRunner::~ScanRunner() {
    stopping_ = true;
    scanner_.Cancel();
    if (worker_.joinable()) worker_.join();
    if (restoreShowUI_) scanner_.SetShowUI(true);
}

bool ScanRunner::Start() {
    if (IsRunning()) return false;
    stopping_ = false;
    handedOver_ = 0;
    shown_ = 0;
    workTarget_ = session_.WorkTarget();
    pageLimit_ = session_.PageLimit();
    // The driver's dialog is a window: it runs here, and the worker then
    // scans with what the operator chose.
    restoreShowUI_ = false;
    if (scanner_.ShowUI() && OpenDriverDialog) {
        dialogOpen_ = true;
        QPointer<ScanRunner> alive(this);
        OpenDriverDialog(scanner_, [alive](bool scan) {
            if (alive && alive->dialogOpen_) alive->AfterDriverDialog(scan);
        });
        return true;
    }
    if (scanner_.ShowUI()) {
        AfterDriverDialog(Scanner::RunDriverDialog(scanner_));
        return true;
    }
    worker_ = std::thread([this] { Scan(); });
    return true;
}

void ScanRunner::AfterDriverDialog(bool scan) {
    dialogOpen_ = false;
    if (!scan) {
        ScanOutcome cancelled;
        cancelled.error = ScanErrorKind::Cancelled;
        cancelled.message = ScanErrorText(ScanErrorKind::Cancelled);
        QMetaObject::invokeMethod(
            this, [this, cancelled] { Finish(cancelled); }, Qt::QueuedConnection);
        return;
    }
    scanner_.SetShowUI(false);
    restoreShowUI_ = true;
    worker_ = std::thread([this] { Scan(); });
}

void ScanRunner::Cancel() { scanner_.Cancel(); }

void ScanRunner::Scan() {
    WorkerThreadScope worker;
    ScanOutcome outcome;
    try {
        outcome = scanner_.StartScan([this](int number) { OnPage(number); });
    } catch (const std::exception& e) {
        outcome.error = ScanErrorKind::Failed;
        outcome.message = e.what();
    }
    // Every page is written: the scan's undoable step ends here, off the
    // window's thread.
    session_.CommitStep();
    QMetaObject::invokeMethod(
        this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
}

void ScanRunner::OnPage(int number) {
    // A scan that takes one page only reads the rest of the feeder without
    // keeping it.
    if (pageLimit_ > 0 && number > pageLimit_) return;
    while (!slots_.tryAcquire(1, kSlotWaitMs)) {
        if (stopping_) return;
    }
    auto page = std::make_shared<Page>();
    ScannedPage scanned;
    scanned.number = number;
    std::unique_ptr<TempFile> file;
    try {
        file = TempFile::ForScannedPage(workTarget_, session_.PlacementTag(number));
        scanner_.SaveCurrentImage(file->path());
        scanned.file = file->path().string();
        scanned.corrected = session_.CorrectPage(scanned.file, number);
        if (PageSaved) PageSaved(scanned.file, number);
    } catch (const std::exception& e) {
        WriteLog(std::string("TwainPRO1_PostScan-Err:") + e.what(), ControlTag("ScanView"));
        scanned.file.clear();
    }
    page->written = session_.WritePage(scanned);
    file.reset();
    const int sequence = ++handedOver_;
    QMetaObject::invokeMethod(
        this, [this, page] { Place(page); }, Qt::QueuedConnection);
    if (BetweenPages) BetweenPages(scanner_, number);
    // The operator answers a message first: the feeder waits with the next
    // sheet, as a scanner does behind a modal box, until the page's own
    // message and any other box are answered.
    const auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(kSlotWaitMs)); };
    if (!page->written.message.empty())
        while (shown_ < sequence && !stopping_) wait();
    while (MessageShowing() && !stopping_) wait();
}

void ScanRunner::Place(const std::shared_ptr<Page>& page) {
    waiting_.push_back(page);
    if (placing_) return;
    placing_ = true;
    while (!waiting_.empty()) {
        const std::shared_ptr<Page> next = waiting_.front();
        waiting_.pop_front();
        if (!stopping_) session_.ShowPage(next->written);
        ++shown_;
        slots_.release();
        if (!stopping_) emit pageCounterChanged(next->written.counter);
    }
    placing_ = false;
    if (finishAfterPlacing_) {
        const ScanOutcome outcome = *finishAfterPlacing_;
        finishAfterPlacing_.reset();
        Finish(outcome);
    }
}

void ScanRunner::Finish(const ScanOutcome& outcome) {
    // The scan ends after its last page is in.
    if (placing_) {
        finishAfterPlacing_ = outcome;
        return;
    }
    if (worker_.joinable()) worker_.join();
    if (restoreShowUI_) {
        scanner_.SetShowUI(true);
        restoreShowUI_ = false;
    }
    session_.EndScan(outcome);
    emit finished(outcome);
}

}  // namespace quire
