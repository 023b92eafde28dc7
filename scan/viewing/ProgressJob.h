#pragma once
// Long work started from a window: it runs on a worker thread while a modal
// progress dialog shows how far it got and lets the operator cancel; the
// caller goes on with its result on the user-interface thread when it is
// done. Without a widget application the work simply runs on the calling
// thread.

#include <QString>
#include <atomic>
#include <exception>
#include <functional>

class QWidget;

class JobProgress {
  public:
    // Called by the work, from its thread.
    void Report(int done, int total) {
        total_ = total;
        done_ = done;
    }
    bool Cancelled() const { return cancelled_; }

    int Done() const { return done_; }
    int Total() const { return total_; }
    void Cancel() { cancelled_ = true; }

  private:
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    std::atomic<bool> cancelled_{false};
};

// Starts `work` on a worker thread under a modal progress dialog with its
// cancel button and returns at once: no event loop of its own runs. `done`
// runs on this thread when the work is over, with what it threw (null when
// nothing). Should `parent` go first, the work is told to cancel, its
// thread is joined and `done` does not run. Without a widget application
// the work and `done` simply run here.
void StartWithProgress(QWidget* parent, const QString& label,
                       std::function<void(JobProgress&)> work,
                       std::function<void(std::exception_ptr failure)> done);
