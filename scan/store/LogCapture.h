#pragma once
// Holds back the scan library's log entries written on one thread. Work
// spread over worker threads captures each piece's entries and replays them
// in the order sequential work would have written them.

#include <string>
#include <vector>

namespace quire {

class LogCapture {
  public:
    // Entries that WriteLog gets on this thread from now on are kept here
    // instead of written, until the object dies. Captures nest.
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Entry {
        std::string message;
        std::string source;
        bool show = false;
        std::string path;
    };
    // Takes the entries out, for replay on another thread.
    std::vector<Entry> Take();

    // Writes entries through WriteLog on the calling thread.
    static void Replay(const std::vector<Entry>& entries);

    // Keeps the entry when this thread has a capture open; WriteLog writes
    // it only when this answers false.
    static bool Hold(const std::string& message, const std::string& source, bool show,
                     const std::string& path);

  private:
    std::vector<Entry> entries_;
    LogCapture* outer_;
};

}  // namespace quire
