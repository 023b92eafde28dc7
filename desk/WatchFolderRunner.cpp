/*
 * Stores the watch-folder choice in data.ini and runs a folder watcher on a single worker thread.
 * Start stops any earlier worker, builds the watcher's settings from the choice, and moves the
 * watcher into a new thread. Stop raises the shared stop flag passed to Run and joins the thread.
 * Callbacks on the worker count files and post CountsChanged back to the runner's thread.
 */
#include "desk/WatchFolderRunner.h"

#include <QMetaObject>
#include <filesystem>
#include <memory>

#include "barcode/LibraryFolder.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/IniFile.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/store/WriteLog.h"
#include "scan/watch/FolderWatcher.h"

namespace fs = std::filesystem;

namespace desk {
namespace {

constexpr const char* kSection = "WatchFolder";

}  // namespace

WatchFolderChoice LoadWatchFolderChoice() {
    WatchFolderChoice c;
    try {
        const quire::IniFile ini(quire::DataIniPath());
        auto get = [&](const char* key) { return ini.Get(kSection, key).value_or(""); };
        // A missing key reads as empty, so Enabled is on only when it is stored exactly as True.
        c.enabled = get("Enabled") == "True";
        c.folder = get("Folder");
        c.batch = get("Batch");
        c.profile = get("Profile");
        c.done = get("DoneFolder");
        c.failed = get("FailedFolder");
    } catch (const quire::IniError& e) {
        WriteLog(std::string("WatchFolder-Err: ") + e.what(), "QuireDesk");
    }
    return c;
}

void SaveWatchFolderChoice(const WatchFolderChoice& c) {
    quire::IniFile ini(quire::DataIniPath());
    ini.Set(kSection, "Enabled", c.enabled ? "True" : "False");
    ini.Set(kSection, "Folder", c.folder);
    ini.Set(kSection, "Batch", c.batch);
    ini.Set(kSection, "Profile", c.profile);
    ini.Set(kSection, "DoneFolder", c.done);
    ini.Set(kSection, "FailedFolder", c.failed);
    ini.Save();
}

WatchFolderRunner::WatchFolderRunner(QObject* parent) : QObject(parent) {
    setObjectName("WatchFolderRunner");
}

WatchFolderRunner::~WatchFolderRunner() { Stop(); }

void WatchFolderRunner::Stop() {
    // Returning early without a worker lets the destructor and Start call this whether or not a
    // worker runs.
    if (!worker_.joinable()) return;
    stop_ = true;
    worker_.join();
}

std::string WatchFolderRunner::Start(const WatchFolderChoice& c) {
    Stop();
    if (!c.enabled) return {};
    if (c.folder.empty() || c.batch.empty()) return "请选择监视的文件夹和文档包";
    quire::watch::WatchSettings s;
    s.folder = c.folder;
    // A name without a slash is placed under the home batch root; anything with a slash is used as
    // a path as given.
    s.batch = c.batch.find('/') == std::string::npos ? fs::path(quire::HomeBatchRoot()) / c.batch
                                                     : fs::path(c.batch);
    if (!c.done.empty()) s.done = c.done;
    if (!c.failed.empty()) s.failed = c.failed;
    std::unique_ptr<quire::watch::FolderWatcher> watcher;
    try {
        if (!c.profile.empty()) {
            s.corrections = quire::PageCorrectionsOf(
                quire::LoadScanProfile(quire::LibraryFolder() / "ScannerConfig.xml", c.profile));
        }
        quire::watch::WatchEvents events;
        auto tell = [this] {
            // The counters are read when the queued call runs on the runner's thread, so the
            // emitted numbers may already include later files.
            QMetaObject::invokeMethod(
                this, [this] { emit CountsChanged(imported_, failed_); }, Qt::QueuedConnection);
        };
        events.imported = [this, tell](const fs::path&, const std::string&) {
            ++imported_;
            tell();
        };
        events.failed = [this, tell](const fs::path&, const std::string&) {
            ++failed_;
            tell();
        };
        watcher = std::make_unique<quire::watch::FolderWatcher>(s, events);
    } catch (const std::exception& e) {
        // No thread is started on this path, so Running stays false.
        return e.what();
    }
    // The flag is reset only after Stop has joined the last worker, so a new worker never sees the
    // earlier stop request.
    stop_ = false;
    worker_ = std::thread([this, w = std::move(watcher)] {
        try {
            w->Run(stop_);
        } catch (const std::exception& e) {
            WriteLog(std::string("WatchFolder-Err: ") + e.what(), "QuireDesk");
        }
    });
    return {};
}

}  // namespace desk
