#pragma once
// The barcode service: reads the text of the first barcode on a page image
// with one of two engines, configured from BarcodeConfig.xml.

#include <memory>
#include <string>

#include "barcode/DibHandle.h"

class frmPegasusBarcode;
class frmEymBarcode;

// Which engine reads. Ssxbc40 (0) is ZXing-C++. Every other value, the
// named EymBarcodeReader24 (1) included, is ZBar: the service has two
// engines and the second answers to its own name as well as to any other
// number.
enum class enmBarcodeEngine : int {
    Ssxbc40 = 0,
    EymBarcodeReader24 = 1,
};

class Barcode {
  public:
    // Starts the library for the calling thread (loads the settings) the
    // first time. The engines themselves are made on first use and
    // unloaded with the object.
    Barcode();
    virtual ~Barcode();
    Barcode(const Barcode&) = delete;
    Barcode& operator=(const Barcode&) = delete;

    // The first barcode on the first page of an image file; empty text when
    // there is none. Failures log "Barcode.GetBarcodeResultForFileName --"
    // and give empty text.
    std::string GetBarcodeResultForFileName(const std::string& sFileName,
                                            enmBarcodeEngine eBarcodeEngine);

    // The first barcode on the bitmap behind the handle (which stays the
    // caller's); empty text when there is none. Failures log
    // "Barcode.GetBarcodeResultForhDIB --" and give empty text.
    virtual std::string GetBarcodeResultForhDIB(DibHandle lhDIB, enmBarcodeEngine eBarcodeEngine);

    // Hands the image to the chosen engine with the thread's settings.
    // Failures log "Barcode.GetBarcodeResult --" and give empty text.
    std::string GetBarcodeResult(DibHandle image, enmBarcodeEngine eBarcodeEngine);

  private:
    std::unique_ptr<frmPegasusBarcode> pegasus_;
    std::unique_ptr<frmEymBarcode> eym_;
};
