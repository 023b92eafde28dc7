#pragma once
// Encodes working pictures: TIFF page data (Group 4, JPEG or uncompressed)
// and JPEG streams. JPEG quality comes from the two JPEG factors through
// JpegQualityForFactor, the luminance factor for the grey table and the
// chrominance factor for the colour table.

#include <cstdint>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PixPtr.h"
#include "scan/imaging/TiffFile.h"

namespace quire::imaging {

// A complete JPEG stream (JFIF). A 1-bit picture is widened to grey.
std::vector<std::uint8_t> EncodeJpeg(PIX* pix, int luminanceFactor, int chrominanceFactor);

// A TIFF page in one strip. Group 4 needs a 1-bit picture; JPEG widens a
// 1-bit picture to grey. A JPEG page's strip is a complete JPEG stream.
EncodedPage EncodeTiffPage(PIX* pix, ImageCompression compression, int luminanceFactor,
                           int chrominanceFactor);

// The compression a page of this depth gets when compressed: Group 4 for
// 1 bit, JPEG for grey and colour.
ImageCompression CompressionForDepth(int bitsPerPixel);

}  // namespace quire::imaging
