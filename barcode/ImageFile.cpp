/*
 * Reads an image file with leptonica and copies its picture into a DibRecord. The PIX is first
 * brought to depth 1, 8 or 32. Each row is then repacked from leptonica's 32-bit words into
 * tightly packed bytes. PixPtr releases every intermediate PIX on each path, exceptions included.
 */
#include "barcode/ImageFile.h"

#include <leptonica/allheaders.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

struct PixDeleter {
    // pixDestroy takes the pointer's address and drops one reference.
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Leptonica gives back an owned copy or a clone; both are released the same
// way.
PixPtr Normalised(const PIX* source) {
    PIX* pix = const_cast<PIX*>(source);
    // Colormapped images are converted first, whatever their depth.
    if (pixGetColormap(pix)) return PixPtr(pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC));
    switch (pixGetDepth(pix)) {
        case 1:
        case 8:
        case 32:
            return PixPtr(pixClone(pix));
        default:
            // Other depths, such as 2, 4 or 16 bits, become 8-bit grey.
            return PixPtr(pixConvertTo8(pix, 0));
    }
}

}  // namespace

DibRecord DibFromPix(const Pix* source) {
    if (!source) throw std::invalid_argument("no image");
    PixPtr pix = Normalised(source);
    // Whatever conversion still left at an unusable depth gets one more try at 32 bits.
    if (pix && pixGetDepth(pix.get()) != 1 && pixGetDepth(pix.get()) != 8 &&
        pixGetDepth(pix.get()) != 32) {
        pix = PixPtr(pixConvertTo32(pix.get()));
    }
    // A null from any conversion step ends here.
    if (!pix) throw std::runtime_error("the image has a depth that cannot be read");

    DibRecord r;
    r.width = pixGetWidth(pix.get());
    r.height = pixGetHeight(pix.get());
    const int depth = pixGetDepth(pix.get());
    // The fourth byte of each 32-bit pixel is dropped.
    r.bitsPerPixel = depth == 32 ? 24 : depth;
    // Width 10 gives 2 bytes at 1 bit and 30 bytes at 24 bits, with no further padding.
    r.bytesPerLine = (r.width * r.bitsPerPixel + 7) / 8;
    r.xResolution = pixGetXRes(pix.get());
    r.yResolution = pixGetYRes(pix.get());
    r.pixels.resize(size_t(r.bytesPerLine) * r.height);
    const l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < r.height; ++y) {
        // Leptonica rows lie wpl 32-bit words apart.
        l_uint32* line = const_cast<l_uint32*>(data) + size_t(y) * wpl;
        std::uint8_t* out = r.pixels.data() + size_t(y) * r.bytesPerLine;
        if (depth == 32) {
            for (int x = 0; x < r.width; ++x) {
                l_int32 red, green, blue;
                // Channels are read from the packed word, not from byte positions.
                extractRGBValues(line[x], &red, &green, &blue);
                out[3 * x] = static_cast<std::uint8_t>(red);
                out[3 * x + 1] = static_cast<std::uint8_t>(green);
                out[3 * x + 2] = static_cast<std::uint8_t>(blue);
            }
        } else if (depth == 8) {
            // GET_DATA_BYTE addresses bytes in leptonica's word order.
            for (int x = 0; x < r.width; ++x) out[x] = GET_DATA_BYTE(line, x);
        } else {
            // Leptonica's 1-bit pixels are 1 for black, most significant
            // bit first, like the record's; only the word order differs.
            for (int i = 0; i < r.bytesPerLine; ++i) out[i] = GET_DATA_BYTE(line, i);
            // Clears padding bits past the width. For width 10, 0xFF00 >> 2 truncated to a byte is
            // 0xC0, which keeps the first two bits.
            if (r.width % 8) out[r.bytesPerLine - 1] &= std::uint8_t(0xFF00 >> (r.width % 8));
        }
    }
    return r;
}

DibRecord ReadImageFile(const std::string& path) {
    std::error_code ec;
    // With an error code, a filesystem error reads as a missing file instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw std::runtime_error("file not found: " + path);
    }
    PixPtr pix(pixRead(path.c_str()));
    if (!pix) throw std::runtime_error("unreadable image file: " + path);
    return DibFromPix(pix.get());
}
