// quire correct: apply a scan profile's page corrections to a document.

#include <filesystem>
#include <ostream>

#include "barcode/LibraryFolder.h"
#include "cli/Command.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/store/TempFile.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire correct --profile NAME [--config FILE] IN.tif OUT.tif\n\n"
    "Applies the per-page corrections of a scan profile (turn, deskew, fixed\n"
    "crop, white margin and black border) to every page of IN.tif and writes\n"
    "the result to OUT.tif, which may be IN.tif itself. Nothing is written\n"
    "when a page cannot be read or stored. A page whose corrections fail is\n"
    "kept as it was and makes the exit status 1.\n\n"
    "  --profile NAME   a scan profile of the configuration (\"黑白文档\")\n"
    "  --config FILE    the configuration; the home folder's ScannerConfig.xml\n"
    "                   when not given\n";

// Resolves the profile's corrections first, then rebuilds the document page by page: each page is
// saved uncompressed to pageFile, corrected there and appended to the work file, which replaces
// the target only after every page is stored.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string profileName;
    // The default is set before parsing, so --config replaces it; a repeated --profile or --config
    // keeps its last value.
    fs::path config = LibraryFolder() / "ScannerConfig.xml";
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--profile" || a == "--config") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            if (a == "--profile")
                profileName = args[++i];
            else
                config = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else {
            // Non-option arguments are kept in order: the first is IN, the second OUT, and any
            // other count is refused below.
            files.push_back(a);
        }
    }
    if (profileName.empty()) throw UsageError("no --profile given");
    if (files.size() != 2) throw UsageError("give IN.tif and OUT.tif");
    // Only OUT must name a TIFF; IN is checked by reading its page count.
    if (!NamesTiff(files[1])) throw UsageError("OUT names a TIFF file (.tif): " + files[1]);
    // The profile and its corrections are resolved before IN is opened or any work file is made.
    const ScanPageCorrections corrections = PageCorrectionsOf(LoadScanProfile(config, profileName));

    const std::string in = fs::absolute(files[0]).string();
    const fs::path target = fs::absolute(files[1]);
    // A missing target is fine; an existing folder or other non-regular file at the target stops
    // the run before any page is read.
    if (fs::exists(target) && !fs::is_regular_file(target)) {
        err << "quire correct: " << files[1] << " is no document file\n";
        return 1;
    }
    ImageInstance image, insert;
    const int count = image.PageCount(in);
    // A page count below 1 covers both an unreadable file and one with no pages.
    if (count < 1) {
        err << "quire correct: cannot read " << files[0] << ": " << image.ErrorDescription()
            << "\n";
        return 1;
    }
    // The corrected document grows in a work file of this run's own beside
    // the target and replaces it in one rename; each page passes through
    // another. Both go when the run ends, however it ends.
    TempFile part(target);
    // One page file is reused for every page, each page overwriting the last.
    const TempFile pageFile(target, ".tif");
    // Returns 1 without renaming, so the target keeps its previous contents and the TempFile
    // destructors remove the partial work.
    auto fail = [&](const std::string& why) {
        err << "quire correct: " << why << "; " << files[1] << " not written\n";
        return 1;
    };
    std::string uncorrected;
    for (int i = 1; i <= count; ++i) {
        // The page goes uncompressed into the corrections: no second JPEG loss.
        if (!image.LoadPage(in, i) ||
            !mdlImageProcess::SaveImageEx(image, pageFile.path().string(), false, false))
            return fail("cannot read page " + std::to_string(i));
        image.Release();
        // A failed correction does not stop the run: the page is still added, and its number is
        // noted, e.g. failures on pages 2 and 5 give "2, 5".
        if (!mdlImageProcess::ScanImageProcess(image, pageFile.path().string(), i, &corrections))
            uncorrected += (uncorrected.empty() ? "" : ", ") + std::to_string(i);
        if (!AddPageToDocument(insert, pageFile.path().string(), part.path().string(), i))
            return fail("cannot store page " + std::to_string(i));
    }
    // Reached only when every page was stored; failed corrections still replace the target and
    // only change the exit status.
    part.RenameOver(target);
    out << target.string() << ": " << count << " pages\n";
    if (!uncorrected.empty()) {
        err << "quire correct: pages " << uncorrected
            << " kept as they were: their corrections failed (see the log)\n";
        return 1;
    }
    return 0;
}

CommandRegistration registration({"correct", "apply a scan profile's page corrections", kUsage,
                                  Run});

}  // namespace
}  // namespace quire::cli
