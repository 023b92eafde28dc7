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

// Below this spread of grey levels a small square of a page counts as plain
// paper when a page is reduced to black and white.
inline constexpr int kPlainContrast = 24;

// The page reduced to black and white (0 and 255). A bitonal page is only
// unpacked. A grey or colour page is thresholded against the brightness
// around each pixel rather than at one fixed level, so that thin, light or
// blurred bars stay black and a grey or unevenly lit background stays white.
// Squares whose grey levels spread no more than `plainContrast` are plain;
// a lower figure keeps fainter print, and more of the paper's grain.
LevelImage BlackAndWhite(const DibRecord& record, int plainContrast = kPlainContrast);

// Each pixel the mean of a 2 x 2 square of the page.
LevelImage HalfSize(const LevelImage& page);

// The page twice as wide and high, between pixels by linear interpolation.
LevelImage DoubleSize(const LevelImage& page);

// The whole page turned by 45 degrees clockwise onto a white square large
// enough to hold every corner, by linear interpolation.
LevelImage Turned45(const LevelImage& page);
