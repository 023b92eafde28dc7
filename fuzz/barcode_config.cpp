// The barcode engine settings loader on a fuzzed BarcodeConfig.xml.

#include "barcode/BarcodeConfig.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quire::fuzz::WriteBytes(quire::fuzz::FuzzFolder() / kBarcodeConfigFile, data, size);
    LoadBarcodeConfig();
    return 0;
}
