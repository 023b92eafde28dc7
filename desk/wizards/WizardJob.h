#pragma once
// Runs a wizard's document work on a worker thread. The window's timer reads
// the job's progress (pages done out of pages to do) from lock-free counters;
// stage texts and the result reach the window's thread as signals, in the
// order the job gave them. A message box the core shows on the worker is
// shown on the window's thread while the worker waits for the answer; the
// core's event pumps, one per page it writes, count as pages done.

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace wizards {

// Written by the job's thread only; read by anyone.
class JobProgress {
  public:
    // A new counted stage of `total` pages, none done. Returns its number.
    int Begin(int total);
    // `done` pages finished; page ticks go no further than `ceiling` until
    // the next mark.
    void Mark(int done, int ceiling);
    // One more page, never past the ceiling.
    void Tick();

    int Stage() const { return stage_.load(std::memory_order_acquire); }
    int Done() const { return done_.load(std::memory_order_relaxed); }
    int Total() const { return total_.load(std::memory_order_relaxed); }

  private:
    std::atomic<int> stage_{0};
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    std::atomic<int> ceiling_{0};
};

class WizardJob;

// What a job's body sees on the worker thread.
class JobContext {
  public:
    explicit JobContext(WizardJob& job) : job_(job) {}
    JobProgress& Progress();
    // Shows a stage: its status text and the bar's target. With `pages`
    // above 0 the stage counts that many pages (JobProgress::Begin), and the
    // bar follows them up to the target.
    void Stage(const std::string& status, int target, int pages = 0);
    // Shows a status text without starting a stage.
    void Status(const std::string& status);

  private:
    WizardJob& job_;
};

class WizardJob : public QObject {
    Q_OBJECT
  public:
    using Body = std::function<bool(JobContext&)>;

    explicit WizardJob(QObject* parent = nullptr);
    ~WizardJob() override;

    // Starts the body on a worker thread; false while a job runs. A body
    // that throws ends as a failure.
    bool Start(Body body);
    bool Running() const { return running_; }
    const JobProgress& Progress() const { return progress_; }
    // Tells a running job to stop and waits for its thread: a message box
    // it would ask gets Cancel, its stages and result are no longer
    // reported, and no event runs meanwhile. Owners whose members the body
    // uses call it before those members go.
    void Wait();

  signals:
    // `countedStage` is the JobProgress stage the bar follows, 0 for none.
    void stage(const QString& status, int target, int countedStage);
    void status(const QString& status);
    void finished(bool ok);

  private:
    friend class JobContext;
    class ForwardingHost;
    void Post(std::function<void()> toWindow);

    JobProgress progress_;
    std::thread worker_;
    bool running_ = false;
    std::atomic<bool> bodyDone_{false};
    std::atomic<bool> discard_{false};
    // A message box asked on the window's thread and its answer.
    std::mutex askMutex_;
    std::condition_variable asked_;
};

// The bar's next value on a timer tick: a counted stage fills the bar from
// where it stood when the stage began to the target, by pages done out of
// pages to do; a stage that counts nothing creeps one step per tick towards
// its target. The bar never moves back.
struct BarStage {
    int start = 0;
    int target = 0;
    bool counted = false;
};
int NextBarValue(int value, const BarStage& stage, int done, int total);

}  // namespace wizards
