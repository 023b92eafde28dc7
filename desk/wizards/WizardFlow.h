#pragma once
// The page machine every wizard shares: which page shows, where "< 上一步  "
// leads, and the state of the buttons. The last page runs the work; once the
// run started the only way on is "完 成", which stays disabled until the run
// ended. No widget here: the windows show what it says.

#include <string>

namespace wizards {

inline constexpr const char* kCaptionNext = "下一步 >";
inline constexpr const char* kCaptionDone = "完 成";

struct WizardButtons {
    bool preEnabled = false;
    bool nextEnabled = false;
    bool cancelEnabled = true;
    // "直接导出" of the export wizard: any page, but not during a run.
    bool finishEnabled = true;
    std::string nextCaption = kCaptionNext;
};

class WizardFlow {
  public:
    // "< 上一步  " returns to the page the wizard came from, or to the page
    // numbered one less.
    enum class Back { ToPrevious, OneStep };

    // States 1..runState; the last one is the run page.
    WizardFlow(int runState, Back back);

    int State() const { return state_; }
    int PreviousState() const { return previous_; }
    bool IsRunState() const { return state_ == runState_; }
    int RunState() const { return runState_; }

    // Moves on to `state`, remembering the state left as the previous one.
    void Forward(int state);
    // Where "< 上一步  " leads from here; the state itself on the first page
    // and on the run page, which never go back.
    int BackTarget() const;
    void GoBack() { state_ = BackTarget(); }

    // The run started or ended: on the last page, or on the page that runs
    // the work while it stays visible. Every button is disabled meanwhile.
    void RunStarted() { running_ = true; }
    void RunEnded() {
        running_ = false;
        ran_ = true;
    }
    bool Running() const { return running_; }
    // Closing the window is refused while a run is in progress.
    bool CanClose() const { return !running_; }

    WizardButtons Buttons() const;

  private:
    int runState_;
    Back back_;
    int state_ = 1;
    int previous_ = 1;
    bool running_ = false;
    bool ran_ = false;
};

}  // namespace wizards
