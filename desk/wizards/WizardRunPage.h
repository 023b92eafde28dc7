#pragma once
// The run page every wizard ends with: the progress bar pBar (0 to 100), the
// centred status label lblDesc and the 30 ms timer Timer1 that moves the bar
// towards the target the running work sets. The work itself runs on a worker
// thread (WizardJob); its result arrives as `finished`.

#include <QWidget>

#include "desk/wizards/WizardJob.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace wizards {

class WizardRunPage : public QWidget {
    Q_OBJECT
  public:
    explicit WizardRunPage(QWidget* parent = nullptr);

    QProgressBar* pBar = nullptr;
    QLabel* lblDesc = nullptr;
    QTimer* Timer1 = nullptr;

    bool Running() const { return job_.Running(); }
    int Target() const { return target_; }

  signals:
    void finished(bool ok);

  protected:
    // Starts the timer, shows the bar and the first stage, and runs the
    // body on the worker thread. On the end: the bar at its maximum after a
    // success, the timer stopped and the bar hidden, then `finished`.
    void Run(const QString& firstStatus, int firstTarget, WizardJob::Body body);
    // Subclasses whose members the body uses wait in their destructor.
    void WaitForRun() { job_.Wait(); }

  private:
    void OnStage(const QString& status, int target, int countedStage);
    void OnTick();
    void OnFinished(bool ok);

    WizardJob job_;
    int target_ = 0;
    BarStage stage_;
    int countedStage_ = 0;
};

}  // namespace wizards
