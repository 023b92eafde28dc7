#pragma once
// Plain reads and writes of a classic TIFF's structure, in its byte order.

#include <tiffio.h>

#include <cstdint>

namespace quire::imaging {

class RawTiff {
  public:
    RawTiff(std::uint8_t* data, bool bigEndian) : data_(data), big_(bigEndian) {}
    std::uint16_t U16(std::uint64_t at) const {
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

}  // namespace quire::imaging
