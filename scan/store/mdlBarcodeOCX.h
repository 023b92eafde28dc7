#pragma once
// The scan library's side of barcode reading: one kept barcode service object,
// created on first use and dropped after a failure or by ReleaseBarcodeObject.
// Worker threads (WorkerThreadScope) each read with an object of their own
// that ends with the thread.

#include <functional>
#include <memory>
#include <string>

#include "barcode/DibHandle.h"

class Barcode;

namespace mdlBarcodeOCX {

// Reads the first barcode on the bitmap behind `lhDIB`: engine 0 when
// `bUseSecondEngine` is false, engine 1 otherwise. Empty text when there is
// none or on failure.
std::string GetBarcodeResultForhDIB(DibHandle lhDIB, bool bUseSecondEngine = false);

// Releases the kept service object.
void ReleaseBarcodeObject();

// How the kept service object is made; an empty function restores the
// plain `Barcode`. Tests use it to watch objects being made and dropped.
void SetBarcodeFactory(std::function<std::unique_ptr<Barcode>()> factory);

}  // namespace mdlBarcodeOCX
