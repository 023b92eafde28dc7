#pragma once
// The scan library's side of barcode reading: one kept barcode service object,
// created on first use and dropped after a failure or by ReleaseBarcodeObject.

#include <string>

#include "barcode/DibHandle.h"

namespace mdlBarcodeOCX {

// Reads the first barcode on the bitmap behind `lhDIB`: engine 0 when
// `bUseSecondEngine` is false, engine 1 otherwise. Empty text when there is
// none or on failure.
std::string GetBarcodeResultForhDIB(DibHandle lhDIB, bool bUseSecondEngine = false);

// Releases the kept service object.
void ReleaseBarcodeObject();

}  // namespace mdlBarcodeOCX
