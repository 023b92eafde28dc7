#pragma once
// A watched folder: every TIFF, JPEG, PNG or PDF file that appears in it
// becomes a new document of a batch, and the file then moves to the done
// folder, or to the failed folder with a log line saying why.
//
// A file is taken only when whole: closed after writing (inotify) and whole
// by its own format, or unchanged in size and time for the settle time (a
// copy over SMB or NFS does not always signal). Before importing, a watcher
// claims the file by renaming it into the claim folder, so that several
// watchers on one folder (two workstations, the window and a service) never
// import a file twice. Files already there when watching starts are taken
// too, oldest first.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "scan/imaging/ScanPageCorrections.h"

namespace quire::watch {

struct WatchSettings {
    std::filesystem::path folder;
    std::filesystem::path batch;
    // Empty: "done" and "failed" inside the watched folder.
    std::filesystem::path done;
    std::filesystem::path failed;
    std::optional<ScanPageCorrections> corrections;
    // A file unchanged this long is taken even without a close seen.
    std::chrono::milliseconds settle{3000};
    // How often the folder is looked at when no event arrives.
    std::chrono::milliseconds poll{500};
};

// The folder claimed files wait in while they are imported.
inline constexpr const char* kClaimFolder = ".folioria-claim";

struct WatchEvents {
    std::function<void(const std::filesystem::path& source, const std::string& documentId)>
        imported;
    std::function<void(const std::filesystem::path& source, const std::string& reason)> failed;
};

class FolderWatcher {
  public:
    // Creates the done, failed and claim folders and the batch folder when
    // missing. Throws std::runtime_error when the watched folder is no
    // folder or a folder cannot be made.
    FolderWatcher(WatchSettings settings, WatchEvents events);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Looks at the folder once and imports every file that is ready.
    // Returns how many files were imported or failed.
    int Pass();
    // Passes until `stop` is set, waking on every close-write in the
    // folder and at least every poll interval.
    void Run(const std::atomic<bool>& stop);

    const WatchSettings& Settings() const { return settings_; }

  private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        std::chrono::steady_clock::time_point since;
        bool closed = false;
    };
    void DrainEvents();
    void ReturnStaleClaims();
    bool Handle(const std::string& name);
    void MoveAway(const std::filesystem::path& claimed, const std::filesystem::path& folder,
                  const std::string& name);

    WatchSettings settings_;
    WatchEvents events_;
    std::filesystem::path claim_;
    std::map<std::string, Seen> seen_;
    // Closed after writing before a pass first saw them.
    std::set<std::string> closedUnseen_;
    int inotify_ = -1;
};

}  // namespace quire::watch
