#include "scan/store/TempFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quire {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTempMark = ".~tmp";
constexpr const char* kScanMark = ".~scan";
constexpr std::size_t kRandomLength = 6;  // mkstemp's XXXXXX
constexpr const char* kTiffSuffix = ".tif";

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsPlacement(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsAlnum);
}

// The process id in `rest` = "<pid>.<six characters>[.tif]", 0 when it is
// not of that form. `tiff` tells whether the ".tif" ending was there. With
// `placement`, a ".<placement>" before the ".tif" ending is taken too.
pid_t OwnerIn(std::string rest, bool& tiff, std::string* placement = nullptr) {
    const std::string suffix = kTiffSuffix;
    tiff = rest.size() > suffix.size() + 1 + kRandomLength &&
           rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (tiff) rest.resize(rest.size() - suffix.size());
    if (tiff && placement && std::count(rest.begin(), rest.end(), '.') == 2) {
        const std::size_t dot = rest.rfind('.');
        *placement = rest.substr(dot + 1);
        if (!IsPlacement(*placement)) return 0;
        rest.resize(dot);
    }
    if (rest.size() < kRandomLength + 2) return 0;
    const std::size_t dot = rest.size() - kRandomLength - 1;
    if (rest[dot] != '.' || dot == 0 || dot > 9) return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (std::size_t i = dot + 1; i < rest.size(); ++i)
        if (!IsAlnum(rest[i])) return 0;
    return pid;
}

// The process id in a temporary file name of `target`, or 0 when the name
// is not exactly one of ours.
pid_t OwnerOf(const std::string& name, const std::string& targetName) {
    const TemporaryName parsed = ParseTemporaryName(name);
    return parsed.kind != TemporaryName::Kind::None && parsed.target == targetName ? parsed.owner
                                                                                   : 0;
}

// Scanned-page files of one process are numbered in the order they were
// made, so that a recovery puts their pages in scan order.
std::string NextPageNumberText() {
    static std::atomic<unsigned> next{0};
    unsigned n = next++;
    std::string text(kRandomLength, '0');
    for (std::size_t i = kRandomLength; i-- > 0 && n > 0; n /= 36)
        text[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
    return text;
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

TempFile::TempFile(const fs::path& target, const std::string& suffix, bool sweep) {
    if (!suffix.empty() && suffix != kTiffSuffix) {
        throw std::invalid_argument("no temporary files ending in " + suffix);
    }
    if (sweep) RemoveStaleTemporaries(target);
    std::string pattern = target.string() + kTempMark + std::to_string(::getpid()) + "." +
                          std::string(kRandomLength, 'X') + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot create a temporary file beside " + target.string());
    }
    path_ = name.data();
    // The name already carries a live process; the lock also covers a
    // process of the same number after this one is gone.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    // mkstemp makes the file private; give it the mode a new file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

TempFile::~TempFile() {
    if (owned_) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    Close();
}

bool TempFile::Close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

void TempFile::RenameOver(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot replace " + target.string());
    }
    owned_ = false;
}

TemporaryName ParseTemporaryName(const std::string& name) {
    TemporaryName parsed;
    std::size_t best = 0;
    // The last mark decides: a work file made beside a scanned page's file
    // is a work file of that page.
    for (const char* mark : {kTempMark, kScanMark}) {
        const std::size_t at = name.rfind(mark);
        if (at == std::string::npos || at == 0 || at < best) continue;
        bool tiff = false;
        const bool scan = mark == std::string(kScanMark);
        std::string placement;
        const pid_t owner =
            OwnerIn(name.substr(at + std::strlen(mark)), tiff, scan ? &placement : nullptr);
        if (owner <= 0 || (scan && !tiff)) continue;
        best = at;
        parsed.kind = scan ? TemporaryName::Kind::ScannedPage : TemporaryName::Kind::Work;
        parsed.target = name.substr(0, at);
        parsed.owner = owner;
        parsed.placement = placement;
    }
    return parsed;
}

bool OwnerIsGone(pid_t owner) { return owner != ::getpid() && !ProcessRuns(owner); }

std::unique_ptr<TempFile> TempFile::ForScannedPage(const fs::path& target,
                                                   const std::string& placement) {
    if (!placement.empty() && !IsPlacement(placement))
        throw std::invalid_argument("a page's placement of letters and digits only: " + placement);
    std::unique_ptr<TempFile> file(new TempFile);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = target.string() + kScanMark + std::to_string(::getpid()) + "." +
                                 NextPageNumberText() + (placement.empty() ? "" : "." + placement) +
                                 kTiffSuffix;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file->fd_ = fd;
            file->path_ = name;
            ::flock(fd, LOCK_EX | LOCK_NB);
            return file;
        }
        if (errno != EEXIST) break;
    }
    throw std::system_error(errno, std::generic_category(),
                            "cannot create a page file beside " + target.string());
}

int RemoveStaleTemporaries(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string targetName = target.filename().string();
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = OwnerOf(name, targetName);
        if (owner <= 0 || owner == ::getpid() || ProcessRuns(owner)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // Only a plain file that nobody holds locked.
        // A scanned page is the batch recovery's to put into its document.
        const bool page = ParseTemporaryName(name).kind == TemporaryName::Kind::ScannedPage;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !(page && info.st_size > 0) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

}  // namespace quire
