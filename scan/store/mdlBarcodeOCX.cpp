#include "scan/store/mdlBarcodeOCX.h"

#include <mutex>

#include "barcode/Barcode.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace mdlBarcodeOCX {
namespace {

// Pages may be analysed on worker threads; the one kept object reads one
// page at a time.
std::mutex gMutex;
std::unique_ptr<Barcode> gBarcode;
std::function<std::unique_ptr<Barcode>()> gFactory;

}  // namespace

std::string GetBarcodeResultForhDIB(DibHandle lhDIB, bool bUseSecondEngine) {
    quire::BusyPointer busy;
    std::lock_guard lock(gMutex);
    return quire::Guarded("mdlBarcodeOCX-GetBarcodeResultForhDIB-", std::string(), [&] {
        try {
            if (!gBarcode) gBarcode = gFactory ? gFactory() : std::make_unique<Barcode>();
            return gBarcode->GetBarcodeResultForhDIB(
                lhDIB, bUseSecondEngine ? enmBarcodeEngine::EymBarcodeReader24
                                        : enmBarcodeEngine::Ssxbc40);
        } catch (...) {
            // A service object that failed is not trusted again.
            gBarcode.reset();
            throw;
        }
    });
}

void ReleaseBarcodeObject() {
    std::lock_guard lock(gMutex);
    gBarcode.reset();
}

void SetBarcodeFactory(std::function<std::unique_ptr<Barcode>()> factory) {
    std::lock_guard lock(gMutex);
    gFactory = std::move(factory);
    gBarcode.reset();
}

}  // namespace mdlBarcodeOCX
