#pragma once
// Settings of engine 0, read from the PegasusBarcodeEngine element of
// BarcodeConfig.xml. Only BarcodeType reaches the engine; the orientation and
// the maximum count are kept as read (the engine searches every orientation
// and only the first barcode counts).

#include <cstdint>
#include <string>

class PegasusEngineConfig {
  public:
    std::int16_t BarcodeOrientation = 0;
    std::int32_t MaxNumberBarcode = 5;
    std::string BarcodeType = "0";  // a type number of BarcodeTypes.h, as text
};
