#include "scan/scanning/ScanRunner.h"

#include <QMetaObject>
#include <chrono>

#include "scan/store/Host.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace quire {

namespace {

constexpr int kSlotWaitMs = 50;

}  // namespace

struct ScanRunner::Page {
    std::unique_ptr<TempFile> file;
    ScannedPage scanned;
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
    workTarget_ = session_.WorkTarget();
    pageLimit_ = session_.PageLimit();
    // The driver's dialog is a window: it runs here, and the worker then
    // scans with what the operator chose.
    restoreShowUI_ = false;
    if (scanner_.ShowUI()) {
        if (!Scanner::RunDriverDialog(scanner_)) {
            ScanOutcome cancelled;
            cancelled.error = ScanErrorKind::Cancelled;
            cancelled.message = ScanErrorText(ScanErrorKind::Cancelled);
            QMetaObject::invokeMethod(
                this, [this, cancelled] { Finish(cancelled); }, Qt::QueuedConnection);
            return true;
        }
        scanner_.SetShowUI(false);
        restoreShowUI_ = true;
    }
    worker_ = std::thread([this] { Scan(); });
    return true;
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
    page->scanned.number = number;
    try {
        page->file = TempFile::ForScannedPage(workTarget_);
        scanner_.SaveCurrentImage(page->file->path());
        page->scanned.file = page->file->path().string();
        page->scanned.corrected = session_.CorrectPage(page->scanned.file, number);
    } catch (const std::exception& e) {
        WriteLog(std::string("TwainPRO1_PostScan-Err:") + e.what(), ControlTag("ScanView"));
        page->scanned.file.clear();
    }
    QMetaObject::invokeMethod(
        this, [this, page] { Place(page); }, Qt::QueuedConnection);
    if (BetweenPages) BetweenPages(scanner_, number);
}

void ScanRunner::Place(const std::shared_ptr<Page>& page) {
    if (!stopping_) session_.PlacePage(page->scanned);
    page->file.reset();
    slots_.release();
    if (!stopping_) emit pageCounterChanged(session_.PageCounter());
}

void ScanRunner::Finish(const ScanOutcome& outcome) {
    if (worker_.joinable()) worker_.join();
    if (restoreShowUI_) {
        scanner_.SetShowUI(true);
        restoreShowUI_ = false;
    }
    session_.EndScan(outcome);
    emit finished(outcome);
}

}  // namespace quire
