#pragma once
// Bitmap handles: the currency between the imaging code and the barcode
// library. A handle names a plain bitmap record owned by whoever created it;
// 0 is the empty handle. The record needs nothing from the imaging code, so
// the barcode library stays at the bottom of the dependency chain.

#include <cstdint>
#include <vector>

struct DibRecord {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 1, 8, 24 or 32
    int bytesPerLine = 0;  // rows are top-down, each bytesPerLine long
    int xResolution = 0;   // dots per inch, 0 when unknown
    int yResolution = 0;
    // 1 bit: most significant bit first, 1 = black (ink).
    // 8 bit: grey, 0 = black. 24 bit: R, G, B. 32 bit: R, G, B, unused.
    std::vector<std::uint8_t> pixels;
};

using DibHandle = std::intptr_t;

// Takes ownership of the record and returns its handle.
DibHandle DibCreate(DibRecord record);
// The record behind a handle, or nullptr for 0.
const DibRecord* DibGet(DibHandle handle);
// Releases a handle made by DibCreate; 0 is ignored.
void DibFree(DibHandle handle);
