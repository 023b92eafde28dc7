#pragma once
// Reading an image file into a bitmap record, through leptonica (TIFF, PNG,
// JPEG, BMP, GIF, PNM).

#include <string>

#include "barcode/DibHandle.h"

struct Pix;

// The first page of the file. Throws std::runtime_error naming the file when
// it is missing or unreadable.
DibRecord ReadImageFile(const std::string& path);

// A bitmap record holding the same picture: 1 bit stays 1 bit, grey and
// palette images become 8-bit grey (palette colours by luminance when they
// are not grey), everything else 24-bit colour.
DibRecord DibFromPix(const Pix* pix);
