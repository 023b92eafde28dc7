/*
 * Moves a wizard's work onto a worker thread and relays it back. The body reports through
 * JobContext: its stage and status texts are posted to the window's thread as queued calls, and
 * its page counts go into JobProgress's atomics, which the timer polls. ForwardingHost routes the
 * core's message boxes and event pumps from the worker. Wait sets discard_, so posted calls and
 * pending questions are dropped, then joins the worker. NextBarValue turns the polled counts into
 * the bar's next value.
 */
#include "desk/wizards/WizardJob.h"

#include <QCoreApplication>
#include <algorithm>
#include <memory>

#include "scan/store/Host.h"

namespace wizards {

int JobProgress::Begin(int total) {
    total_.store(total, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    ceiling_.store(total, std::memory_order_relaxed);
    // The stage number is stored last, with release, so a reader that sees the new number with
    // acquire also sees the reset total and done counts.
    const int stage = stage_.load(std::memory_order_relaxed) + 1;
    stage_.store(stage, std::memory_order_release);
    return stage;
}

void JobProgress::Mark(int done, int ceiling) {
    done_.store(done, std::memory_order_relaxed);
    ceiling_.store(ceiling, std::memory_order_relaxed);
}

void JobProgress::Tick() {
    const int done = done_.load(std::memory_order_relaxed);
    // Ticks stop at the ceiling, so pumps beyond a marked range cannot push the count past what
    // the body reported; after Mark(3, 5), at most two ticks get through.
    if (done < ceiling_.load(std::memory_order_relaxed)) {
        done_.store(done + 1, std::memory_order_relaxed);
    }
}

JobProgress& JobContext::Progress() { return job_.progress_; }

void JobContext::Stage(const std::string& status, int target, int pages) {
    // An uncounted stage reports 0, which the run page takes as no counted stage.
    const int counted = pages > 0 ? job_.progress_.Begin(pages) : 0;
    const QString text = QString::fromStdString(status);
    job_.Post([job = &job_, text, target, counted] { emit job->stage(text, target, counted); });
}

void JobContext::Status(const std::string& status) {
    const QString text = QString::fromStdString(status);
    job_.Post([job = &job_, text] { emit job->status(text); });
}

// The worker's host: message boxes are asked on the window's thread while
// the worker waits; the window's event loop runs by itself, so an event pump
// only counts a page; the busy pointer is the window's business. A job told
// to stop (Wait) asks no more and takes Cancel for a box not yet answered,
// so that the window can join it without running its event loop.
class WizardJob::ForwardingHost final : public quire::Host {
  public:
    explicit ForwardingHost(WizardJob& job) : job_(job) {}

    quire::MsgResult ShowMessage(const quire::MessageRequest& request) override {
        struct Asked {
            quire::MsgResult answer = quire::MsgResult::Cancel;
            bool answered = false;
        };
        auto asked = std::make_shared<Asked>();
        if (job_.discard_) return asked->answer;
        QMetaObject::invokeMethod(
            &job_,
            [job = &job_, asked, request] {
                // Checked again on the window's thread, because Wait may set discard_ after this
                // call was queued.
                const quire::MsgResult answer = job->discard_
                                                    ? quire::MsgResult::Cancel
                                                    : quire::CurrentHost().ShowMessage(request);
                // The answer lives in a shared block, so a queued call that runs after the worker
                // gave up still writes to valid memory.
                std::lock_guard<std::mutex> lock(job->askMutex_);
                asked->answer = answer;
                asked->answered = true;
                job->asked_.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(job_.askMutex_);
        // The wait also ends when Wait sets discard_ and notifies, so the join in Wait cannot
        // block on a box that the window's loop will not run.
        job_.asked_.wait(lock, [&] { return asked->answered || job_.discard_; });
        return asked->answered ? asked->answer : quire::MsgResult::Cancel;
    }
    void SetBusy(bool) override {}
    void DoEvents() override { job_.progress_.Tick(); }

  private:
    WizardJob& job_;
};

WizardJob::WizardJob(QObject* parent) : QObject(parent) {}

WizardJob::~WizardJob() { Wait(); }

void WizardJob::Wait() {
    if (!worker_.joinable()) return;
    {
        // Setting discard_ under askMutex_ before notifying keeps the worker from missing the
        // wake-up between its predicate check and its wait.
        std::lock_guard<std::mutex> lock(askMutex_);
        discard_ = true;
    }
    asked_.notify_all();
    worker_.join();
    running_ = false;
}

void WizardJob::Post(std::function<void()> toWindow) {
    QMetaObject::invokeMethod(
        this,
        [this, toWindow = std::move(toWindow)] {
            if (!discard_) toWindow();
        },
        Qt::QueuedConnection);
}

bool WizardJob::Start(Body body) {
    if (running_) return false;
    // An earlier worker may have posted finished without having returned yet, so it is joined
    // before the thread object is reused.
    if (worker_.joinable()) worker_.join();
    running_ = true;
    bodyDone_ = false;
    discard_ = false;
    worker_ = std::thread([this, body = std::move(body)] {
        bool ok = false;
        {
            // These scopes close before finished is posted, so the worker's host is no longer
            // routed by the time the window learns the result.
            quire::WorkerThreadScope worker;
            ForwardingHost host(*this);
            quire::ThreadHostScope route(host);
            JobContext context(*this);
            try {
                ok = body(context);
            } catch (...) {
                ok = false;
            }
        }
        Post([this, ok] {
            running_ = false;
            emit finished(ok);
        });
        bodyDone_ = true;
    });
    return true;
}

int NextBarValue(int value, const BarStage& stage, int done, int total) {
    if (stage.counted && total > 0) {
        const int span = std::max(stage.target - stage.start, 0);
        // With start 20, target 80 and 5 of 10 pages done, the bar goes to 20 + 60*5/10 = 50. The
        // product is taken in 64 bits, and done is clamped to 0..total.
        const int filled = stage.start + static_cast<int>(static_cast<long long>(span) *
                                                          std::clamp(done, 0, total) / total);
        return std::max(value, std::min(filled, stage.target));
    }
    return value < stage.target ? value + 1 : value;
}

}  // namespace wizards
