/*
 * Keeps a document version as a zstd frame compressed against a neighbouring version, which serves
 * as a prefix dictionary, and restores it from that frame. Bytes owns a read-only file mapping or
 * a writable anonymous mapping, is move-only and unmaps on destruction. WriteDelta maps the
 * version, compresses it against the prefix and writes the frame to a new file, or returns 0 to
 * mean keep it whole. ApplyDelta maps the frame, checks its declared size and decompresses it
 * against the base. The base given to ApplyDelta must be the same bytes as the prefix given to
 * WriteDelta.
 */
#include "scan/docops/HistoryDelta.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace quire::history {
namespace {

// The largest window zstd takes on 64-bit systems (2 GB); a document with
// its neighbour beyond it is kept whole.
constexpr int kMaxWindowLog = 31;

// Deleters so the contexts are freed on every exit, including when Check throws.
struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// Returns the smallest log, from 10 up, with 2^log at least bytes: 3000 bytes give 12 (4096). Over
// 2^31 bytes it returns 32, beyond kMaxWindowLog.
int WindowLogFor(std::uintmax_t bytes) {
    int log = 10;
    while (log <= kMaxWindowLog && (std::uintmax_t{1} << log) < bytes) ++log;
    return log;
}

void Check(std::size_t code, const char* what) {
    if (ZSTD_isError(code))
        throw std::runtime_error(std::string(what) + ": " + ZSTD_getErrorName(code));
}

}  // namespace

// mapped_ is the mapped length and is 0 when nothing is mapped (an empty file or a moved-from
// object), so nothing is unmapped then.
Bytes::~Bytes() {
    if (mapped_ != 0) ::munmap(data_, mapped_);
}

// The source is left empty, so its destructor unmaps nothing.
Bytes::Bytes(Bytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
    if (this != &other) {
        // The current mapping is released first so it is not leaked when the other object's
        // mapping is taken over.
        if (mapped_ != 0) ::munmap(data_, mapped_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

Bytes Bytes::MapFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "cannot read " + path.string());
    }
    Bytes bytes;
    // An empty file gives a Bytes of size 0 with no mapping and a null data pointer.
    bytes.size_ = static_cast<std::size_t>(st.st_size);
    if (bytes.size_ > 0) {
        // MAP_POPULATE reads the whole file in at mapping time.
        void* p = ::mmap(nullptr, bytes.size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            const int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "cannot map " + path.string());
        }
        bytes.data_ = p;
        bytes.mapped_ = bytes.size_;
    }
    ::close(fd);
    // The descriptor is closed once mapped; the mapping stays valid without it.
    return bytes;
}

Bytes Bytes::Allocate(std::size_t size) {
    Bytes bytes;
    bytes.size_ = size;
    // Zero bytes: no mapping, a null pointer, and nothing for the destructor to unmap.
    if (size == 0) return bytes;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // A document's worth of memory written once: large pages spare most of
    // the page faults.
    ::madvise(p, size, MADV_HUGEPAGE);
    bytes.data_ = p;
    bytes.mapped_ = size;
    return bytes;
}

void WriteNewFile(const fs::path& out, const char* data, std::size_t size) {
    // O_EXCL makes creation fail when the file already exists, so an earlier file is never
    // overwritten.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + out.string());
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        // On a write failure the partial file is removed before throwing.
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(out.c_str());
            throw std::system_error(e, std::generic_category(), "cannot write " + out.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // fsync makes the bytes durable before success is reported; on failure the file is removed.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(out.c_str());
        throw std::system_error(e, std::generic_category(), "cannot write " + out.string());
    }
}

std::uintmax_t WriteDelta(const Bytes& prefix, const fs::path& target, const fs::path& out) {
    const Bytes bytes = Bytes::MapFile(target);
    // The window has to span the prefix and the version so that matches can reach back into the
    // prefix. Example: 600 MB plus 500 MB gives log 31.
    const int windowLog = WindowLogFor(prefix.size() + bytes.size());
    // 0 means no file was written and the version is kept whole, either because it is empty or
    // because the pair exceeds the 2 GB window.
    if (windowLog > kMaxWindowLog || bytes.size() == 0) return 0;
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) throw std::bad_alloc();
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1), "zstd level");
    // Long-distance matching finds repeats far back in a large prefix even at the fast level 1.
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 1), "zstd ldm");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, windowLog), "zstd window");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1), "zstd checksum");
    // ApplyDelta reads the content size recorded here, and the checksum catches a wrong base when
    // restoring.
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1), "zstd size");
    Check(ZSTD_CCtx_refPrefix(cctx.get(), prefix.data(), prefix.size()), "zstd prefix");
    // Not smaller than the version itself: kept whole instead.
    Bytes frame = Bytes::Allocate(bytes.size());
    // The output buffer is exactly the version's size, so dstSize_tooSmall means the frame would
    // be at least as large as the version.
    const std::size_t n =
        ZSTD_compress2(cctx.get(), frame.mutable_data(), frame.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(n)) {
        if (ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall) return 0;
        Check(n, "zstd compress");
    }
    // The file is written only after compression has fully succeeded.
    WriteNewFile(out, frame.data(), n);
    return n;
}

Bytes ApplyDelta(const Bytes& base, const fs::path& delta, std::uintmax_t size) {
    const Bytes frame = Bytes::MapFile(delta);
    const unsigned long long content = ZSTD_getFrameContentSize(frame.data(), frame.size());
    // The caller's expected size must match the size the frame declares; a frame without a
    // declared size is refused too.
    if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN ||
        content != size) {
        throw DeltaDamaged("kept version " + delta.string() + " is damaged");
    }
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) throw std::bad_alloc();
    // Allows windows up to the 2 GB that WriteDelta may use; the decoder's default limit is
    // smaller.
    Check(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kMaxWindowLog), "zstd window");
    Check(ZSTD_DCtx_refPrefix(dctx.get(), base.data(), base.size()), "zstd prefix");
    // The buffer has exactly the declared size, so correct output fills it completely.
    Bytes bytes = Bytes::Allocate(size);
    const std::size_t n = ZSTD_decompressDCtx(dctx.get(), bytes.mutable_data(), bytes.size(),
                                              frame.data(), frame.size());
    // The frame's checksum fails on a wrong base or damaged bytes.
    if (ZSTD_isError(n) || n != size) {
        throw DeltaDamaged("kept version " + delta.string() + " does not restore: " +
                           (ZSTD_isError(n) ? ZSTD_getErrorName(n) : "wrong size"));
    }
    return bytes;
}

}  // namespace quire::history
