#pragma once
// Pages as one byte per pixel for the engines, top row first, no padding.

#include <cstdint>
#include <vector>

#include "barcode/DibHandle.h"

struct LevelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 0 = black
};

// Throws std::invalid_argument with a readable reason when the record's
// sizes and depth do not describe its pixel buffer.
void CheckDibRecord(const DibRecord& record);

// The page's grey levels: colour by luminance, 1 bit as 0 and 255.
LevelImage GreyLevels(const DibRecord& record);

// The page reduced to black and white (0 and 255). A bitonal page is only
// unpacked. A grey or colour page is thresholded against the brightness
// around each pixel rather than at one fixed level, so that thin, light or
// blurred bars stay black and a grey or unevenly lit background stays white.
LevelImage BlackAndWhite(const DibRecord& record);
