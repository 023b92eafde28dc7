/*
 * Holds the fixed table from type numbers to symbology bit sets and looks up a configured number
 * in it by linear search.
 */
#include "barcode/BarcodeTypes.h"

#include <algorithm>

namespace {

// Each Symbology is a single bit, so this gives a set with one member.
constexpr Symbologies Bit(Symbology s) { return static_cast<Symbologies>(s); }

}  // namespace

const std::vector<BarcodeTypeEntry>& BarcodeTypeTable() {
    // Built once on the first call; C++ makes this initialisation thread-safe.
    static const std::vector<BarcodeTypeEntry> table = {
        {0, "every format", kEverySymbology},
        {1, "Code 128", Bit(Symbology::Code128)},
        {2, "Code 39", Bit(Symbology::Code39)},
        {3, "Code 93", Bit(Symbology::Code93)},
        {4, "EAN-13", Bit(Symbology::EAN13)},
        {5, "EAN-8", Bit(Symbology::EAN8)},
        {6, "UPC-A", Bit(Symbology::UPCA)},
        {7, "UPC-E", Bit(Symbology::UPCE)},
        {8, "ITF (Interleaved 2 of 5)", Bit(Symbology::ITF)},
        {9, "Codabar", Bit(Symbology::Codabar)},
        {10, "QR Code", Bit(Symbology::QRCode)},
        {11, "Data Matrix", Bit(Symbology::DataMatrix)},
        {12, "PDF417", Bit(Symbology::PDF417)},
    };
    return table;
}

Symbologies SymbologiesForType(int barcodeType) {
    const auto& table = BarcodeTypeTable();
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const BarcodeTypeEntry& e) { return e.number == barcodeType; });
    // A number the table lacks, such as 13 or -1, reads like 0.
    return it == table.end() ? kEverySymbology : it->reads;
}
