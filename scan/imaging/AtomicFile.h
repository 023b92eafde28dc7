#pragma once
// Temporary files beside a target, and files that replace their target only
// when complete.
//
// A temporary file is named "<target>.~tmp<pid>.<six random characters>",
// created exclusively and held under an exclusive lock for its life, so that
// no two calls or processes ever share one. What a killed run leaves behind
// is removed by the next temporary file made beside the same document, but
// only when its process is gone and nobody holds its lock.
//
// An AtomicFile is written, flushed to disk and renamed over the target.
// Dropped uncommitted, it is removed and the target is untouched. Files that
// can be made again from the documents (exports) may skip the flush when they
// replace nothing: a killed process still leaves no part of a file under the
// target's name, and the write costs no disk wait.

#include <cstddef>
#include <filesystem>

namespace quire::imaging {

class TempFile {
  public:
    // `sweep`: first remove what killed runs left beside the target.
    explicit TempFile(const std::filesystem::path& target, bool sweep = true);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Closes the descriptor, false when the close reports a failed write.
    // The lock goes; the file stays until destruction, still known as this
    // live process's by its name.
    bool Close();
    // The file is no longer ours to remove (it was renamed away).
    void Release() { owned_ = false; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool owned_ = true;
};

// Removes the temporary files of `target` left by processes that are gone.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);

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
