#include "scan/store/mdlBarcodeOCX.h"

#include <mutex>

#include "barcode/Barcode.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace mdlBarcodeOCX {
namespace {

// The kept object reads one page at a time. Worker threads of page analysis
// each keep an object of their own instead (the barcode library's settings
// are per thread anyway), so their pages are read side by side; such an
// object goes with its thread.
std::mutex gMutex;
std::unique_ptr<Barcode> gBarcode;
std::function<std::unique_ptr<Barcode>()> gFactory;
thread_local std::unique_ptr<Barcode> tWorkerBarcode;

std::unique_ptr<Barcode> MakeBarcode() {
    return gFactory ? gFactory() : std::make_unique<Barcode>();
}

// Reads with `kept`, making it first when needed (under `makeLock` when
// given: the factory is shared).
std::string Read(std::unique_ptr<Barcode>& kept, std::mutex* makeLock, DibHandle lhDIB,
                 bool bUseSecondEngine) {
    return quire::Guarded("mdlBarcodeOCX-GetBarcodeResultForhDIB-", std::string(), [&] {
        try {
            if (!kept) {
                std::unique_lock<std::mutex> lock;
                if (makeLock) lock = std::unique_lock(*makeLock);
                kept = MakeBarcode();
            }
            return kept->GetBarcodeResultForhDIB(lhDIB, bUseSecondEngine
                                                            ? enmBarcodeEngine::EymBarcodeReader24
                                                            : enmBarcodeEngine::Ssxbc40);
        } catch (...) {
            // A service object that failed is not trusted again.
            kept.reset();
            throw;
        }
    });
}

}  // namespace

std::string GetBarcodeResultForhDIB(DibHandle lhDIB, bool bUseSecondEngine) {
    quire::BusyPointer busy;
    if (quire::InWorkerThread()) return Read(tWorkerBarcode, &gMutex, lhDIB, bUseSecondEngine);
    std::lock_guard lock(gMutex);
    return Read(gBarcode, nullptr, lhDIB, bUseSecondEngine);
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
