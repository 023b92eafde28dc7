#pragma once
// The second engine: ZBar behind the reading routine the Barcode service
// calls. ZBar scans the grey page itself, across rows and columns.

#include <memory>
#include <string>

#include "barcode/DibHandle.h"

class frmEymBarcode {
  public:
    frmEymBarcode();
    ~frmEymBarcode();
    frmEymBarcode(const frmEymBarcode&) = delete;
    frmEymBarcode& operator=(const frmEymBarcode&) = delete;

    // A type number of BarcodeTypes.h; 0 reads every format ZBar knows.
    // ZBar has no Data Matrix reader and does not decode PDF417: those types
    // read nothing here.
    void SetBarcodeType(int barcodeType);

    // The text of the first barcode ZBar reports, exactly as it gives it;
    // empty when there is none. Never throws: a zero handle, a bad bitmap
    // or an engine failure logs
    // "frmEymBarcode.GetBarcodeByEymBarcode --<description>" and gives
    // empty text.
    std::string GetBarcodeValue(DibHandle picture);

  private:
    struct Scanner;
    std::unique_ptr<Scanner> scanner_;
};
