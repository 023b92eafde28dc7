// Page edits of whole files: append in place, insert, delete and move, each
// leaving the old file or the new one, never a torn one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <optional>

#include "scan/imaging/RawTiff.h"
#include "scan/imaging/TiffFile.h"
#include "scan/store/WriteLog.h"

namespace quire::imaging {

namespace fs = std::filesystem;

namespace {

// Moves the single page of a memory TIFF so that its bytes from offset 8 on
// can be written at `delta` + 8 of another file: every offset inside it is
// shifted by `delta`.
void Relocate(std::vector<std::uint8_t>& image, bool bigEndian, std::uint32_t delta) {
    // The image comes from SinglePageTiff, so the offset in header bytes 4 to 7 leads to its one
    // directory, whose entries are 12 bytes each after a two-byte count.
    RawTiff raw(image.data(), bigEndian);
    const std::uint32_t ifd = raw.U32(4);
    const std::uint16_t entries = raw.U16(ifd);
    for (std::uint16_t e = 0; e < entries; ++e) {
        const std::uint64_t at = ifd + 2 + 12u * e;
        const std::uint16_t tag = raw.U16(at);
        const std::uint16_t type = raw.U16(at + 2);
        const std::uint32_t count = raw.U32(at + 4);
        // A classic entry's value field holds four bytes. A value that fits is stored there; a
        // larger one sits elsewhere and the field holds its offset, which must move with the page.
        const bool inlineValue = static_cast<std::uint64_t>(TypeSize(type)) * count <= 4;
        // The directories these tags point to carry offsets of their own, which this pass never
        // reaches, so such a page cannot be moved by shifting alone.
        if (tag == TIFFTAG_SUBIFD || tag == TIFFTAG_EXIFIFD || tag == TIFFTAG_GPSIFD) {
            throw TiffError("page with sub-directories cannot be appended in place");
        }
        if (tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS) {
            if (type != TIFF_LONG) throw TiffError("unexpected offset type");
            // The offset array is found through the pointer as it stands in the memory image,
            // before that pointer is itself shifted below. Example: with delta 994, a strip at 8
            // ends up at 1002.
            const std::uint64_t values = inlineValue ? at + 8 : raw.U32(at + 8);
            for (std::uint32_t i = 0; i < count; ++i) {
                raw.PutU32(values + 4u * i, raw.U32(values + 4u * i) + delta);
            }
        }
        if (!inlineValue) raw.PutU32(at + 8, raw.U32(at + 8) + delta);
    }
}

void WriteExactly(int fd, const void* data, std::size_t size, std::uint64_t at,
                  const fs::path& path) {
    const auto* bytes = static_cast<const char*>(data);
    // pwrite may write fewer bytes than asked. The loop moves past what landed and retries after a
    // signal interruption, so either every byte is written or an error is thrown; pwrite leaves
    // the descriptor's file offset alone.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ImagingError(kImagWriteFailed,
                               "cannot write " + path.string() + ": " + std::strerror(errno));
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
}

// Refuses to let a document grow past the pages it can hold.
[[noreturn]] void ThrowTooMany(const fs::path& path) {
    throw ImagingError(kImagTooManyPages, path.string() + " already holds " +
                                              std::to_string(kMaxDocumentPages) +
                                              " pages, the most a document holds");
}

struct FdCloser {
    int fd;
    // Closes on every way out of the scope, thrown or not; a negative descriptor is left alone.
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Where the last directory's link to the next one sits in a classic TIFF,
// and how many pages the chain holds. nullopt for files this append leaves
// to a rewrite: BigTIFF, and chains that do not run forwards through the
// file (a tag edited in place moves its directory to the end).
struct ChainEnd {
    // 4 is where the header keeps the first directory's offset, so for a file whose chain is empty
    // the new page is linked from the header.
    std::uint64_t link = 4;
    int pages = 0;
};
std::optional<ChainEnd> LastLinkPosition(int fd, std::uint64_t size, bool& bigEndian,
                                         const fs::path& path) {
    std::uint8_t head[8];
    if (size < 8) throw TiffError("file too short for a TIFF");
    ReadExactly(fd, head, 8, 0, path);
    bigEndian = head[0] == 'M';
    RawTiff header(head, bigEndian);
    // 42 marks classic TIFF. BigTIFF (43) has 8-byte offsets and is left to the rewrite.
    if (header.U16(2) != 42) return std::nullopt;
    ChainEnd end;
    std::uint32_t ifd = header.U32(4);
    while (ifd != 0) {
        if (ifd + 2ull > size) throw TiffError("broken directory chain");
        // Checked before this directory is counted, so a chain already holding the limit stops
        // here instead of being walked further.
        if (end.pages >= kMaxDocumentPages) ThrowTooMany(path);
        std::uint8_t countBytes[2];
        ReadExactly(fd, countBytes, 2, ifd, path);
        const std::uint16_t count = RawTiff(countBytes, bigEndian).U16(0);
        // Example: a directory at 8 with 15 entries puts its link at 8 + 2 + 180 = 190, so the
        // file must hold at least 194 bytes.
        end.link = ifd + 2ull + 12ull * count;
        if (end.link + 4 > size) throw TiffError("broken directory chain");
        ++end.pages;
        std::uint8_t next[4];
        ReadExactly(fd, next, 4, end.link, path);
        const std::uint32_t nextIfd = RawTiff(next, bigEndian).U32(0);
        // Because each directory must lie past the one before and inside the file, the walk always
        // ends. A chain that runs backwards is handed to the rewrite.
        if (nextIfd != 0 && nextIfd <= ifd) return std::nullopt;
        ifd = nextIfd;
    }
    return end;
}

std::vector<int> PageRange(int count) {
    std::vector<int> pages(static_cast<std::size_t>(count));
    // Pages 1..count in order; a count of 0 gives an empty list.
    std::iota(pages.begin(), pages.end(), 1);
    return pages;
}

void RewriteInOrder(const fs::path& path, const std::vector<int>& order) {
    std::vector<PageSource> sources;
    sources.reserve(order.size());
    // Each entry names an existing page by its number. The null page pointer marks the entry as
    // copied from the file, not supplied by the caller.
    for (int page : order) sources.push_back({page, nullptr});
    RewriteTiff(path, sources);
}

[[noreturn]] void ThrowBadPage(int page, int count) {
    throw ImagingError(kImagBadPage,
                       "page " + std::to_string(page) + " is outside 1.." + std::to_string(count));
}

}  // namespace

void AppendTiffPage(const fs::path& path, const EncodedPage& page) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) {
        throw ImagingError(kImagWriteFailed,
                           "cannot open " + path.string() + ": " + std::strerror(errno));
    }
    FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw ImagingError(kImagWriteFailed,
                           "cannot read " + path.string() + ": " + std::strerror(errno));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    bool bigEndian = false;
    const auto link = LastLinkPosition(fd, size, bigEndian, path);
    // The new data starts on an even offset, so an odd-sized file gets one zero byte of padding:
    // 1001 gives 1002.
    const std::uint64_t start = (size + 1) & ~std::uint64_t{1};
    std::vector<std::uint8_t> image;
    // The page is encoded in the file's own byte order so that its bytes can be copied in
    // unchanged.
    if (link) image = SinglePageTiff(page, bigEndian);
    if (link && link->pages >= kMaxDocumentPages) ThrowTooMany(path);
    // Classic offsets are 32 bits. A page that would reach past the limit, or a file whose chain
    // cannot be extended here, is rewritten whole with the new page last.
    if (!link || start + image.size() > 0xFFFFFFF0ull) {
        std::vector<PageSource> sources;
        for (int p : PageRange(CountPages(path))) sources.push_back({p, nullptr});
        sources.push_back({0, &page});
        RewriteTiff(path, sources);
        return;
    }
    // The image's bytes from 8 on land at start, so any offset o inside the image becomes o +
    // start - 8.
    const auto delta = static_cast<std::uint32_t>(start - 8);
    Relocate(image, bigEndian, delta);
    // The new page is written and flushed past the end of the file first;
    // only then is it linked in. Until that four-byte link lands the file
    // reads as before; a failure cuts the file back to its old length.
    try {
        // The zero padding (start - size bytes, 0 or 1) goes before the page, so the page begins
        // at start.
        std::vector<std::uint8_t> tail(start - size, 0);
        tail.insert(tail.end(), image.begin() + 8, image.end());
        WriteExactly(fd, tail.data(), tail.size(), size, path);
        if (::fsync(fd) != 0) {
            throw ImagingError(kImagWriteFailed, "cannot flush " + path.string());
        }
        std::uint8_t linkBytes[4];
        // The link holds the new directory's offset, which is the image's own first-directory
        // offset moved by delta.
        RawTiff(linkBytes, bigEndian).PutU32(0, RawTiff(image.data(), bigEndian).U32(4) + delta);
        WriteExactly(fd, linkBytes, 4, link->link, path);
        if (::fsync(fd) != 0) {
            throw ImagingError(kImagWriteFailed, "cannot flush " + path.string());
        }
    } catch (...) {
        // Cuts off the bytes written past the old end. If the link was never written, the file is
        // then as it was. A failed cut is only logged, so the error that is rethrown is the first
        // one.
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            WriteLog("TiffFile-AppendTiffPage-cannot cut back " + path.string(), kScanTitle);
        }
        throw;
    }
}

void InsertTiffPage(const fs::path& path, const EncodedPage& page, int position) {
    // Appending after the last page takes the in-place path. Every other case, including a missing
    // file, goes to InsertTiffPages, which checks the position.
    if (fs::exists(path) && position == CountPages(path) + 1) {
        AppendTiffPage(path, page);
        return;
    }
    InsertTiffPages(path, {page}, position);
}

void InsertTiffPages(const fs::path& path, const std::vector<EncodedPage>& pages, int position) {
    if (pages.empty()) throw ImagingError(kImagBadArgument, "no pages to insert");
    std::vector<const EncodedPage*> added;
    // Pointers into `pages`, valid for the length of this call.
    for (const auto& page : pages) added.push_back(&page);
    if (!fs::exists(path)) {
        // A new file holds no pages, so position 1 is the only one possible.
        if (position != 1) ThrowBadPage(position, 1);
        if (pages.size() > static_cast<std::size_t>(kMaxDocumentPages)) ThrowTooMany(path);
        WriteTiffFile(path, added);
        return;
    }
    const int count = CountPages(path);
    if (position < 1 || position > count + 1) ThrowBadPage(position, count + 1);
    // The pages already held plus the new ones must stay within kMaxDocumentPages.
    if (pages.size() > static_cast<std::size_t>(kMaxDocumentPages - count)) ThrowTooMany(path);
    std::vector<PageSource> sources;
    // Running to count + 1 lets position count + 1 place the new pages after the last one.
    // Example: count 3, position 2 gives 1, the new pages, 2, 3.
    for (int p = 1; p <= count + 1; ++p) {
        if (p == position) {
            for (const auto* page : added) sources.push_back({0, page});
        }
        if (p <= count) sources.push_back({p, nullptr});
    }
    RewriteTiff(path, sources);
}

void DeleteTiffPage(const fs::path& path, int page) {
    const int count = CountPages(path);
    if (page < 1 || page > count) ThrowBadPage(page, count);
    // The file is removed rather than left as a TIFF with no pages.
    if (count == 1) {
        if (!fs::remove(path))
            throw ImagingError(kImagWriteFailed, "cannot remove " + path.string());
        return;
    }
    auto order = PageRange(count);
    // Example: count 4, page 2 leaves 1, 3, 4.
    order.erase(order.begin() + (page - 1));
    RewriteInOrder(path, order);
}

void MoveTiffPage(const fs::path& path, int from, int to) {
    const int count = CountPages(path);
    if (from < 1 || from > count) ThrowBadPage(from, count);
    if (to < 1 || to > count + 1) ThrowBadPage(to, count + 1);
    auto order = PageRange(count);
    order.erase(order.begin() + (from - 1));
    // `to` numbers the pages before the move: past `from` they moved up one.
    const int index = to > from ? to - 2 : to - 1;
    order.insert(order.begin() + index, from);
    // Moving a page onto its own place, or to just after itself, changes nothing and writes
    // nothing.
    if (order == PageRange(count)) return;
    RewriteInOrder(path, order);
}

void ReorderTiffPages(const fs::path& path, const std::vector<int>& order) {
    const int count = CountPages(path);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, only an order naming each of 1..count exactly once matches, so any duplicate,
    // missing or out-of-range number is refused.
    if (sorted != PageRange(count)) {
        throw ImagingError(kImagBadArgument, "the new order does not name every page once");
    }
    // An order that is already 1..count leaves the file untouched.
    if (order == sorted) return;
    RewriteInOrder(path, order);
}

}  // namespace quire::imaging
