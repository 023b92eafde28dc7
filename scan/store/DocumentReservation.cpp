/*
 * Reserves a document name by creating its image file exclusively and keeping the descriptor open
 * with a lock request on it. A reservation owns that file until Keep or Release. The destructor
 * and move assignment call Release, which deletes the file only while it is still the same empty
 * regular file, matched by device and inode. TryReserveDocument adds the root and index checks,
 * and ReserveOnlyOneFileName and ReserveNewDocumentID loop over it until a name is won.
 */
#include "scan/store/DocumentReservation.h"

#include <fcntl.h>
#include <sys/file.h>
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
    // lstat does not follow links, so a dangling link at the index path still counts as present.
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
      inode_(other.inode_),
      lock_(std::exchange(other.lock_, -1)) {}

DocumentReservation& DocumentReservation::operator=(DocumentReservation&& other) noexcept {
    if (this != &other) {
        // The file this object held is released before it takes over the other's, so that file is
        // not left behind.
        Release();
        id_ = std::move(other.id_);
        path_ = std::exchange(other.path_, {});
        device_ = other.device_;
        inode_ = other.inode_;
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

void DocumentReservation::CloseLock() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

void DocumentReservation::Keep() {
    path_.clear();
    CloseLock();
}

void DocumentReservation::Release() {
    // An object holding no path (default-built, moved-from or kept) only closes its descriptor.
    if (path_.empty()) return CloseLock();
    struct stat st {};
    // A finished document renamed over the reservation has another inode, and one written in place
    // is no longer empty, so both are kept.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
        st.st_ino == inode_ && st.st_size == 0) {
        ::unlink(path_.c_str());
    }
    path_.clear();
    CloseLock();
}

DocumentReservation ReservePath(const std::string& path) {
    DocumentReservation reservation;
    // O_EXCL makes creation fail when anything exists at the path, links included, so only one
    // process can win a given name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return reservation;
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close and unlink can change it. The file just created is removed,
        // so a failed reservation leaves nothing behind.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        throw std::system_error(error, std::generic_category(), "cannot create " + path);
    }
    reservation.path_ = path;
    reservation.device_ = st.st_dev;
    reservation.inode_ = st.st_ino;
    reservation.lock_ = fd;
    return reservation;
}

DocumentReservation TryReserveDocument(const std::string& id, const std::string& ext) {
    // Without a root, the paths would land directly under "/", so this call refuses to reserve
    // anything.
    if (GetDocumentRoot().empty()) throw std::runtime_error("no document folder is set");
    if (Exists(GetTifDBFullPath(id))) return {};
    DocumentReservation reservation = ReservePath(GetFullPathForExt(id, ext));
    // ReservePath leaves the identifier empty; it is set here only when the file was won.
    if (reservation) reservation.id_ = id;
    return reservation;
}

DocumentReservation ReserveOnlyOneFileName(const std::string& id, const std::string& ext,
                                           int startIndex) {
    if (auto reservation = TryReserveDocument(id, ext)) return reservation;
    // For "A" with A.tif taken, the names tried are A_2, A_3 and so on up to A_1000.
    for (int n = startIndex; n <= 1000; ++n) {
        if (auto reservation = TryReserveDocument(id + "_" + std::to_string(n), ext)) {
            return reservation;
        }
    }
    throw std::runtime_error("文档名已全部被占用：" + id);
}

DocumentReservation ReserveNewDocumentID() {
    for (int i = 0; i < kFreshIdentifierTries; ++i) {
        // Each try asks CreateDocumentID for a new identifier and reserves it with the default
        // "tif" extension.
        if (auto reservation = TryReserveDocument(CreateDocumentID())) return reservation;
    }
    throw std::runtime_error("无法生成新的文档标识");
}

}  // namespace quire
