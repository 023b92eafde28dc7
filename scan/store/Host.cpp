/*
 * Routes message boxes, the busy pointer and event pumping to one host, chosen on each call. A
 * ThreadHostScope host comes first. The installed host comes next, unless the thread is a worker.
 * Otherwise the silent host answers OK. Both scopes save the thread's previous value and restore
 * it, so they nest.
 */
#include "scan/store/Host.h"

#include <atomic>

namespace quire {
namespace {

class SilentHost final : public Host {
  public:
    MsgResult ShowMessage(const MessageRequest&) override { return MsgResult::OK; }
    void SetBusy(bool) override {}
    void DoEvents() override {}
};

SilentHost gSilent;
std::atomic<Host*> gHost{nullptr};
std::atomic<int> gOpenMessages{0};
thread_local bool tWorker = false;
thread_local Host* tHost = nullptr;

}  // namespace

Host& CurrentHost() {
    if (tHost) return *tHost;
    Host* h = gHost.load();
    return h && !tWorker ? *h : gSilent;
}

WorkerThreadScope::WorkerThreadScope() : outer_(tWorker) { tWorker = true; }
WorkerThreadScope::~WorkerThreadScope() { tWorker = outer_; }
bool InWorkerThread() { return tWorker; }

ThreadHostScope::ThreadHostScope(Host& host) : outer_(tHost) { tHost = &host; }
ThreadHostScope::~ThreadHostScope() { tHost = outer_; }

void InstallHost(Host* host) { gHost.store(host); }

MsgResult MsgBox(const std::string& text, const std::string& title, MsgIcon icon,
                 MsgButtons buttons) {
    struct Open {
        // The count is kept through an object, so it drops again even when ShowMessage throws.
        Open() { ++gOpenMessages; }
        ~Open() { --gOpenMessages; }
    } open;
    return CurrentHost().ShowMessage({text, title, icon, buttons});
}

void MsgBoxLater(const std::string& text, const std::string& title, MsgIcon icon,
                 MsgButtons buttons, std::function<void(MsgResult)> answered) {
    // Raised before the request, because a host that answers at once runs the callback, and its
    // decrement, inside this call.
    ++gOpenMessages;
    CurrentHost().ShowMessageLater({text, title, icon, buttons},
                                   [answered = std::move(answered)](MsgResult result) {
                                       --gOpenMessages;
                                       if (answered) answered(result);
                                   });
}

bool MessageShowing() { return gOpenMessages.load() > 0; }

void DoEvents() { CurrentHost().DoEvents(); }

}  // namespace quire
