#include "scan/imaging/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "scan/imaging/ImagingError.h"

namespace quire::imaging {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path) {
    throw ImagingError(kImagWriteFailed, what + " " + path.string() + ": " + std::strerror(errno));
}

void SyncFolder(const std::filesystem::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target, Flush flush)
    : target_(target), flush_(flush) {
    std::string pattern = target.string() + ".~tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) ThrowErrno("cannot create a temporary file beside", target);
    temp_ = name.data();
    // mkstemp makes the file private; give it the mode a new file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temp_, ignored);
    }
}

void AtomicFile::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("cannot write", temp_);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::Commit() {
    struct stat existing {};
    const bool flush = flush_ == Flush::Always || ::lstat(target_.c_str(), &existing) == 0;
    if (flush && ::fsync(fd_) != 0) ThrowErrno("cannot flush", temp_);
    if (::close(fd_) != 0) {
        fd_ = -1;
        ThrowErrno("cannot close", temp_);
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) ThrowErrno("cannot replace", target_);
    committed_ = true;
    if (flush) SyncFolder(target_.parent_path());
}

void WriteFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size) {
    AtomicFile file(target);
    file.Write(data, size);
    file.Commit();
}

}  // namespace quire::imaging
