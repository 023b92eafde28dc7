// quire watch: import every image file that appears in a folder into a
// batch, as a networked copier's scans arrive.

#include <atomic>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <thread>

#include "barcode/LibraryFolder.h"
#include "cli/Command.h"
#include "cli/ConsoleHost.h"
#include "scan/export/CommitSettings.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/watch/FolderWatcher.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire watch DIR --batch B [--profile P] [--done DIR2] [--failed DIR3]\n"
    "                       [--config FILE] [--settle SECONDS] [--once]\n\n"
    "Watches DIR: every TIFF, JPEG, PNG or PDF file that appears in it becomes a\n"
    "new document of batch B and then moves to the done folder, or to the failed\n"
    "folder with a line in the log saying why. A file is taken when it was closed\n"
    "after writing and is whole, or when it has not changed for the settle time.\n"
    "Files already in DIR are taken first, oldest first. Several watchers may\n"
    "share DIR: each file is claimed (moved into DIR/.folioria-claim) by one.\n"
    "Runs until interrupted (SIGINT, SIGTERM).\n\n"
    "  --batch B         a batch name of the home folder (made when missing) or a\n"
    "                    batch folder's path (with a \"/\")\n"
    "  --profile P       apply the page corrections of scan profile P\n"
    "  --config FILE     the scan profiles' configuration; the home folder's\n"
    "                    ScannerConfig.xml when not given\n"
    "  --done DIR2       where imported files go; DIR/done when not given\n"
    "  --failed DIR3     where files that cannot be imported go; DIR/failed\n"
    "  --settle SECONDS  how long an unchanged file waits without a close seen\n"
    "                    (default 3)\n"
    "  --once            import what is ready now and end; exit 1 when a file\n"
    "                    failed\n";

// Shared between the signal handler and watcher.Run; the handler only stores true, and Run is
// given the flag.
std::atomic<bool> gStop{false};

// C linkage matches what std::signal expects; the handler does nothing but set the flag.
extern "C" void StopWatching(int) { gStop = true; }

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Any setting no option sets keeps the value WatchSettings gives it.
    watch::WatchSettings s;
    std::string folder, batch, profile;
    fs::path config = LibraryFolder() / "ScannerConfig.xml";
    bool once = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns the next argument and advances i, so the loop does not read the value again as
        // an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--batch") {
            batch = value();
        } else if (a == "--profile") {
            profile = value();
        } else if (a == "--config") {
            config = value();
        } else if (a == "--done") {
            // Made absolute against the working folder when parsed.
            s.done = fs::absolute(value());
        } else if (a == "--failed") {
            s.failed = fs::absolute(value());
        } else if (a == "--settle") {
            const std::string v = value();
            // std::stod throws invalid_argument for text that is not a number and out_of_range for
            // a huge one; both derive from logic_error, as does the out_of_range thrown for a
            // value outside 0..3600, so all three give the one message. NaN fails the range test
            // too.
            try {
                const double seconds = std::stod(v);
                if (!(seconds >= 0 && seconds <= 3600)) throw std::out_of_range(v);
                // "1.5" gives 1500 ms; the cast truncates, so 0.0015 s gives 1 ms.
                s.settle = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
            } catch (const std::logic_error&) {
                throw UsageError("--settle takes seconds from 0 to 3600, not '" + v + "'");
            }
        } else if (a == "--once") {
            once = true;
        } else {
            TakeFileArgument(a, folder);
        }
    }
    if (folder.empty()) throw UsageError("give the folder to watch");
    if (batch.empty()) throw UsageError("--batch B is required");
    s.folder = fs::absolute(folder);
    // A name without '/' is placed under the home batch root ("invoices" gives
    // HomeBatchRoot()/invoices); anything with '/' is taken as a folder path.
    s.batch = batch.find('/') == std::string::npos ? fs::path(HomeBatchRoot()) / batch
                                                   : fs::absolute(batch);
    // Only a path must already exist; a name is not checked here.
    if (batch.find('/') != std::string::npos && !fs::is_directory(s.batch)) {
        err << "quire watch: no such batch folder: " << batch << "\n";
        return 1;
    }
    // Without --profile, corrections keep their default and the configuration is never read.
    if (!profile.empty()) s.corrections = PageCorrectionsOf(LoadScanProfile(config, profile));

    // Installed for the rest of Run, so messages raised during the imports go to err.
    ConsoleHost host(err);
    int failures = 0;
    watch::WatchEvents events;
    // std::endl flushes, so each import shows as it happens.
    events.imported = [&](const fs::path& source, const std::string& id) {
        out << source.filename().string() << ": imported as " << id << std::endl;
    };
    // Every failure is counted; only --once turns the count into the exit status.
    events.failed = [&](const fs::path& source, const std::string& reason) {
        ++failures;
        err << "quire watch: " << source.filename().string() << " not imported: " << reason
            << std::endl;
    };
    watch::FolderWatcher watcher(s, events);
    // Passes repeat every 100 ms until the settle time is over, so files still settling are taken;
    // there is at least one pass even with --settle 0.
    if (once) {
        // Waits out files still settling, so that everything there is taken.
        const auto until = std::chrono::steady_clock::now() + s.settle;
        for (;;) {
            watcher.Pass();
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return failures > 0 ? 1 : 0;
    }
    // The handlers are installed only for the continuous mode, just before Run, which is given the
    // flag they set.
    std::signal(SIGINT, StopWatching);
    std::signal(SIGTERM, StopWatching);
    watcher.Run(gStop);
    // Failures do not change the exit status in this mode.
    return 0;
}

CommandRegistration registration({"watch", "import the image files appearing in a folder", kUsage,
                                  Run});

}  // namespace
}  // namespace quire::cli
