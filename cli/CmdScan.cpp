// quire scan: scan the feeder of a scanner into one multi-page TIFF with a
// scan profile's corrections.

#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "barcode/LibraryFolder.h"
#include "cli/Command.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/store/HomeFolder.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire scan --device NAME [--profile NAME] [--config FILE] [--demo-scanner]\n"
    "                  --out FILE.tif [--pdf FILE.pdf]\n\n"
    "Scans every sheet of the scanner's document feeder into the multi-page TIFF\n"
    "FILE.tif. With a profile, the scanner options of the configuration apply and\n"
    "every page gets the profile's corrections (turn, deskew, crop, black border),\n"
    "then the document its page splitting and front/back merging. An existing\n"
    "FILE.tif is replaced only when the scan delivered pages.\n\n"
    "  --device NAME    the scanner, as `quire devices` lists it (\"test:0\")\n"
    "  --profile NAME   a scan profile of the configuration (\"黑白文档\")\n"
    "  --config FILE    the configuration; the home folder's ScannerConfig.xml\n"
    "                   when not given\n"
    "  --demo-scanner   also offer the SANE test device shipped with Folioria\n"
    "  --out FILE.tif   the document to write\n"
    "  --pdf FILE.pdf   also write the scanned document as one PDF\n\n"
    "Exit status 1 when no page arrived or the scan stopped early (a jam, a\n"
    "vanished scanner); the pages received before are kept.\n";

struct Options {
    std::string device;
    std::string profile;
    fs::path config;
    std::string out;
    std::string pdf;
};

Options Parse(const std::vector<std::string>& args) {
    Options o;
    o.config = LibraryFolder() / "ScannerConfig.xml";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--device")
            o.device = value();
        else if (a == "--profile")
            o.profile = value();
        else if (a == "--config")
            o.config = value();
        else if (a == "--out")
            o.out = value();
        else if (a == "--pdf")
            o.pdf = value();
        else if (a == "--demo-scanner")
            OfferShippedTestScanner(ProgramFolder());
        else
            throw UsageError("unknown argument " + a);
    }
    if (o.device.empty()) throw UsageError("no --device given");
    if (o.out.empty()) throw UsageError("no --out FILE given");
    return o;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Options o = Parse(args);
    std::optional<ScannerSetting> profile;
    std::optional<ScanPageCorrections> corrections;
    if (!o.profile.empty()) {
        profile = LoadScanProfile(o.config, o.profile);
        corrections = PageCorrectionsOf(*profile);
    }

    Scanner scanner;
    scanner.SelectSource(o.device);
    scanner.OpenSession();
    if (profile) {
        scanner.SetShowUI(profile->Scanner_ShowScanner == 1);
        if (!scanner.ShowUI()) {
            for (const auto& refused : LoadScanSetting(scanner, *profile))
                err << "quire scan: the scanner keeps its own value: " << refused << "\n";
        }
    }
    if (!scanner.ShowUI()) {
        try {
            scanner.SetCapability(ScannerCapability::AutoFeed, 1);
        } catch (const ScannerError& e) {
            err << "quire scan: " << e.what() << "\n";
        }
    }

    const fs::path target = fs::absolute(o.out);
    const std::string part = target.string() + ".part";
    const std::string pageFile = (LibraryFolder() / "scanTemp.tif").string();
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::remove(part, ec);
    ImageInstance image, insert;
    int pages = 0;
    const ScanOutcome outcome = scanner.StartScan([&](int k) {
        scanner.SaveCurrentImage(pageFile);
        if (!mdlImageProcess::ScanImageProcess(image, pageFile, k,
                                               corrections ? &*corrections : nullptr))
            err << "quire scan: page " << k << " kept as scanned: its corrections failed\n";
        if (AddPageToDocument(insert, pageFile, part, pages + 1))
            ++pages;
        else
            err << "quire scan: page " << k << " could not be added and is lost\n";
    });
    scanner.CloseSession();
    fs::remove(pageFile, ec);

    if (pages == 0) {
        fs::remove(part, ec);
        err << "quire scan: no page scanned"
            << (outcome.message.empty() ? "" : ": " + outcome.message) << "\n";
        return 1;
    }
    if (profile) {
        const std::string problem = ApplyDocumentCorrections(part, *profile);
        fs::remove(part + "Split", ec);
        if (!problem.empty()) err << "quire scan: " << problem << "\n";
    }
    fs::rename(part, target);
    const int count = insert.PageCount(target.string());
    out << target.string() << ": " << count << " pages\n";
    if (!o.pdf.empty()) {
        std::vector<int> all(static_cast<size_t>(count));
        for (int p = 0; p < count; ++p) all[static_cast<size_t>(p)] = p + 1;
        const std::string pdf = fs::absolute(o.pdf).string();
        if (mdlImageProcess::SavePDFPages(image, target.string(), all, pdf, true, 0, false)) {
            out << pdf << ": " << count << " pages\n";
        } else {
            err << "quire scan: cannot write " << o.pdf << " (see the log)\n";
            return 1;
        }
    }
    if (outcome.error != ScanErrorKind::None) {
        err << "quire scan: the scan stopped after " << outcome.pages
            << " sheets: " << outcome.message << "\n";
        return 1;
    }
    return 0;
}

CommandRegistration registration({"scan", "scan a feeder into a multi-page TIFF", kUsage, Run});

}  // namespace
}  // namespace quire::cli
