#include "scan/store/mdlBarcodeOCX.h"

// Placeholder until the barcode service is linked in: reads no barcode.
namespace mdlBarcodeOCX {

std::string GetBarcodeResultForhDIB(DibHandle, bool) { return {}; }

void ReleaseBarcodeObject() {}

}  // namespace mdlBarcodeOCX
