/*
 * Watches one folder and imports each finished image file as a new document. Pass rebuilds the
 * table of files seen. For each file the table keeps its size and write time, the moment it last
 * changed, and whether a close or move-in event arrived; DrainEvents feeds those events in from
 * inotify. A ready file is claimed by renaming it into the claim folder under a host~pid~ tag,
 * then imported and moved to done or failed. Run repeats Pass, and the constructor first returns
 * claims left behind by ended processes on this host.
 */
#include "scan/watch/FolderWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "scan/store/WriteLog.h"
#include "scan/watch/FileImport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace quire::watch {
namespace {

constexpr const char* kLogSource = "QuireWatch";
// A file whole by its format and unchanged this long is taken without a
// close seen: files there at the start, copies that do not signal.
constexpr std::chrono::milliseconds kQuietWhole{1000};

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the name always ends in a zero. '~' is replaced because it
    // separates the fields of a claim tag.
    if (::gethostname(name, sizeof name - 1) != 0) return "host";
    std::string host(name);
    std::replace(host.begin(), host.end(), '~', '_');
    return host;
}

// This process's mark on the files it claims: "host~pid~".
std::string ClaimTag() { return HostName() + "~" + std::to_string(::getpid()) + "~"; }

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder))
        throw std::runtime_error("cannot make the folder " + folder.string() +
                                 (ec ? ": " + ec.message() : std::string()));
}

// Renames without ever replacing a file: EEXIST when `to` is there.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    // Returns 0 on success, and otherwise the errno of the failed rename.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                            : errno;
}

}  // namespace

FolderWatcher::FolderWatcher(WatchSettings settings, WatchEvents events)
    : settings_(std::move(settings)), events_(std::move(events)) {
    if (!fs::is_directory(settings_.folder))
        throw std::runtime_error("no such folder: " + settings_.folder.string());
    if (settings_.done.empty()) settings_.done = settings_.folder / "done";
    if (settings_.failed.empty()) settings_.failed = settings_.folder / "failed";
    claim_ = settings_.folder / kClaimFolder;
    for (const auto& f : {settings_.batch, settings_.done, settings_.failed, claim_}) MakeFolder(f);
    // Without inotify the watcher still works by polling alone: inotify_ stays -1 and Run sleeps
    // instead of waiting on events. Moves into the folder count as closes, just as closes after
    // writing do.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0 &&
        ::inotify_add_watch(inotify_, settings_.folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(inotify_);
        inotify_ = -1;
    }
    // This runs in the constructor, so files left by an ended watcher are back in the folder
    // before the first pass.
    ReturnStaleClaims();
}

FolderWatcher::~FolderWatcher() {
    if (inotify_ >= 0) ::close(inotify_);
}

// Files claimed by a watcher of this machine that is gone go back into the
// folder, to be taken again.
void FolderWatcher::ReturnStaleClaims() {
    // A claim named host~4242~a.tif whose process 4242 no longer exists (kill reports ESRCH) is
    // renamed back to a.tif. Claims of other hosts are left alone, since kill only reaches local
    // processes.
    const std::string host = HostName() + "~";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(claim_, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(host, 0) != 0) continue;
        const std::size_t end = name.find('~', host.size());
        if (end == std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::atoi(name.substr(host.size()).c_str()));
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string original = name.substr(end + 1);
        // If a.tif has reappeared in the folder, the claim stays where it is.
        if (RenameNoReplace(e.path(), settings_.folder / original) == 0)
            WriteLog("WatchFolder: " + original + " returned from an ended watcher", kLogSource);
    }
}

void FolderWatcher::DrainEvents() {
    if (inotify_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor is non-blocking, so reading stops as soon as no events are left.
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is an inotify_event header followed by len bytes of name; events without
            // a name are stepped over.
            if (event->len > 0) {
                const std::string name(event->name);
                auto found = seen_.find(name);
                if (found != seen_.end())
                    found->second.closed = true;
                else
                    closedUnseen_.insert(name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

int FolderWatcher::Pass() {
    const auto now = Clock::now();
    std::map<std::string, Seen> present;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(settings_.folder, ec)) {
        const std::string name = e.path().filename().string();
        // Dot-files, which include the claim folder, and files of any other extension are never
        // taken.
        if (name.empty() || name[0] == '.' || KindOf(name) == SourceKind::None) continue;
        std::error_code statError;
        if (!e.is_regular_file(statError)) continue;
        Seen s;
        s.size = e.file_size(statError);
        s.time = e.last_write_time(statError);
        if (statError) continue;
        s.since = now;
        // A file keeps its quiet-since time and its close mark only while its size and write time
        // are unchanged. Any change restarts its wait and needs a new close.
        if (auto old = seen_.find(name);
            old != seen_.end() && old->second.size == s.size && old->second.time == s.time) {
            s.since = old->second.since;
            s.closed = old->second.closed;
        }
        if (closedUnseen_.erase(name) > 0) s.closed = true;
        present.emplace(name, s);
    }
    // Files that have disappeared drop out here.
    seen_ = std::move(present);
    closedUnseen_.clear();
    // Events are read after the listing. A close for a file just listed therefore marks it now,
    // while a close for a file not yet listed waits in closedUnseen_ until the next pass.
    DrainEvents();

    struct Ready {
        fs::file_time_type time;
        std::string name;
    };
    std::vector<Ready> ready;
    for (const auto& [name, s] : seen_) {
        const auto quiet = now - s.since;
        // With the default 3000 ms settle, a file quiet for 3 s is taken without any check. A file
        // quiet for 1 s, or one with a close seen, is taken only if LooksComplete agrees.
        bool take = quiet >= settings_.settle;
        if (!take && (s.closed || quiet >= std::min(kQuietWhole, settings_.settle)))
            take = LooksComplete(settings_.folder / name, KindOf(name));
        if (take) ready.push_back({s.time, name});
    }
    // Files are ordered oldest write time first; equal times fall back to the name, so the order
    // is the same on every pass.
    std::sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) {
        return a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    int handled = 0;
    for (const auto& r : ready) {
        // The entry is dropped before handling, so a file still present after a failed claim
        // starts its wait again on the next pass.
        seen_.erase(r.name);
        handled += Handle(r.name) ? 1 : 0;
    }
    return handled;
}

bool FolderWatcher::Handle(const std::string& name) {
    // The claim name carries this host and process, which ReturnStaleClaims reads back once the
    // process has ended.
    const fs::path claimed = claim_ / (ClaimTag() + name);
    if (const int error = RenameNoReplace(settings_.folder / name, claimed); error != 0) {
        // Another watcher took it first, or it went away.
        if (error != ENOENT)
            WriteLog("WatchFolder-Err: " + name + " cannot be claimed: " + std::strerror(error),
                     kLogSource);
        return false;
    }
    std::string id, reason;
    try {
        id = ImportAsDocument(claimed, settings_.batch,
                              settings_.corrections ? &*settings_.corrections : nullptr);
    } catch (const std::exception& e) {
        reason = e.what();
        // An exception with an empty message still sends the file to failed.
        if (reason.empty()) reason = "unreadable";
    }
    const fs::path& to = reason.empty() ? settings_.done : settings_.failed;
    if (reason.empty()) {
        WriteLog("WatchFolder: " + name + " imported as " + id, kLogSource);
    } else {
        WriteLog("WatchFolder-Err: " + name + " not imported: " + reason, kLogSource);
    }
    // The file is moved before the callbacks run; the source path they receive no longer names it,
    // because it left the watched folder when it was claimed.
    MoveAway(claimed, to, name);
    if (reason.empty()) {
        if (events_.imported) events_.imported(settings_.folder / name, id);
    } else if (events_.failed) {
        events_.failed(settings_.folder / name, reason);
    }
    // A failed import also counts as handled; only a failed claim returns false.
    return true;
}

// Into `folder` under the file's own name, or name_2, name_3, ... when that
// is taken; never over another file.
void FolderWatcher::MoveAway(const fs::path& claimed, const fs::path& folder,
                             const std::string& name) {
    const fs::path plain(name);
    // For a.tif, the names tried are a.tif, a_2.tif, a_3.tif and so on, up to a_9999.tif.
    for (int n = 1; n < 10000; ++n) {
        const fs::path target = folder / (n == 1 ? name
                                                 : plain.stem().string() + "_" + std::to_string(n) +
                                                       plain.extension().string());
        const int error = RenameNoReplace(claimed, target);
        if (error == 0) return;
        if (error == EEXIST) continue;
        // Across file systems the rename fails with EXDEV, so the file is copied and the claim
        // removed. A name already taken at the target moves on to the next name.
        if (error == EXDEV) {
            std::error_code ec;
            if (!fs::exists(target) && fs::copy_file(claimed, target, ec) && !ec) {
                fs::remove(claimed, ec);
                return;
            }
            if (fs::exists(target) && !ec) continue;
        }
        WriteLog("WatchFolder-Err: " + name + " cannot be moved to " + folder.string() + ": " +
                     std::strerror(error),
                 kLogSource);
        return;
    }
}

void FolderWatcher::Run(const std::atomic<bool>& stop) {
    // stop is checked before and after each pass, so a stop takes effect within one pass plus one
    // poll interval.
    while (!stop) {
        Pass();
        if (stop) break;
        // The poll only wakes the loop early; the events themselves are read by the next pass.
        pollfd fd{inotify_, POLLIN, 0};
        const int wait = static_cast<int>(settings_.poll.count());
        if (inotify_ >= 0) {
            ::poll(&fd, 1, wait);
        } else {
            ::usleep(static_cast<useconds_t>(wait) * 1000);
        }
    }
}

}  // namespace quire::watch
