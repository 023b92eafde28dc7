#pragma once
// The host the programs install at start-up: message boxes as QMessageBox
// with Chinese button texts, the busy pointer as the application's override
// cursor, and DoEvents as a repaint of the windows (no input is handled).

#include "scan/store/Host.h"

class QtHost final : public quire::Host {
  public:
    quire::MsgResult ShowMessage(const quire::MessageRequest& request) override;
    void SetBusy(bool busy) override;
    void DoEvents() override;
};
