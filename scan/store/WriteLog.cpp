/*
 * Appends each log entry to a daily file in the library folder's Log directory, or to the path
 * given, and can also show the message in an error box. A capture hook can take the entry before
 * any of this happens.
 */
#include "scan/store/WriteLog.h"

#include <time.h>

#include <filesystem>
#include <fstream>

#include "barcode/LibraryFolder.h"
#include "scan/store/Host.h"
#include "scan/store/LogCapture.h"

namespace fs = std::filesystem;

namespace quire {
std::string ControlTag(const std::string& controlName) {
    return std::string(kScanTitle) + "[" + controlName + "]";
}
}  // namespace quire

void WriteLog(const std::string& message, const std::string& source, bool show,
              const std::string& path) {
    // When LogCapture holds the entry, nothing is written and no box is shown, even when show is
    // set.
    if (quire::LogCapture::Hold(message, source, show, path)) return;
    try {
        time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        char day[16];
        char stamp[32];
        strftime(day, sizeof day, "%Y%m%d", &local);
        strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

        const fs::path logFolder = quire::LibraryFolder() / "Log";
        std::error_code ec;
        // Errors land in ec rather than being thrown, so a folder that cannot be made shows up
        // later as a failed open.
        if (!fs::is_directory(logFolder, ec)) fs::create_directories(logFolder, ec);
        const fs::path file =
            path.empty() ? logFolder / (std::string(day) + ".log") : fs::path(path);
        std::ofstream out(file, std::ios::app | std::ios::binary);
        if (out) {
            out << stamp << ' ' << quire::kScanTitle << " - " << source << ':' << message << "\n\n";
        }
    } catch (...) {
        // A failure to log must never become a failure of the caller.
    }
    if (show) {
        try {
            quire::MsgBox(message, source, quire::MsgIcon::Error, quire::MsgButtons::OK);
        } catch (...) {
        }
    }
}
