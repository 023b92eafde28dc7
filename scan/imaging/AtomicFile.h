#pragma once
// Files that replace their target only when complete, written through a
// temporary file beside it (scan/store/TempFile.h).
//
// An AtomicFile is written, flushed to disk and renamed over the target.
// Dropped uncommitted, it is removed and the target is untouched. Files that
// can be made again from the documents (exports) may skip the flush when they
// replace nothing: a killed process still leaves no part of a file under the
// target's name, and the write costs no disk wait.

#include <cstddef>
#include <filesystem>

#include "scan/store/TempFile.h"

namespace quire::imaging {

class AtomicFile {
  public:
    enum class Flush { Always, WhenReplacing };
    explicit AtomicFile(const std::filesystem::path& target, Flush flush = Flush::Always);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int fd() const { return temp_.fd(); }
    const std::filesystem::path& path() const { return temp_.path(); }
    void Write(const void* data, std::size_t size);
    // Flushes the temporary file and renames it over the target.
    void Commit();

  private:
    std::filesystem::path target_;
    Flush flush_;
    TempFile temp_;
};

// Replaces `target` with the bytes through an AtomicFile.
void WriteFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size);

}  // namespace quire::imaging
