// quire barcode IMAGE [--engine N] [--page N]: the first barcode on a page.

#include <charconv>
#include <memory>
#include <ostream>
#include <string>

#include "barcode/Barcode.h"
#include "barcode/frmPegasusBarcode.h"
#include "cli/Command.h"
#include "scan/imaging/ImageInstance.h"

namespace quire::cli {
namespace {

// Parses the whole text as a base-10 int with from_chars, so "", "12x", " 3" and values beyond
// int's range all throw UsageError naming the option; a leading "-" is accepted, so "--page -2"
// gets through here and is refused by the page check.
int WholeNumber(const std::string& option, const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw UsageError(option + " needs a whole number, not '" + text + "'");
    }
    return value;
}

// Flags and the image name may come in any order; "--engine" and "--page" each consume the next
// argument, and repeating one keeps the last value, e.g. "--page 2 --page 5" reads page 5.
int RunBarcode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string image;
    int engine = 0;
    int page = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--engine" || arg == "--page") {
            if (i + 1 == args.size()) throw UsageError(arg + " needs a value");
            (arg == "--engine" ? engine : page) = WholeNumber(arg, args[++i]);
        } else if (arg.rfind("--", 0) == 0) {
            // Any other argument starting with "--" is refused, so an image whose name begins with
            // "--" cannot be given.
            throw UsageError("unknown option '" + arg + "'");
        } else if (image.empty()) {
            image = arg;
        } else {
            // A second non-option argument is an error rather than replacing the first image.
            throw UsageError("one image only");
        }
    }
    if (image.empty()) throw UsageError("no image given");
    // Only the lower bound is checked here; a page past the document's end is left to LoadPage,
    // whose error text is printed.
    if (page < 1) throw UsageError("pages count from 1");
    // Without its library engine 0 would only find no barcode.
    if (engine == 0) frmPegasusBarcode::Engine();

    ImageInstance instance;
    if (!instance.LoadPage(image, page)) {
        err << "quire barcode: cannot read page " << page << " of " << image << ": "
            << instance.ErrorDescription() << "\n";
        return 1;
    }
    // The DIB taken from the instance is freed with DibFree when the function returns, including
    // when the barcode call throws.
    std::unique_ptr<void, void (*)(void*)> handle(
        reinterpret_cast<void*>(instance.GetDib()),
        [](void* h) { DibFree(reinterpret_cast<DibHandle>(h)); });
    Barcode service;
    // Any whole number is cast to enmBarcodeEngine unchecked; the line printed is empty when no
    // barcode is found.
    out << service.GetBarcodeResultForhDIB(reinterpret_cast<DibHandle>(handle.get()),
                                           static_cast<enmBarcodeEngine>(engine))
        << "\n";
    return 0;
}

// Constructed at static initialisation, registering the command name, its summary, help text and
// handler.
const CommandRegistration kBarcode{{
    "barcode",
    "print the first barcode on a page of an image",
    "Usage: quire barcode IMAGE [--engine N] [--page N]\n\n"
    "Prints the text of the first barcode found on page N (default 1) of IMAGE,\n"
    "or an empty line when there is none.\n\n"
    "  --engine N  0 (default) reads with ZXing, trimming blanks and dropping \"+\";\n"
    "              any other number reads with ZBar and prints the text as it is\n"
    "  --page N    the page of a multi-page TIFF, counting from 1\n\n"
    "The barcode types read are those of BarcodeConfig.xml in the home folder.\n",
    RunBarcode,
}};

}  // namespace
}  // namespace quire::cli
