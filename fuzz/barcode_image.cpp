// The barcode result path on small fuzzed images: a fuzzed bitmap handed to
// both engines, or a fuzzed image file read through the file path.
//
// Input: byte 0 picks the path. Bitmaps: bytes 1-3 give width, height and
// depth; the pixels follow, repeated to fill the rows.

#include <filesystem>

#include "barcode/Barcode.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // The engines read their settings from the library folder.
    quire::fuzz::FuzzFolder();
    static Barcode barcode;
    const auto engine = static_cast<enmBarcodeEngine>(data[0] & 1);
    if (data[0] & 2) {
        const auto file = quire::fuzz::FuzzFolder() / "image";
        quire::fuzz::WriteBytes(file, data + 1, size - 1);
        barcode.GetBarcodeResultForFileName(file.string(), engine);
        return 0;
    }
    static constexpr int kDepths[] = {1, 8, 24, 32};
    DibRecord record;
    record.width = 1 + data[1];
    record.height = 1 + data[2];
    record.bitsPerPixel = kDepths[data[3] % 4];
    record.bytesPerLine = (record.width * record.bitsPerPixel + 7) / 8;
    record.pixels.resize(static_cast<std::size_t>(record.bytesPerLine) * record.height);
    const std::uint8_t* pixels = data + 4;
    const std::size_t available = size - 4;
    for (std::size_t i = 0; i < record.pixels.size(); ++i) {
        record.pixels[i] = available ? pixels[i % available] : 0;
    }
    const DibHandle handle = DibCreate(std::move(record));
    barcode.GetBarcodeResultForhDIB(handle, engine);
    DibFree(handle);
    return 0;
}
