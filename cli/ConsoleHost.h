#pragma once
// A host for the command line: message boxes go to standard error as
// "title: text" and are answered with their first button; the busy pointer
// and the event pump do nothing. Installed for the life of the object.

#include <ostream>

#include "scan/store/Host.h"

namespace quire::cli {

class ConsoleHost final : public Host {
  public:
    explicit ConsoleHost(std::ostream& err) : err_(err) { InstallHost(this); }
    ~ConsoleHost() override { InstallHost(nullptr); }
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    MsgResult ShowMessage(const MessageRequest& request) override {
        err_ << (request.title.empty() ? "" : request.title + ": ") << request.text << "\n";
        switch (request.buttons) {
            case MsgButtons::YesNo:
            case MsgButtons::YesNoCancel:
                return MsgResult::Yes;
            case MsgButtons::RetryCancel:
                return MsgResult::Retry;
            case MsgButtons::AbortRetryIgnore:
                return MsgResult::Abort;
            default:
                return MsgResult::OK;
        }
    }
    void SetBusy(bool) override {}
    void DoEvents() override {}

  private:
    std::ostream& err_;
};

}  // namespace quire::cli
