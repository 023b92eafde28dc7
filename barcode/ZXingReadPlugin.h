#pragma once
// ZXing-C++ is a large C++ library whose loading and relocation every run
// of a program paid, though most commands read no barcode. Engine 0 calls
// it through one entry point of a library of its own, libquirezxing.so,
// opened the first time a page is read (PluginLibrary.h).

#include <cstdint>
#include <string>

namespace quire {

// A grey picture, one byte a pixel, rows `rowStride` bytes apart.
struct ZXingPicture {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int rowStride = 0;
};

inline constexpr const char* kZXingLibrary = "libquirezxing.so";
// bool (const ZXingPicture&, int formats, int binarizer, std::string& text):
// reads at most one symbol of the ZXing::BarcodeFormats bits `formats`
// through the ZXing::Binarizer `binarizer`, searching hard in every turn.
// True with the symbol's text when it found one. Throws what ZXing throws.
inline constexpr const char* kZXingRead = "quire_zxing_read_v1";
using ZXingReadFunction = bool(const ZXingPicture& picture, int formats, int binarizer,
                               std::string& text);

}  // namespace quire
