/*
 * Writes a new classic TIFF from chosen pages without decoding them, copying each page's strips or
 * tiles and tag values byte for byte. The bytes come from the source file or from a one-page TIFF
 * made in memory. DirectoryStarts finds where each source directory begins, and Reader turns a
 * directory into entries plus chunk spans, or refuses one it cannot move. A layout pass then fixes
 * the offset of every chunk, value and directory. Output writes them in that order into the
 * AtomicFile, padding up to each planned offset. A false result is decided before any byte is
 * written.
 */
#include "scan/imaging/RawTiffCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "scan/imaging/RawTiff.h"

namespace fs = std::filesystem;

namespace quire::imaging {

namespace {

// Bytes of a TIFF: the document on disk, or a page made in memory.
class Bytes {
  public:
    // Lets directories be read the same way, whether their page lies in the source file or in
    // memory.
    virtual ~Bytes() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `at`; throws past the end.
    virtual void Read(void* out, std::size_t size, std::uint64_t at) const = 0;
};

class FileBytes : public Bytes {
  public:
    // The size comes from seeking to the end. Reads use pread at explicit offsets, so the seek
    // position left behind does not matter.
    explicit FileBytes(const fs::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) Fail(std::strerror(errno));
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) Fail(std::strerror(errno));
        size_ = static_cast<std::uint64_t>(end);
    }
    ~FileBytes() override { ::close(fd_); }
    std::uint64_t Size() const override { return size_; }
    void Read(void* out, std::size_t size, std::uint64_t at) const override {
        ReadExactly(fd_, out, size, at, path_);
    }

  private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw TiffError("cannot read " + path_.string() + ": " + why);
    }
    fs::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

class MemoryBytes : public Bytes {
  public:
    explicit MemoryBytes(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    std::uint64_t Size() const override { return data_.size(); }
    void Read(void* out, std::size_t size, std::uint64_t at) const override {
        // `at` is checked first, so data_.size() - at cannot wrap: with 100 bytes, a read of 8 at
        // 96 fails because 8 > 4.
        if (at > data_.size() || size > data_.size() - at) throw TiffError("page ends early");
        if (size > 0) std::memcpy(out, data_.data() + at, size);
    }

  private:
    std::vector<std::uint8_t> data_;
};

// Directories that point at other structures of the file (sub-pages,
// EXIF, GPS, old-style JPEG streams, free lists) cannot be moved entry by
// entry.
bool PointsElsewhere(std::uint16_t tag, std::uint16_t type) {
    // A true result makes Reader::Read refuse the directory, so CopyPagesRaw returns false.
    // Besides the listed tags, entries of type IFD, of type 0 or of a type past DOUBLE are
    // refused.
    switch (tag) {
        case 288:    // FreeOffsets
        case 289:    // FreeByteCounts
        case 330:    // SubIFDs
        case 513:    // JPEGInterchangeFormat
        case 514:    // JPEGInterchangeFormatLength
        case 34665:  // Exif IFD
        case 34853:  // GPS IFD
        case 40965:  // Interoperability IFD
            return true;
        default:
            return type == TIFF_IFD || type == 0 || type > TIFF_DOUBLE;
    }
}

// One page's directory: its entries with their values' bytes (file byte
// order), and where its strips or tiles sit.
struct Directory {
    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::vector<std::uint8_t> value;  // count x type size bytes
    };
    // Source of the chunks. It must outlive the directory until the page is written, which is why
    // CopyPagesRaw keeps the pages it makes.
    const Bytes* bytes = nullptr;
    std::vector<Entry> entries;
    // Whether the page uses strip or tile offsets; that entry is rewritten with the new offsets.
    std::uint16_t offsetsTag = 0;
    // Offset and size of each strip or tile in the source, in order.
    std::vector<ChunkSpan> chunks;
};

// A single entry value larger than 64 MiB makes the directory one to refuse.
constexpr std::uint64_t kMaxValueBytes = 64u << 20;

class Reader {
  public:
    Reader(const Bytes& bytes, bool big) : bytes_(bytes), big_(big) {}

    std::uint16_t U16(std::uint64_t at) const {
        std::uint8_t b[2];
        bytes_.Read(b, 2, at);
        // The bytes are read into a small buffer first, so RawTiff can decode them in file order.
        return RawTiff(b, big_).U16(0);
    }
    std::uint32_t U32(std::uint64_t at) const {
        std::uint8_t b[4];
        bytes_.Read(b, 4, at);
        return RawTiff(b, big_).U32(0);
    }

    // The directory at `ifd`; nullopt when it is one to leave to libtiff.
    std::optional<Directory> Read(std::uint64_t ifd) const {
        // A classic directory is a 2-byte entry count followed by 12-byte entries: tag, type,
        // count, and a 4-byte field that holds the value when it fits and its offset otherwise.
        const std::uint16_t count = U16(ifd);
        // At most 12 × 65535 bytes, so the size fits easily.
        std::vector<std::uint8_t> raw(12u * count);
        bytes_.Read(raw.data(), raw.size(), ifd + 2);
        RawTiff entries(raw.data(), big_);
        Directory dir;
        dir.bytes = &bytes_;
        std::vector<std::uint64_t> offsets, sizes;
        std::uint16_t sizesTag = 0;
        for (std::uint16_t e = 0; e < count; ++e) {
            const std::uint64_t at = 12u * e;
            Directory::Entry entry;
            entry.tag = entries.U16(at);
            entry.type = entries.U16(at + 2);
            entry.count = entries.U32(at + 4);
            if (PointsElsewhere(entry.tag, entry.type)) return std::nullopt;
            // Computed in 64 bits, so a count near 2^32 of 8-byte values cannot wrap before the
            // cap.
            const std::uint64_t size = std::uint64_t{entry.count} * TypeSize(entry.type);
            if (size > kMaxValueBytes) return std::nullopt;
            entry.value.resize(size);
            // An entry of no values has no bytes to copy (and no buffer).
            if (size > 4) {
                // Values over four bytes lie at the offset in the entry's last field; values of up
                // to four bytes sit in that field, left-justified.
                bytes_.Read(entry.value.data(), size, entries.U32(at + 8));
            } else if (size > 0) {
                std::memcpy(entry.value.data(), raw.data() + at + 8, size);
            }
            if (entry.tag == TIFFTAG_STRIPOFFSETS || entry.tag == TIFFTAG_TILEOFFSETS) {
                // A second offsets or byte-counts entry would make the layout ambiguous, so the
                // page is refused.
                if (dir.offsetsTag != 0) return std::nullopt;
                dir.offsetsTag = entry.tag;
                if (!Numbers(entry, offsets)) return std::nullopt;
            } else if (entry.tag == TIFFTAG_STRIPBYTECOUNTS ||
                       entry.tag == TIFFTAG_TILEBYTECOUNTS) {
                if (sizesTag != 0) return std::nullopt;
                sizesTag = entry.tag;
                if (!Numbers(entry, sizes)) return std::nullopt;
            }
            dir.entries.push_back(std::move(entry));
        }
        // Offsets and counts must form a matching pair, both of strips or both of tiles, non-empty
        // and of equal length.
        const bool paired =
            (dir.offsetsTag == TIFFTAG_STRIPOFFSETS && sizesTag == TIFFTAG_STRIPBYTECOUNTS) ||
            (dir.offsetsTag == TIFFTAG_TILEOFFSETS && sizesTag == TIFFTAG_TILEBYTECOUNTS);
        if (!paired || offsets.empty() || offsets.size() != sizes.size()) return std::nullopt;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            // Chunks outside the file throw instead of returning nullopt. The subtraction comes
            // only after offset ≤ size, so it cannot wrap.
            if (offsets[i] > bytes_.Size() || sizes[i] > bytes_.Size() - offsets[i]) {
                throw TiffError("page data lies outside the file");
            }
            dir.chunks.push_back({offsets[i], sizes[i]});
        }
        return dir;
    }

  private:
    bool Numbers(const Directory::Entry& entry, std::vector<std::uint64_t>& out) const {
        // Only SHORT and LONG offsets or counts are taken; each value is widened to 64 bits.
        if (entry.type != TIFF_SHORT && entry.type != TIFF_LONG) return false;
        // RawTiff takes a writable pointer, but here it is only read.
        RawTiff value(const_cast<std::uint8_t*>(entry.value.data()), big_);
        for (std::uint32_t i = 0; i < entry.count; ++i) {
            out.push_back(entry.type == TIFF_SHORT ? value.U16(2u * i) : value.U32(4u * i));
        }
        return true;
    }

    const Bytes& bytes_;
    bool big_;
};

// Where each piece of a page goes in the new file.
struct Placement {
    // New offset of each chunk, in the order of Directory::chunks.
    std::vector<std::uint64_t> chunks;
    std::vector<std::uint64_t> values;  // per entry; 0 when the value sits inline
    // New offset of the page's directory, which the header or the previous page's link points at.
    std::uint64_t directory = 0;
};

// Buffered sequential writing into the new file.
class Output {
  public:
    Output(AtomicFile& file, bool big) : file_(file), big_(big) { buffer_.reserve(kBuffer); }

    // Counts every byte handed over, flushed or still buffered, so it is the file offset the next
    // byte will have.
    std::uint64_t Position() const { return position_; }
    // Writes zeros up to `at`; the layout only asks for offsets at or past the current one.
    void PadTo(std::uint64_t at) {
        while (position_ < at) Put(std::uint8_t{0});
    }
    void Put(std::uint8_t byte) { Put(&byte, 1); }
    void Put(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            // Fills the buffer to its 1 MiB capacity and writes it out each time it is full, so a
            // write of any size works.
            const std::size_t n = std::min(size, kBuffer - buffer_.size());
            buffer_.insert(buffer_.end(), bytes, bytes + n);
            bytes += n;
            size -= n;
            position_ += n;
            if (buffer_.size() == kBuffer) Flush();
        }
    }
    void PutU16(std::uint16_t v) {
        std::uint8_t b[2];
        RawTiff(b, big_).PutU16(0, v);
        Put(b, 2);
    }
    void PutU32(std::uint32_t v) {
        std::uint8_t b[4];
        RawTiff(b, big_).PutU32(0, v);
        Put(b, 4);
    }
    // Copies `size` bytes of `from` at `at`.
    void Copy(const Bytes& from, std::uint64_t at, std::uint64_t size) {
        while (size > 0) {
            // Source bytes are read straight into the buffer's free tail, after a flush when no
            // room is left.
            if (buffer_.size() == kBuffer) Flush();
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, kBuffer - buffer_.size()));
            const std::size_t old = buffer_.size();
            buffer_.resize(old + n);
            from.Read(buffer_.data() + old, n, at);
            at += n;
            size -= n;
            position_ += n;
        }
    }
    // Bytes still buffered reach the file only here, so writing must end with a call to Flush.
    void Flush() {
        file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

  private:
    static constexpr std::size_t kBuffer = 1 << 20;
    AtomicFile& file_;
    bool big_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t position_ = 0;
};

// Rounds up to an even offset, as TIFF values and directories start on a word boundary: 7 becomes
// 8, and 8 stays 8.
std::uint64_t Even(std::uint64_t at) { return (at + 1) & ~std::uint64_t{1}; }

}  // namespace

// Walks the directory chain of a classic TIFF or BigTIFF file and returns each directory's offset
// in page order. A file that is unreadable, not a TIFF, or has a broken chain gives nullopt; only
// too many pages throw.
std::optional<std::vector<std::uint64_t>> DirectoryStarts(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    auto read = [&](std::uint8_t* out, std::size_t n, std::uint64_t at) {
        // A range reaching past the file's end fails without a read.
        return at + n <= size &&
               ::pread(fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    };
    std::uint8_t head[16];
    if (!read(head, 8, 0)) return std::nullopt;
    // II marks little-endian and MM big-endian; anything else is not a TIFF.
    const bool big = head[0] == 'M' && head[1] == 'M';
    if (!big && !(head[0] == 'I' && head[1] == 'I')) return std::nullopt;
    auto value = [big](const std::uint8_t* bytes, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t{bytes[i]} << (big ? 8 * (n - 1 - i) : 8 * i);
        return v;
    };
    const auto version = value(head + 2, 2);
    // 42 is classic TIFF and 43 is BigTIFF. BigTIFF keeps its first directory offset as 8 bytes at
    // byte 8, instead of 4 bytes at byte 4.
    if (version != 42 && version != 43) return std::nullopt;
    const bool bigTiff = version == 43;
    if (bigTiff && !read(head + 8, 8, 8)) return std::nullopt;
    // BigTIFF widens the entry count, each entry, and the link to the next directory.
    const int countSize = bigTiff ? 8 : 2;
    const int entrySize = bigTiff ? 20 : 12;
    const int linkSize = bigTiff ? 8 : 4;
    std::vector<std::uint64_t> starts;
    std::uint8_t block[512];
    for (std::uint64_t ifd = bigTiff ? value(head + 8, 8) : value(head + 4, 4); ifd != 0;) {
        // A chain that runs backwards may loop: libtiff's loop check then
        // applies.
        if (!starts.empty() && ifd <= starts.back()) return std::nullopt;
        if (starts.size() == static_cast<std::size_t>(kMaxDocumentPages)) {
            // The walk stops at the first page past the limit.
            throw ImagingError(kImagTooManyPages, path.string() + " has at least " +
                                                      std::to_string(kMaxDocumentPages + 1) +
                                                      " pages; a document holds at most " +
                                                      std::to_string(kMaxDocumentPages));
        }
        // One read takes a directory of ordinary size whole, its link
        // included: a long document costs one read per page.
        const std::size_t window = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof(block), size - std::min(size, ifd)));
        // The window shrinks near the end of the file, but it must at least hold the entry count.
        // Example: a classic directory of 20 entries has its link at 2 + 240 = 242, inside one
        // 512-byte read.
        if (window < static_cast<std::size_t>(countSize) || !read(block, window, ifd)) {
            return std::nullopt;
        }
        const std::uint64_t entries = value(block, countSize);
        const std::uint64_t linkAt =
            static_cast<std::uint64_t>(countSize) + entries * static_cast<std::uint64_t>(entrySize);
        // A directory with no entries, or with more entries than the file has bytes, makes the
        // chain broken.
        if (entries == 0 || entries > size) return std::nullopt;
        std::uint8_t bytes[8];
        const std::uint8_t* link = bytes;
        // The link comes from the window when it fits there, otherwise from a separate read.
        if (linkAt + static_cast<std::uint64_t>(linkSize) <= window) {
            link = block + linkAt;
        } else if (!read(bytes, static_cast<std::size_t>(linkSize), ifd + linkAt)) {
            return std::nullopt;
        }
        starts.push_back(ifd);
        ifd = value(link, linkSize);
    }
    if (starts.empty()) return std::nullopt;
    return starts;
}

// Only classic TIFF (42) is handled; BigTIFF and files too short for a header return false.
bool CopyPagesRaw(const fs::path& path, const std::vector<PageSource>& pages, AtomicFile& out) {
    FileBytes file(path);
    std::uint8_t head[8];
    if (file.Size() < 8) return false;
    file.Read(head, 8, 0);
    const bool big = head[0] == 'M' && head[1] == 'M';
    if (!big && !(head[0] == 'I' && head[1] == 'I')) return false;
    if (RawTiff(head, big).U16(2) != 42) return false;
    const Reader reader(file, big);

    const auto found = DirectoryStarts(path);
    if (!found) return false;
    const std::vector<std::uint64_t>& starts = *found;

    // Keeps each memory page alive, because its Directory points at it until the write below.
    std::vector<std::unique_ptr<MemoryBytes>> made;
    std::vector<Directory> dirs;
    for (const auto& source : pages) {
        std::optional<Directory> dir;
        // A positive sourcePage is a 1-based page of the source file. Otherwise the page is made
        // into a one-page TIFF in the source's byte order, and its first directory is read from
        // header byte 4.
        if (source.sourcePage > 0) {
            if (static_cast<std::size_t>(source.sourcePage) > starts.size()) {
                throw ImagingError(kImagBadPage,
                                   "page " + std::to_string(source.sourcePage) + " does not exist");
            }
            dir = reader.Read(starts[static_cast<std::size_t>(source.sourcePage) - 1]);
        } else {
            made.push_back(std::make_unique<MemoryBytes>(SinglePageTiff(*source.page, big)));
            const Reader pageReader(*made.back(), big);
            dir = pageReader.Read(pageReader.U32(4));
        }
        // A single page that cannot be moved raw makes the whole copy return false.
        if (!dir) return false;
        dirs.push_back(std::move(*dir));
    }

    // Layout: per page its data, then its values, then its directory.
    std::vector<Placement> places(dirs.size());
    // Data starts right after the 8-byte header.
    std::uint64_t at = 8;
    for (std::size_t p = 0; p < dirs.size(); ++p) {
        const Directory& dir = dirs[p];
        Placement& place = places[p];
        for (const auto& chunk : dir.chunks) {
            place.chunks.push_back(at);
            at += chunk.size;
        }
        for (const auto& entry : dir.entries) {
            // The offsets entry is always written as LONGs, so its size is four bytes per chunk: 3
            // strips take 12 bytes out of line, while a single strip fits inline.
            const std::uint64_t size =
                entry.tag == dir.offsetsTag ? 4ull * dir.chunks.size() : entry.value.size();
            if (size <= 4) {
                place.values.push_back(0);
                continue;
            }
            at = Even(at);
            place.values.push_back(at);
            at += size;
        }
        at = Even(at);
        place.directory = at;
        // A directory is the count, 12 bytes per entry and the 4-byte link, so 15 entries take 186
        // bytes.
        at += 2 + 12ull * dir.entries.size() + 4;
    }
    // Classic TIFF offsets are 32 bits, so a layout reaching past 4 GiB returns false.
    if (at > 0xFFFFFFFFull) return false;

    Output o(out, big);
    // The source header's first four bytes, byte order and 42, are kept; the first directory's
    // offset follows them.
    o.Put(head, 4);
    o.PutU32(places.empty() ? 0 : static_cast<std::uint32_t>(places.front().directory));
    for (std::size_t p = 0; p < dirs.size(); ++p) {
        const Directory& dir = dirs[p];
        const Placement& place = places[p];
        // Chunks were laid out back to back with no padding, so writing them in order lands each
        // one on its planned offset.
        for (const auto& chunk : dir.chunks) o.Copy(*dir.bytes, chunk.offset, chunk.size);
        // The new chunk offsets, encoded as LONGs in file order.
        std::vector<std::uint8_t> offsets(4 * dir.chunks.size());
        RawTiff offsetBytes(offsets.data(), big);
        for (std::size_t i = 0; i < place.chunks.size(); ++i) {
            offsetBytes.PutU32(4 * i, static_cast<std::uint32_t>(place.chunks[i]));
        }
        auto valueOf = [&](const Directory::Entry& entry) -> const std::vector<std::uint8_t>& {
            return entry.tag == dir.offsetsTag ? offsets : entry.value;
        };
        for (std::size_t e = 0; e < dir.entries.size(); ++e) {
            if (place.values[e] == 0) continue;
            o.PadTo(place.values[e]);
            const auto& value = valueOf(dir.entries[e]);
            o.Put(value.data(), value.size());
        }
        o.PadTo(place.directory);
        o.PutU16(static_cast<std::uint16_t>(dir.entries.size()));
        for (std::size_t e = 0; e < dir.entries.size(); ++e) {
            const auto& entry = dir.entries[e];
            const bool offsetsEntry = entry.tag == dir.offsetsTag;
            o.PutU16(entry.tag);
            // The type and count of the offsets entry follow the LONG rewrite, not the source
            // entry.
            o.PutU16(offsetsEntry ? std::uint16_t{TIFF_LONG} : entry.type);
            o.PutU32(offsetsEntry ? static_cast<std::uint32_t>(dir.chunks.size()) : entry.count);
            if (place.values[e] != 0) {
                o.PutU32(static_cast<std::uint32_t>(place.values[e]));
            } else {
                // A value of four bytes or less is left-justified in the field and zero-padded.
                std::uint8_t inlined[4] = {};
                const auto& value = valueOf(entry);
                if (!value.empty()) std::memcpy(inlined, value.data(), value.size());
                o.Put(inlined, 4);
            }
        }
        // Each directory links to the next page's directory; the last links to 0, which ends the
        // chain.
        o.PutU32(p + 1 < places.size() ? static_cast<std::uint32_t>(places[p + 1].directory) : 0);
    }
    // The final flush pushes out whatever is still buffered.
    o.Flush();
    return true;
}

}  // namespace quire::imaging
