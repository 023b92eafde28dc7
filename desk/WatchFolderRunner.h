#pragma once
// The window's watched folder: the folder watcher running on a worker
// thread of its own, its choices kept in data.ini's [WatchFolder] section,
// and the count of files it imported for the status bar.

#include <QObject>
#include <atomic>
#include <string>
#include <thread>

namespace desk {

struct WatchFolderChoice {
    bool enabled = false;
    std::string folder;
    std::string batch;  // a batch name, or a batch folder's path
    std::string profile;
    std::string done;
    std::string failed;
};

// From data.ini; a missing section reads as watching nothing.
WatchFolderChoice LoadWatchFolderChoice();
// Throws quire::IniError when data.ini cannot be saved.
void SaveWatchFolderChoice(const WatchFolderChoice& choice);

class WatchFolderRunner : public QObject {
    Q_OBJECT
  public:
    explicit WatchFolderRunner(QObject* parent = nullptr);
    ~WatchFolderRunner() override;

    // Stops any watching, then watches as chosen when enabled. Returns the
    // reason when the watching cannot start (no such folder, unknown
    // profile), else empty text.
    std::string Start(const WatchFolderChoice& choice);
    void Stop();
    bool Running() const { return worker_.joinable(); }
    int Imported() const { return imported_; }
    int Failed() const { return failed_; }

  signals:
    // After each file taken, on the window's thread.
    void CountsChanged(int imported, int failed);

  private:
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<int> imported_{0};
    std::atomic<int> failed_{0};
};

}  // namespace desk
