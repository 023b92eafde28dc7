#pragma once
// Engine 0: ZXing-C++ behind the reading routine the Barcode service calls.
// The page is reduced to black and white before the engine sees it.

#include <string>

#include "barcode/DibHandle.h"
#include "barcode/ZXingReadPlugin.h"

class frmPegasusBarcode {
  public:
    // A type number of BarcodeTypes.h; 0 reads every format.
    void SetBarcodeType(int barcodeType) { barcodeType_ = barcodeType; }

    // The text of the first barcode the engine finds on the bitmap, without
    // surrounding blanks and without any "+"; empty when there is none.
    // Never throws: a zero handle, a bad bitmap or an engine failure logs
    // "frmPegasusBarcode.GetBarcodeValue --<description>" and gives empty
    // text.
    std::string GetBarcodeValue(DibHandle handle);

    // The engine's read, its library opened on first use. Throws
    // std::runtime_error naming the library when it cannot be loaded: a
    // command that reads barcodes asks first, to say so rather than find
    // no barcode.
    static quire::ZXingReadFunction& Engine();

  private:
    int barcodeType_ = 0;
};
