/*
 * RawTiff reads and writes 16- and 32-bit numbers in a byte buffer it does not own, in the big- or
 * little-endian order fixed when it is made. It checks no bounds: callers keep every offset plus
 * width inside the buffer. TypeSize gives the bytes per value of a TIFF field type, and
 * ReadExactly fills a buffer from a file offset or throws.
 */
#pragma once
// Plain reads and writes of a classic TIFF's structure, in its byte order,
// and of the bytes of a TIFF file.

#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "scan/imaging/TiffFile.h"

namespace quire::imaging {

class RawTiff {
  public:
    RawTiff(std::uint8_t* data, bool bigEndian) : data_(data), big_(bigEndian) {}
    std::uint16_t U16(std::uint64_t at) const {
        // Example: bytes 12 34 read as 0x1234 big-endian and as 0x3412 little-endian.
        return big_ ? static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1])
                    : static_cast<std::uint16_t>(data_[at + 1] << 8 | data_[at]);
    }
    std::uint32_t U32(std::uint64_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(data_[at + static_cast<unsigned>(i)])
                 << (big_ ? 8 * (3 - i) : 8 * i);
        }
        return v;
    }
    void PutU16(std::uint64_t at, std::uint16_t v) {
        data_[at + (big_ ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
        data_[at + (big_ ? 1 : 0)] = static_cast<std::uint8_t>(v);
    }
    void PutU32(std::uint64_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data_[at + static_cast<unsigned>(i)] =
                static_cast<std::uint8_t>(v >> (big_ ? 8 * (3 - i) : 8 * i));
        }
    }

  private:
    std::uint8_t* data_;
    bool big_;
};

// Types not listed, such as bytes, ASCII and undefined, count one byte per value; the default also
// gives one byte to unknown types.
inline std::uint32_t TypeSize(std::uint16_t type) {
    switch (type) {
        case TIFF_SHORT:
        case TIFF_SSHORT:
            return 2;
        case TIFF_LONG:
        case TIFF_SLONG:
        case TIFF_FLOAT:
        case TIFF_IFD:
            return 4;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
        case TIFF_DOUBLE:
            return 8;
        default:
            return 1;
    }
}

// Reads exactly `size` bytes at `at` of the open file `file`; throws a
// TiffError naming the file when they are not there.
inline void ReadExactly(int fd, void* data, std::size_t size, std::uint64_t at,
                        const std::filesystem::path& file) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // pread may return fewer bytes than asked, so the loop advances the buffer and the offset
        // until all have arrived. An interrupted call is retried, and 0 means the file ended
        // first.
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            throw TiffError("cannot read " + file.string() + ": " +
                            (n < 0 ? std::strerror(errno) : "the file ends early"));
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
}

}  // namespace quire::imaging
