/*
 * Writes a file by filling a temporary file through AtomicFile::Write and renaming it over the
 * target in Commit, so the target holds either the old content or all of the new. The data and the
 * folder are flushed when the flush policy asks for it or when something already exists at the
 * target.
 */
#include "scan/imaging/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "scan/imaging/ImagingError.h"

namespace quire::imaging {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const fs::path& path) {
    throw ImagingError(kImagWriteFailed, what + " " + path.string() + ": " + std::strerror(errno));
}

void SyncFolder(const fs::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

// The function-try-block turns a system_error from creating the temporary file into an
// ImagingError.
AtomicFile::AtomicFile(const fs::path& target, Flush flush) try
    : target_(target), flush_(flush), temp_(target, "", flush == Flush::Always) {
} catch (const std::system_error& e) {
    throw ImagingError(kImagWriteFailed, e.what());
}

void AtomicFile::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(temp_.fd(), bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("cannot write", temp_.path());
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::Commit() {
    struct stat existing {};
    // lstat is used, so a symbolic link at the target also counts as an existing file.
    const bool flush = flush_ == Flush::Always || ::lstat(target_.c_str(), &existing) == 0;
    if (flush && ::fsync(temp_.fd()) != 0) ThrowErrno("cannot flush", temp_.path());
    // Closed, the file is still known as this live process's by its name.
    if (!temp_.Close()) ThrowErrno("cannot close", temp_.path());
    if (::rename(temp_.path().c_str(), target_.c_str()) != 0) ThrowErrno("cannot replace", target_);
    temp_.Release();
    // Syncing the folder records the rename itself; open or fsync errors there are ignored.
    if (flush) SyncFolder(target_.parent_path());
}

void WriteFileAtomically(const fs::path& target, const void* data, std::size_t size) {
    AtomicFile file(target);
    file.Write(data, size);
    file.Commit();
}

}  // namespace quire::imaging
