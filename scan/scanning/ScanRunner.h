#pragma once
// Runs one scan off the user-interface thread. The scanner reads on a worker
// thread, which saves each page into a work file of its own beside the
// document, applies the profile's page corrections there and writes the
// page into the document (ScanSession::WritePage); the thread that made the
// runner then shows it, in order, with any message it brings. That thread
// never waits on the scanner or on the document file. At most a few pages
// wait to be shown: the worker holds the feeder while they do.
//
// A message box shown for a page (a failed page, a jam) is shown without a
// loop of its own (MsgBoxLater); the worker reads no further sheet until it
// is answered. A box that does run its own loop (a host's modal box) holds
// pages that arrive meanwhile behind the page being placed.

#include <QObject>
#include <QSemaphore>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "scan/scanning/ScanSession.h"
#include "scan/scanning/Scanner.h"

namespace quire {

class TempFile;

class ScanRunner : public QObject {
    Q_OBJECT
  public:
    // Pages written by the worker and not yet shown, at most.
    static constexpr int kMaxWaitingPages = 3;

    // The scanner's session must be open and set up (ScanSession::
    // PrepareScanner) and the session begun in its mode.
    ScanRunner(Scanner& scanner, ScanSession& session, QObject* parent = nullptr);
    // Cancels a running scan and waits for the worker; pages not yet
    // placed are dropped.
    ~ScanRunner() override;

    // Starts the scan and returns at once; false when one is running. With
    // the scanner's driver dialog on, the dialog is shown first: through
    // OpenDriverDialog when set (the scan starts when it is accepted),
    // else the scanner's own dialog, here.
    bool Start();
    bool IsRunning() const { return worker_.joinable() || dialogOpen_; }
    // Opens the driver's dialog on the scanner without waiting for it and
    // calls `closed` with whether the operator asked to scan.
    std::function<void(Scanner& scanner, std::function<void(bool scan)> closed)> OpenDriverDialog;
    // Asks the scanner to stop after the page being read; the pages already
    // received are still placed before `finished`.
    void Cancel();

    // Runs on the worker after each page was saved, before the next one is
    // read: the one moment the device may be changed between two sheets
    // (tests make the feeder jam there).
    std::function<void(Scanner& scanner, int pageNumber)> BetweenPages;
    // Runs on the worker once a page's work file is saved and corrected,
    // before it is handed over (tests spoil a page there).
    std::function<void(const std::string& file, int pageNumber)> PageSaved;

  signals:
    // After each page reached the session: its page counter.
    void pageCounterChanged(int pages);
    // After the last page was placed and the session ended the scan.
    void finished(const quire::ScanOutcome& outcome);

  private:
    struct Page;
    void Scan();
    void OnPage(int number);
    void Place(const std::shared_ptr<Page>& page);
    void Finish(const ScanOutcome& outcome);
    // After the driver's dialog: the worker starts, or the scan ends
    // cancelled.
    void AfterDriverDialog(bool scan);

    Scanner& scanner_;
    ScanSession& session_;
    std::thread worker_;
    QSemaphore slots_{kMaxWaitingPages};
    std::atomic<bool> stopping_{false};
    // Pages the worker handed over, and pages this thread has shown.
    int handedOver_ = 0;
    std::atomic<int> shown_{0};
    // Read on the worker, fixed when the scan starts.
    std::string workTarget_;
    int pageLimit_ = 0;
    bool restoreShowUI_ = false;
    bool dialogOpen_ = false;
    // On this thread: pages received while one is being placed, and the end
    // of the scan when it arrived then.
    std::deque<std::shared_ptr<Page>> waiting_;
    bool placing_ = false;
    std::optional<ScanOutcome> finishAfterPlacing_;
};

}  // namespace quire

Q_DECLARE_METATYPE(quire::ScanOutcome)
