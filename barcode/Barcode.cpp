#include "barcode/Barcode.h"

#include <stdexcept>

#include "barcode/BarcodeConfig.h"
#include "barcode/BarcodeGuard.h"
#include "barcode/ImageFile.h"
#include "barcode/frmEymBarcode.h"
#include "barcode/frmPegasusBarcode.h"

namespace {

// Frees a handle this service made for itself.
class OwnedDib {
  public:
    explicit OwnedDib(DibRecord record) : handle_(DibCreate(std::move(record))) {}
    ~OwnedDib() { DibFree(handle_); }
    OwnedDib(const OwnedDib&) = delete;
    OwnedDib& operator=(const OwnedDib&) = delete;
    DibHandle get() const { return handle_; }

  private:
    DibHandle handle_;
};

int TypeNumber(const std::string& text) {
    std::size_t used = 0;
    const int number = std::stoi(text, &used);
    if (used != text.size()) throw std::invalid_argument("bad barcode type \"" + text + "\"");
    return number;
}

}  // namespace

Barcode::Barcode() { StartBarcodeLibrary(); }

Barcode::~Barcode() = default;

std::string Barcode::GetBarcodeResultForFileName(const std::string& sFileName,
                                                 enmBarcodeEngine eBarcodeEngine) {
    return quire::BarcodeGuarded("Barcode.GetBarcodeResultForFileName", std::string(), [&] {
        StartBarcodeLibrary();
        const OwnedDib page(ReadImageFile(sFileName));
        return GetBarcodeResult(page.get(), eBarcodeEngine);
    });
}

std::string Barcode::GetBarcodeResultForhDIB(DibHandle lhDIB, enmBarcodeEngine eBarcodeEngine) {
    return quire::BarcodeGuarded("Barcode.GetBarcodeResultForhDIB", std::string(), [&] {
        StartBarcodeLibrary();
        return GetBarcodeResult(lhDIB, eBarcodeEngine);
    });
}

std::string Barcode::GetBarcodeResult(DibHandle image, enmBarcodeEngine eBarcodeEngine) {
    return quire::BarcodeGuarded("Barcode.GetBarcodeResult", std::string(), [&] {
        StartBarcodeLibrary();
        if (eBarcodeEngine == enmBarcodeEngine::Ssxbc40) {
            if (!pegasus_) pegasus_ = std::make_unique<frmPegasusBarcode>();
            pegasus_->SetBarcodeType(TypeNumber(ThePegasusEngineConfig().BarcodeType));
            return pegasus_->GetBarcodeValue(image);
        }
        // ZBar takes only the barcode type. The confidence threshold, search
        // granularity, contrast sensitivity and maximum count of the
        // settings have no ZBar counterpart: it scans every row and column
        // at its own thresholds, and only the first barcode counts anyway.
        if (!eym_) eym_ = std::make_unique<frmEymBarcode>();
        eym_->SetBarcodeType(TypeNumber(TheEymEngineConfig().BarcodeType));
        return eym_->GetBarcodeValue(image);
    });
}
