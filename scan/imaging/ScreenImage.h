#pragma once
// Pages as the screen needs them: one page of a document decoded into a
// working picture, and that picture scaled for display. A bitonal page
// shown smaller than its size is area-averaged into grey, so thin strokes
// stay visible as grey instead of dropping out; grey and colour pages are
// reduced by area mapping. Nothing here knows about windows.

#include <cstdint>
#include <string>

#include "scan/imaging/PixPtr.h"

namespace quire::imaging {

// Page `page` (from 1) of a TIFF, or the picture of a single-image file
// (JPEG, PNG, BMP, GIF) when `page` is 1, as a 1-, 8- or 32-bit picture.
// Throws ImagingError for a missing file, a page out of range or content
// that cannot be read.
PixPtr DecodePageForScreen(const std::string& path, int page);

// The bytes DecodePageForScreen would make of the page (a bitonal pixel is
// an eighth of a byte, any other four bytes), read from the file's header
// alone; 0 when the header cannot be read (decoding then reports why).
std::uint64_t DecodedBytesOfPage(const std::string& path, int page);

// The picture at `factor` times its size (0 < factor < 1), at least one
// pixel each way. Bitonal pictures become 8-bit grey (white 255). Throws
// ImagingError with kImagBadArgument for a factor outside (0, 1).
PixPtr ReduceForScreen(PIX* pix, double factor);

}  // namespace quire::imaging
