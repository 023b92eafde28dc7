#pragma once
// The barcode type numbers of BarcodeConfig.xml and the symbologies each one
// reads. Both engines take their formats from this one table, so a number
// means the same on either engine; an engine reads nothing for a type it has
// no decoder for.

#include <cstdint>
#include <string>
#include <vector>

enum class Symbology : std::uint32_t {
    Code128 = 1u << 0,
    Code39 = 1u << 1,
    Code93 = 1u << 2,
    EAN13 = 1u << 3,
    EAN8 = 1u << 4,
    UPCA = 1u << 5,
    UPCE = 1u << 6,
    ITF = 1u << 7,
    Codabar = 1u << 8,
    QRCode = 1u << 9,
    DataMatrix = 1u << 10,
    PDF417 = 1u << 11,
};

// A set of Symbology bits. The empty set stands for every format the engine
// can read.
using Symbologies = std::uint32_t;
inline constexpr Symbologies kEverySymbology = 0;

inline constexpr bool Has(Symbologies set, Symbology s) {
    return (set & static_cast<std::uint32_t>(s)) != 0;
}

struct BarcodeTypeEntry {
    int number;
    const char* name;
    Symbologies reads;
};

// 0 reads every format; 1 to 12 one symbology each.
const std::vector<BarcodeTypeEntry>& BarcodeTypeTable();

// The symbologies a type number reads. A number the table does not know
// reads every format, so that a mistyped setting never hides a barcode.
Symbologies SymbologiesForType(int barcodeType);
