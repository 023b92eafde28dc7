/*
 * A test host that records message requests, answers them from a queue and counts busy and
 * event-pump calls.
 */
#include "support/ScriptedHost.h"

namespace quire::test {

ScriptedHost::ScriptedHost() { InstallHost(this); }
ScriptedHost::~ScriptedHost() { InstallHost(nullptr); }

MsgResult ScriptedHost::ShowMessage(const MessageRequest& request) {
    messages_.push_back(request);
    if (answers_.empty()) return fallback;
    MsgResult r = answers_.front();
    answers_.pop_front();
    return r;
}

void ScriptedHost::SetBusy(bool busy) {
    ++busyCalls;
    // busyDepth returns to zero when each true call is matched by a false one.
    busyDepth += busy ? 1 : -1;
}

}  // namespace quire::test
