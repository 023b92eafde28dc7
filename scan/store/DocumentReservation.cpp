#include "scan/store/DocumentReservation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/Utility.h"

namespace quire {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Enough fresh identifiers to pass over every one another process can have
// taken within the same second.
constexpr int kFreshIdentifierTries = 1000;

}  // namespace

DocumentReservation::~DocumentReservation() { Release(); }

DocumentReservation::DocumentReservation(DocumentReservation&& other) noexcept
    : id_(std::move(other.id_)),
      path_(std::exchange(other.path_, {})),
      device_(other.device_),
      inode_(other.inode_) {}

DocumentReservation& DocumentReservation::operator=(DocumentReservation&& other) noexcept {
    if (this != &other) {
        Release();
        id_ = std::move(other.id_);
        path_ = std::exchange(other.path_, {});
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

void DocumentReservation::Keep() { path_.clear(); }

void DocumentReservation::Release() {
    if (path_.empty()) return;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
        st.st_ino == inode_ && st.st_size == 0) {
        ::unlink(path_.c_str());
    }
    path_.clear();
}

DocumentReservation TryReserveDocument(const std::string& id, const std::string& ext) {
    DocumentReservation reservation;
    if (GetDocumentRoot().empty()) throw std::runtime_error("no document folder is set");
    if (Exists(GetTifDBFullPath(id))) return reservation;
    const std::string path = GetFullPathForExt(id, ext);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return reservation;
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    }
    struct stat st {};
    const int statResult = ::fstat(fd, &st);
    ::close(fd);
    if (statResult != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw std::system_error(error, std::generic_category(), "cannot create " + path);
    }
    reservation.id_ = id;
    reservation.path_ = path;
    reservation.device_ = st.st_dev;
    reservation.inode_ = st.st_ino;
    return reservation;
}

DocumentReservation ReserveOnlyOneFileName(const std::string& id, const std::string& ext,
                                           int startIndex) {
    if (auto reservation = TryReserveDocument(id, ext)) return reservation;
    for (int n = startIndex; n <= 1000; ++n) {
        if (auto reservation = TryReserveDocument(id + "_" + std::to_string(n), ext)) {
            return reservation;
        }
    }
    throw std::runtime_error("文档名已全部被占用：" + id);
}

DocumentReservation ReserveNewDocumentID() {
    for (int i = 0; i < kFreshIdentifierTries; ++i) {
        if (auto reservation = TryReserveDocument(CreateDocumentID())) return reservation;
    }
    throw std::runtime_error("无法生成新的文档标识");
}

}  // namespace quire
