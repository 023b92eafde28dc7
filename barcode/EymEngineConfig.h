#pragma once
// Settings of the second engine, read from the EymBarcodeEngine element of
// BarcodeConfig.xml.

#include <cstdint>
#include <string>

class EymEngineConfig {
  public:
    std::int32_t SearchGranularity = 15;
    float ContrastSensitivity = 0.07f;
    std::int32_t MaxNumberBarcode = 5;
    std::string ConfidenceThreshold = "0.72";  // a number, as text
    std::string BarcodeType = "0";             // a type number of BarcodeTypes.h, as text
};
