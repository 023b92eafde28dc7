/*
 * Carries a wizard's page state: Forward records the page it leaves, BackTarget picks the back
 * step by the Back rule, and Buttons derives the button row from the page, the running flag and
 * whether a run already ended.
 */
#include "desk/wizards/WizardFlow.h"

namespace wizards {

WizardFlow::WizardFlow(int runState, Back back) : runState_(runState), back_(back) {}

void WizardFlow::Forward(int state) {
    previous_ = state_;
    state_ = state;
}

int WizardFlow::BackTarget() const {
    if (state_ == 1 || state_ == runState_) return state_;
    // With OneStep, going back from page 4 leads to 3; with ToPrevious, after Forward(2) and then
    // Forward(4), it leads to 2.
    return back_ == Back::ToPrevious ? previous_ : state_ - 1;
}

WizardButtons WizardFlow::Buttons() const {
    WizardButtons b;
    if (running_) {
        b.cancelEnabled = false;
        b.finishEnabled = false;
        if (state_ == runState_) b.nextCaption = kCaptionDone;
        return b;
    }
    if (state_ == runState_) {
        b.cancelEnabled = false;
        b.nextCaption = kCaptionDone;
        b.nextEnabled = ran_ && !running_;
        return b;
    }
    b.nextEnabled = true;
    b.preEnabled = state_ > 1;
    return b;
}

}  // namespace wizards
