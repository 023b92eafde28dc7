/*
 * Reads barcodes with ZBar through one image scanner that lives as long as the object. The
 * constructor enables the symbologies of type 0, and SetBarcodeType changes them for every later
 * read. GetBarcodeValue scans the page's grey levels and returns the first symbol's text, or an
 * empty string.
 */
#include "barcode/frmEymBarcode.h"

#include <zbar.h>

#include <stdexcept>
#include <utility>

#include "barcode/BarcodeGuard.h"
#include "barcode/BarcodeTypes.h"
#include "barcode/PageLevels.h"

namespace {

struct CheckFailed : std::runtime_error {
    CheckFailed() : std::runtime_error("") {}
};

struct ImageDeleter {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

}  // namespace

struct frmEymBarcode::Scanner {
    struct Deleter {
        void operator()(zbar::zbar_image_scanner_t* s) const {
            zbar::zbar_image_scanner_destroy(s);
        }
    };
    std::unique_ptr<zbar::zbar_image_scanner_t, Deleter> handle{zbar::zbar_image_scanner_create()};
};

frmEymBarcode::frmEymBarcode() : scanner_(std::make_unique<Scanner>()) {
    // The on-demand ZBar wrapper returns nullptr when libzbar cannot be loaded, so a missing
    // library fails here rather than at the first read.
    if (!scanner_->handle) throw std::runtime_error("ZBar cannot create a scanner");
    SetBarcodeType(0);
}

frmEymBarcode::~frmEymBarcode() = default;

void frmEymBarcode::SetBarcodeType(int barcodeType) {
    using namespace zbar;
    static const std::pair<Symbology, zbar_symbol_type_t> kSymbols[] = {
        {Symbology::Code128, ZBAR_CODE128}, {Symbology::Code39, ZBAR_CODE39},
        {Symbology::Code93, ZBAR_CODE93},   {Symbology::EAN13, ZBAR_EAN13},
        {Symbology::EAN8, ZBAR_EAN8},       {Symbology::UPCA, ZBAR_UPCA},
        {Symbology::UPCE, ZBAR_UPCE},       {Symbology::ITF, ZBAR_I25},
        {Symbology::Codabar, ZBAR_CODABAR}, {Symbology::QRCode, ZBAR_QRCODE},
        {Symbology::PDF417, ZBAR_PDF417},
    };
    zbar_image_scanner_t* s = scanner_->handle.get();
    const Symbologies wanted = SymbologiesForType(barcodeType);
    // ZBar applies a ZBAR_NONE setting to every symbology. This line turns all of them on when
    // every one is wanted and all of them off otherwise, and the loop then enables the wanted ones
    // listed in kSymbols.
    zbar_image_scanner_set_config(s, ZBAR_NONE, ZBAR_CFG_ENABLE, wanted == kEverySymbology);
    for (const auto& [symbology, symbol] : kSymbols) {
        if (Has(wanted, symbology)) zbar_image_scanner_set_config(s, symbol, ZBAR_CFG_ENABLE, 1);
    }
}

std::string frmEymBarcode::GetBarcodeValue(DibHandle picture) {
    return quire::BarcodeGuarded("frmEymBarcode.GetBarcodeByEymBarcode", std::string(), [&] {
        const DibRecord* record = DibGet(picture);
        if (!record) throw CheckFailed();
        const LevelImage page = GreyLevels(*record);

        // Declared after page, so it is destroyed first. set_data gets no cleanup handler, so ZBar
        // reads page.pixels in place for as long as the image exists.
        std::unique_ptr<zbar::zbar_image_t, ImageDeleter> image(zbar::zbar_image_create());
        if (!image) throw std::runtime_error("ZBar cannot create an image");
        zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
        zbar::zbar_image_set_size(image.get(), page.width, page.height);
        zbar::zbar_image_set_data(image.get(), page.pixels.data(), page.pixels.size(), nullptr);
        if (zbar::zbar_scan_image(scanner_->handle.get(), image.get()) < 0) {
            throw std::runtime_error("ZBar could not scan the image");
        }
        const zbar::zbar_symbol_t* first = zbar::zbar_image_first_symbol(image.get());
        if (!first) return std::string();
        const char* data = zbar::zbar_symbol_get_data(first);
        // Copied with its length, so zero bytes inside the data are kept. The copy is made before
        // the image that owns the symbol is destroyed.
        return std::string(data, zbar::zbar_symbol_get_data_length(first));
    });
}
