#pragma once
// Page orientation goes through Tesseract's orientation detection, a large
// library slow to load that most runs never need: it lives in a library of
// its own, libquireorient.so, opened the first time a page's orientation is
// asked for (barcode/PluginLibrary.h).

#include <cstdint>
#include <string>

namespace quire {

// A grey page, one byte a pixel (0 black), rows `rowStride` bytes apart, at
// `dpi` dots per inch.
struct OrientPicture {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int rowStride = 0;
    int dpi = 0;
};

struct OrientAnswer {
    // Clockwise degrees (0, 90, 180 or 270) that make the page upright.
    int turn = 0;
    // Tesseract's orientation confidence; 0 where it found too little text.
    float confidence = 0;
    std::string script;
};

inline constexpr const char* kOrientLibrary = "libquireorient.so";
// bool (const OrientPicture&, const char* tessdata, OrientAnswer&, std::string& error):
// detects the orientation with the `osd` data of the folder `tessdata`.
// A page without text answers turn 0, confidence 0. False, with the reason
// in `error`, when the detector cannot start.
inline constexpr const char* kOrientDetect = "quire_orient_detect_v1";
using OrientDetectFunction = bool(const OrientPicture& picture, const char* tessdata,
                                  OrientAnswer& answer, std::string& error);

}  // namespace quire
