// quire index: write or refresh the page index of a document beside it.

#include <filesystem>
#include <ostream>

#include "cli/Command.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire index FILE [--blank] [--barcode]\n\n"
    "Builds the page list of the document FILE from its pages and writes it as\n"
    "the index NAME.tif.db beside FILE, replacing an existing one. Prints the\n"
    "index path and the page count.\n\n"
    "  --blank     mark blank pages\n"
    "  --barcode   record each page's barcode text\n";

// Checks that FILE exists and reads as an image, then builds its document from its pages with the
// document root set to FILE's folder, and saves the index there.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file;
    bool blank = false;
    bool barcode = false;
    for (const std::string& a : args) {
        if (a == "--blank") {
            blank = true;
        } else if (a == "--barcode") {
            barcode = true;
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            throw UsageError("only one FILE at a time");
        }
    }
    if (file.empty()) throw UsageError("no FILE given");
    // is_regular_file also refuses a folder or a missing path.
    if (!fs::is_regular_file(file)) {
        err << "quire index: no such document: " << file << "\n";
        return 1;
    }
    const fs::path path = fs::absolute(file).lexically_normal();
    ImageInstance probe;
    // A page count below 1 means the file cannot be read as an image; nothing is indexed.
    if (probe.PageCount(path.string()) < 1) {
        err << "quire index: cannot read " << file << " as an image: " << probe.ErrorDescription()
            << "\n";
        return 1;
    }
    // The helper works in FILE's own folder, where the index NAME.tif.db is written.
    SetDocumentRoot(path.parent_path().string());
    DocumentHelper helper;
    // blank and barcode come straight from --blank and --barcode; the first flag is always false
    // here.
    const DocumentPtr doc = helper.CreateDocumentForImage(path.string(), false, blank, barcode);
    // A null document and a failed save both exit 1 and point to the log.
    if (!doc || !helper.SaveDocumentToTifDB(doc)) {
        err << "quire index: cannot index " << file << " (see the log)\n";
        return 1;
    }
    // Prints the index path the helper derives for the document, with its page count.
    out << GetDocumentTifDBFullPath(doc) << ": " << doc->PageCount() << " pages\n";
    return 0;
}

CommandRegistration registration({"index", "write a document's page index", kUsage, Run});

}  // namespace
}  // namespace quire::cli
