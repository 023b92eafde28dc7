#pragma once
// The host the programs install at start-up: message boxes as QMessageBox
// with Chinese button texts, the busy pointer as the application's override
// cursor, and DoEvents as a repaint of the windows (no input is handled).

#include "scan/store/Host.h"

class QtHost final : public quire::Host {
  public:
    quire::MsgResult ShowMessage(const quire::MessageRequest& request) override;
    // An application-modal box shown with no event loop of its own: the
    // window's loop runs it, and `answered` runs when it is answered (with
    // the cancelling answer should it go unanswered with its window).
    void ShowMessageLater(const quire::MessageRequest& request,
                          std::function<void(quire::MsgResult)> answered) override;
    void SetBusy(bool busy) override;
    void DoEvents() override;
};
