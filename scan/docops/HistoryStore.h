#pragma once
// What the page history and the batch-run history share on disk: the
// batch-wide lock, file identities and the byte comparison. Internal to
// scan/docops.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quire::history {

// The folder of the history of whole-batch runs (split, merge) inside the
// hidden folder; no document's file name can be this.
inline constexpr const char* kRunsFolderName = ".runs";

std::filesystem::path HistoryRoot(const std::filesystem::path& batch);

struct Stat {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds
    bool SameInode(const Stat& o) const {
        return present && o.present && dev == o.dev && ino == o.ino;
    }
};

// Throws on a path that is not a plain file (or unreadable); absent is
// `present == false`.
Stat StatOf(const std::filesystem::path& path);
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
std::int64_t Now();

// Links `from` at `to` (a copy where the filesystem has no links); `to` must
// not exist.
void LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// An exclusive lock on the batch's hidden folder, made if missing.
class BatchLock {
  public:
    explicit BatchLock(const std::filesystem::path& root);
    ~BatchLock();
    BatchLock(const BatchLock&) = delete;
    BatchLock& operator=(const BatchLock&) = delete;

  private:
    int fd_ = -1;
};

// Fits the batch's history into `bound` bytes (called under the lock).
void FitBound(const std::filesystem::path& batch, std::uintmax_t bound);

// The batch-run steps as the size bound sees them (called under the lock):
// the time of the oldest step that can be undone (INT64_MAX: none), and
// dropping it.
std::int64_t OldestRunStepTime(const std::filesystem::path& batch);
bool DropOldestRunStep(const std::filesystem::path& batch);

}  // namespace quire::history
