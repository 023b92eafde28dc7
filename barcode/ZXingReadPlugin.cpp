// libquirezxing.so: engine 0's reads through ZXing-C++.

#include "barcode/ZXingReadPlugin.h"

#include <ZXing/ReadBarcode.h>

namespace {

// Pages come in any orientation and the barcode may sit anywhere, so every
// row band and all four turns are searched.
ZXing::DecodeHints Hints(ZXing::BarcodeFormats formats, ZXing::Binarizer binarizer) {
    return ZXing::DecodeHints()
        .setFormats(formats)
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(false)
        .setBinarizer(binarizer)
        .setMaxNumberOfSymbols(1);
}

ZXing::BarcodeFormats FormatsOf(int bits) {
    ZXing::BarcodeFormats formats;
    for (int bit = 0; bit < 31; ++bit) {
        if (bits & (1 << bit)) formats |= static_cast<ZXing::BarcodeFormat>(1 << bit);
    }
    return formats;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool quire_zxing_read_v1(
    const quire::ZXingPicture& picture, int formats, int binarizer, std::string& text) {
    const ZXing::ImageView view(picture.pixels, picture.width, picture.height,
                                ZXing::ImageFormat::Lum, picture.rowStride);
    const ZXing::Results results = ZXing::ReadBarcodes(
        view, Hints(FormatsOf(formats), static_cast<ZXing::Binarizer>(binarizer)));
    if (results.empty()) return false;
    text = results.front().text();
    return true;
}
