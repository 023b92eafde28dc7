#pragma once
// The core's only way to the user: message boxes, the busy pointer and
// a repaint of what changed. The programs install a Qt host at start-up;
// tests install a scripted one. The default host shows nothing and answers
// OK. No host call may run the operator's pending clicks and keys: a command
// would start inside the one that is running.

#include <functional>
#include <string>

namespace quire {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgResult { OK, Cancel, Yes, No, Retry, Abort, Ignore };

struct MessageRequest {
    std::string text;
    std::string title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
};

class Host {
  public:
    virtual ~Host() = default;
    virtual MsgResult ShowMessage(const MessageRequest& request) = 0;
    // Shows a message and returns; `answered` runs with the answer once it
    // is given. A window host shows it without an event loop of its own;
    // others answer at once as ShowMessage does.
    virtual void ShowMessageLater(const MessageRequest& request,
                                  std::function<void(MsgResult)> answered) {
        answered(ShowMessage(request));
    }
    virtual void SetBusy(bool busy) = 0;
    // Lets the window show the progress of long work; never runs input.
    virtual void DoEvents() = 0;
};

// The host in force. Never null: without an installed host the silent
// default answers.
Host& CurrentHost();
// Installs a host (not owned); nullptr restores the silent default.
void InstallHost(Host* host);

// Shorthands for the host in force.
MsgResult MsgBox(const std::string& text, const std::string& title, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::OK);
void DoEvents();
// A message shown without waiting for its answer (used where a box's own
// event loop must not run, as in a page placement or the end of a scan);
// it counts as showing until answered, and `answered` then gets the answer.
void MsgBoxLater(const std::string& text, const std::string& title, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::OK, std::function<void(MsgResult)> answered = {});
// Whether a message box is up (asked through MsgBox, on any thread): work
// that feeds the user-interface thread, such as a running scan, waits for
// the answer before it goes on.
bool MessageShowing();

// Marks the calling thread as a worker for the life of the object: host
// calls made on it go to the silent host, because only the user-interface
// thread may touch windows. The thread that runs the workers shows the busy
// pointer and pumps events for them.
class WorkerThreadScope {
  public:
    WorkerThreadScope();
    ~WorkerThreadScope();
    WorkerThreadScope(const WorkerThreadScope&) = delete;
    WorkerThreadScope& operator=(const WorkerThreadScope&) = delete;

  private:
    bool outer_;
};
// Whether the calling thread is inside a WorkerThreadScope.
bool InWorkerThread();

// Sends the calling thread's host calls to `host` (not owned) for the life of
// the object, ahead of the installed host and of a WorkerThreadScope: a job
// whose messages must still reach the operator gives its thread a host that
// hands them to the user-interface thread.
class ThreadHostScope {
  public:
    explicit ThreadHostScope(Host& host);
    ~ThreadHostScope();
    ThreadHostScope(const ThreadHostScope&) = delete;
    ThreadHostScope& operator=(const ThreadHostScope&) = delete;

  private:
    Host* outer_;
};

// Shows the busy pointer for the life of the object.
class BusyPointer {
  public:
    BusyPointer() { CurrentHost().SetBusy(true); }
    ~BusyPointer() { CurrentHost().SetBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace quire
