#pragma once
// A host for tests: records every message box and answers from a script.
// Installs itself on construction and restores the silent host on
// destruction.

#include <deque>
#include <string>
#include <vector>

#include "scan/store/Host.h"

namespace quire::test {

class ScriptedHost final : public Host {
  public:
    ScriptedHost();
    ~ScriptedHost() override;

    // Queues the answers of the next message boxes, in order. When the
    // script runs dry a box is answered with `fallback`.
    void Answer(MsgResult result) { answers_.push_back(result); }
    MsgResult fallback = MsgResult::OK;

    const std::vector<MessageRequest>& Messages() const { return messages_; }
    const MessageRequest& Last() const { return messages_.back(); }
    void Clear() { messages_.clear(); }
    int busyCalls = 0;
    int busyDepth = 0;
    int eventPumps = 0;

    MsgResult ShowMessage(const MessageRequest& request) override;
    void SetBusy(bool busy) override;
    void DoEvents() override { ++eventPumps; }

  private:
    std::deque<MsgResult> answers_;
    std::vector<MessageRequest> messages_;
};

}  // namespace quire::test
