#include "scan/store/LogCapture.h"

#include <utility>

#include "scan/store/WriteLog.h"

namespace quire {
namespace {
// The innermost open capture on this thread; each capture keeps its outer one and restores it on
// destruction.
thread_local LogCapture* tCurrent = nullptr;
}

LogCapture::LogCapture() : outer_(tCurrent) { tCurrent = this; }

LogCapture::~LogCapture() { tCurrent = outer_; }

// Leaves the capture empty and still open for more entries.
std::vector<LogCapture::Entry> LogCapture::Take() { return std::exchange(entries_, {}); }

void LogCapture::Replay(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) WriteLog(e.message, e.source, e.show, e.path);
}

bool LogCapture::Hold(const std::string& message, const std::string& source, bool show,
                      const std::string& path) {
    if (!tCurrent) return false;
    try {
        tCurrent->entries_.push_back({message, source, show, path});
    } catch (...) {
        // Like a failed write: the entry is lost, the caller goes on.
    }
    // Returns true even when the entry could not be stored, so WriteLog does not write it.
    return true;
}

}  // namespace quire
