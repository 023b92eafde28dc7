#pragma once
// Owning handle of a leptonica picture, and the pictures the imaging code
// works with: 1-bit (1 = ink), 8-bit grey without colour map, or 32-bit RGB.

#include <leptonica/allheaders.h>

#include <memory>
#include <stdexcept>

namespace quire::imaging {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Takes a leptonica result; a null one means the operation failed.
inline PixPtr TakePix(PIX* pix, const char* what) {
    if (!pix) throw std::runtime_error(what);
    return PixPtr(pix);
}

// Brings any picture leptonica reads to one of the three working kinds.
PixPtr NormalizePix(PixPtr pix);

}  // namespace quire::imaging
