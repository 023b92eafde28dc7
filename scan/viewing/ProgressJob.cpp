/*
 * Runs a job on a worker thread under a ProgressRun or, with no widget application or off its
 * thread, synchronously. A ProgressRun shares a JobProgress with its worker: the worker writes
 * counts and reads the cancel flag. A 50 ms timer on the interface thread copies the counts into
 * the dialog and forwards a cancel. Once the worker has finished, the timer joins it and hands the
 * outcome to done.
 */
#include "scan/viewing/ProgressJob.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <exception>
#include <thread>

#include "scan/store/Host.h"

namespace {

constexpr int kPollMs = 50;
constexpr int kShowAfterMs = 500;

QProgressDialog* MakeDialog(QWidget* parent, const QString& label) {
    // Range 0..0 shows a busy bar until the first Report sets a total; the dialog appears only if
    // the job lasts past kShowAfterMs.
    auto* dialog = new QProgressDialog(label, QStringLiteral("取消"), 0, 0, parent);
    dialog->setObjectName("ProgressJobDialog");
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(kShowAfterMs);
    // Without auto close and auto reset, reaching the maximum neither hides the dialog nor clears
    // its cancelled state; the run deletes the dialog itself.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    return dialog;
}

// One started job: owned by the parent widget (or by itself without one),
// polled by its timer, and joined when it goes.
class ProgressRun final : public QObject {
  public:
    ProgressRun(QWidget* parent, const QString& label, std::function<void(JobProgress&)> work,
                std::function<void(std::exception_ptr)> done)
        : QObject(parent), done_(std::move(done)), dialog_(MakeDialog(parent, label)) {
        worker_ = std::thread([this, work = std::move(work)] {
            quire::WorkerThreadScope scope;
            try {
                work(progress_);
            } catch (...) {
                // Whatever the work throws is kept for done instead of ending the thread.
                failure_ = std::current_exception();
            }
            // Set after failure_, so once Poll sees finished_ the failure has been written.
            finished_ = true;
        });
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(kPollMs);
    }
    ~ProgressRun() override {
        // Reached when the parent widget goes first: the work is told to stop and is joined, and
        // done never runs.
        progress_.Cancel();
        if (worker_.joinable()) worker_.join();
        delete dialog_.data();
    }

  private:
    void Poll() {
        // The dialog may already be gone, leaving the QPointer null, so each use checks it.
        if (dialog_ && dialog_->wasCanceled()) progress_.Cancel();
        if (dialog_) {
            dialog_->setMaximum(progress_.Total());
            dialog_->setValue(progress_.Done());
        }
        if (!finished_) return;
        poll_.stop();
        worker_.join();
        delete dialog_.data();
        // done is moved out and the failure copied before deleteLater. Deletion waits for the
        // event loop, so the object is still whole while done runs.
        const auto done = std::move(done_);
        const std::exception_ptr failure = failure_;
        deleteLater();
        done(failure);
    }

    JobProgress progress_;
    std::function<void(std::exception_ptr)> done_;
    QPointer<QProgressDialog> dialog_;
    QTimer poll_;
    std::thread worker_;
    std::atomic<bool> finished_{false};
    std::exception_ptr failure_;
};

}  // namespace

void StartWithProgress(QWidget* parent, const QString& label,
                       std::function<void(JobProgress&)> work,
                       std::function<void(std::exception_ptr failure)> done) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // With no QApplication, or off its thread, the work and then done run here, one after the
    // other.
    if (!app || QThread::currentThread() != app->thread()) {
        JobProgress progress;
        std::exception_ptr failure;
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        done(failure);
        return;
    }
    // Owned by its parent widget, or by the deleteLater in Poll.
    new ProgressRun(parent, label, std::move(work), std::move(done));
}
