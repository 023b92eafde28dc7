#include "scan/docops/HistoryDelta.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace quire::history {
namespace {

// The largest window zstd takes on 64-bit systems (2 GB); a document with
// its neighbour beyond it is kept whole.
constexpr int kMaxWindowLog = 31;

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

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

std::string ReadWhole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    std::string bytes;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec) bytes.reserve(size);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "cannot read " + path.string());
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void WriteNewFile(const fs::path& out, const std::string& bytes) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + out.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(out.c_str());
            throw std::system_error(e, std::generic_category(), "cannot write " + out.string());
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(out.c_str());
        throw std::system_error(e, std::generic_category(), "cannot write " + out.string());
    }
}

std::uintmax_t WriteDelta(const std::string& prefix, const fs::path& target, const fs::path& out) {
    const std::string bytes = ReadWhole(target);
    const int windowLog = WindowLogFor(prefix.size() + bytes.size());
    if (windowLog > kMaxWindowLog || bytes.empty()) return 0;
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) throw std::bad_alloc();
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1), "zstd level");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 1), "zstd ldm");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, windowLog), "zstd window");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1), "zstd checksum");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1), "zstd size");
    Check(ZSTD_CCtx_refPrefix(cctx.get(), prefix.data(), prefix.size()), "zstd prefix");
    // Not smaller than the version itself: kept whole instead.
    std::string frame(bytes.size(), '\0');
    const std::size_t n =
        ZSTD_compress2(cctx.get(), frame.data(), frame.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(n)) {
        if (ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall) return 0;
        Check(n, "zstd compress");
    }
    frame.resize(n);
    WriteNewFile(out, frame);
    return n;
}

std::string ApplyDelta(const std::string& base, const fs::path& delta, std::uintmax_t size) {
    const std::string frame = ReadWhole(delta);
    const unsigned long long content = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN ||
        content != size) {
        throw DeltaDamaged("kept version " + delta.string() + " is damaged");
    }
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) throw std::bad_alloc();
    Check(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kMaxWindowLog), "zstd window");
    Check(ZSTD_DCtx_refPrefix(dctx.get(), base.data(), base.size()), "zstd prefix");
    std::string bytes(size, '\0');
    const std::size_t n =
        ZSTD_decompressDCtx(dctx.get(), bytes.data(), bytes.size(), frame.data(), frame.size());
    // The frame's checksum fails on a wrong base or damaged bytes.
    if (ZSTD_isError(n) || n != size) {
        throw DeltaDamaged("kept version " + delta.string() + " does not restore: " +
                           (ZSTD_isError(n) ? ZSTD_getErrorName(n) : "wrong size"));
    }
    return bytes;
}

}  // namespace quire::history
