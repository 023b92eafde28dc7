// quire scan: scan the feeder of a scanner into one multi-page TIFF with a
// scan profile's corrections.

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "barcode/LibraryFolder.h"
#include "cli/Command.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/scanning/ScanSession.h"
#include "scan/store/BatchRecovery.h"
#include "scan/store/DocumentReservation.h"
#include "scan/store/HomeFolder.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

// Compares the lowered extension: "Scan.PDF" passes, "scan.pdf.tif" does not.
bool NamesPdf(const fs::path& file) {
    std::string ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".pdf";
}

// "3, 7, 9": the scanned pages a message is about.
std::string PageList(const std::vector<int>& pages) {
    std::string list;
    // The separator is added only once the list holds a number, so {3, 7, 9} gives "3, 7, 9" and
    // an empty vector gives "".
    for (int page : pages) list += (list.empty() ? "" : ", ") + std::to_string(page);
    return list;
}

constexpr const char* kUsage =
    "Usage: quire scan --device NAME [--profile NAME] [--config FILE] [--demo-scanner]\n"
    "                  --out FILE.tif [--append | --insert-before N | --replace]\n"
    "                  [--pdf FILE.pdf]\n\n"
    "Scans every sheet of the scanner's document feeder into the multi-page TIFF\n"
    "FILE.tif. With a profile, the scanner options of the configuration apply and\n"
    "every page gets the profile's corrections (turn, deskew, crop, black border),\n"
    "then the document its page splitting and front/back merging. Every page is\n"
    "saved into FILE.tif as it arrives, before the next one is scanned: a scan that\n"
    "is interrupted keeps the pages received, and the pages a killed scan was still\n"
    "holding are put back the next time the document is scanned into or its batch\n"
    "is opened. An existing FILE.tif is refused unless one of --append,\n"
    "--insert-before or --replace says what to do with it.\n\n"
    "  --device NAME    the scanner, as `quire devices` lists it (\"test:0\")\n"
    "  --profile NAME   a scan profile of the configuration (\"黑白文档\")\n"
    "  --config FILE    the configuration; the home folder's ScannerConfig.xml\n"
    "                   when not given\n"
    "  --demo-scanner   offer the SANE test device shipped with Folioria beside the\n"
    "                   system's scanners even where data.ini hides it\n"
    "  --out FILE.tif   the document to write\n"
    "  --append         add the scanned pages after the last page of FILE.tif\n"
    "  --insert-before N  insert the scanned pages, in scan order, before page N\n"
    "  --replace        replace an existing FILE.tif, from the first page received\n"
    "  --pdf FILE.pdf   also write the scanned document as one PDF\n\n"
    "Exit status 1 when no page arrived, the scan stopped early (a jam, a\n"
    "vanished scanner), a page could not be added or corrected, or the\n"
    "document-level corrections failed; the pages received are kept.\n";

// The parsed command line; insertBefore 0 means no insertion, because PageNumber only returns
// values of 1 or more.
struct Options {
    std::string device;
    std::string profile;
    fs::path config;
    std::string out;
    std::string pdf;
    bool append = false;
    bool replace = false;
    bool demoScanner = false;
    int insertBefore = 0;
};

// std::stoi reports in used how many characters it read, so "12a" reads 2 of 3 and is refused; "0"
// and "-3" fail the n < 1 test.
int PageNumber(const std::string& option, const std::string& text) {
    size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        // A failed conversion (not a number, or past int range) is reset to zero characters used,
        // which falls into the same refusal below; an empty text gives used 0 and size 0 but
        // leaves n at 0, so n < 1 refuses it.
        used = 0;
    }
    if (used != text.size() || n < 1) throw UsageError(option + " needs a page number: " + text);
    return n;
}

Options Parse(const std::vector<std::string>& args) {
    Options o;
    // The default is set before the loop so that --config overrides it.
    o.config = LibraryFolder() / "ScannerConfig.xml";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns the next argument and advances i, so the loop does not read the value again as
        // an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // A repeated option overwrites the earlier value; the flags are only ever set to true.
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
        else if (a == "--append")
            o.append = true;
        else if (a == "--insert-before")
            o.insertBefore = PageNumber(a, value());
        else if (a == "--replace")
            o.replace = true;
        else if (a == "--demo-scanner")
            o.demoScanner = true;
        else
            throw UsageError("unknown argument " + a);
    }
    if (o.device.empty()) throw UsageError("no --device given");
    if (o.out.empty()) throw UsageError("no --out FILE given");
    if (!NamesTiff(o.out)) throw UsageError("--out names a TIFF file (.tif): " + o.out);
    // Counts how many placement modes were given: "--append --replace" gives 2 and is refused, and
    // 0 means a new document.
    if (int(o.append) + int(o.insertBefore > 0) + int(o.replace) > 1)
        throw UsageError("--append, --insert-before and --replace exclude each other");
    // --pdf is optional, so its extension is checked only when it is given.
    if (!o.pdf.empty() && !NamesPdf(o.pdf))
        throw UsageError("--pdf names a PDF file (.pdf): " + o.pdf);
    return o;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Options o = Parse(args);
    OfferShippedTestScanner(ProgramFolder(), o.demoScanner);
    // An absolute target keeps the existence checks, the recovery and the page files beside it
    // pointing at one place whatever the working folder.
    const fs::path target = fs::absolute(o.out);
    // A missing target is allowed (it becomes a new document); one that exists as a folder or any
    // other non-regular file is refused.
    if (fs::exists(target) && !fs::is_regular_file(target)) {
        err << "quire scan: " << o.out << " is no document file\n";
        return 1;
    }
    // Pages an earlier scan into this document received but was killed
    // before saving go back in first, so that nothing here sweeps them away.
    const RecoveryReport recovery = RecoverDocument(target);
    // Each report becomes a range: firstPage 4 with 3 pages prints "pages 4-6".
    for (const auto& r : recovery.recovered) {
        err << "quire scan: " << o.out << ": pages " << r.firstPage << "-"
            << r.firstPage + r.pages - 1 << " put back from a scan that was interrupted\n";
    }
    // Any pages that could not be put back stop the command before the scanner is opened, so a new
    // scan does not mix with them.
    if (!recovery.failed.empty()) {
        err << "quire scan: pages of an interrupted scan could not be put back into " << o.out
            << " and stay beside it\n";
        return 1;
    }
    const bool adding = o.append || o.insertBefore > 0;
    if (adding) {
        ImageInstance counter;
        // A missing target or one with no pages gives count 0, which refuses --append and
        // --insert-before.
        const int count = fs::is_regular_file(target) ? counter.PageCount(target.string()) : 0;
        if (count == 0) {
            err << "quire scan: " << o.out << " is no document to add pages to\n";
            return 1;
        }
        // With 5 pages, --insert-before 5 inserts before the last page and 6 is refused; adding
        // after the last page is what --append does.
        if (o.insertBefore > count) {
            err << "quire scan: " << o.out << " has " << count << " pages, no page "
                << o.insertBefore << "\n";
            return 1;
        }
    }
    std::error_code ec;
    // Parent folders are created ahead of the reservation and the page files; the error code is
    // not examined here.
    fs::create_directories(target.parent_path(), ec);
    // A new document's name is taken before the scanner starts, so that no
    // other writer can put a file there meanwhile; the first page replaces
    // the empty reservation.
    DocumentReservation reservation;
    // Only a new document reserves its name: --replace overwrites an existing file, and the adding
    // modes need the existing one.
    if (!adding && !o.replace) {
        reservation = ReservePath(target.string());
        // A reservation that fails is reported as an existing file, with the options that would
        // accept it.
        if (!reservation) {
            err << "quire scan: " << o.out
                << " exists; give --append, --insert-before N or --replace\n";
            return 1;
        }
    }
    std::optional<ScannerSetting> profile;
    // Without --profile, profile stays empty, so no scanner settings are loaded and none are
    // passed to the session.
    if (!o.profile.empty()) profile = LoadScanProfile(o.config, o.profile);

    Scanner scanner;
    scanner.SelectSource(o.device);
    scanner.OpenSession();
    if (profile) {
        // A profile whose Scanner_ShowScanner is 1 turns the scanner's own dialog on, and its
        // saved settings are then not pushed to the scanner.
        scanner.SetShowUI(profile->Scanner_ShowScanner == 1);
        if (!scanner.ShowUI()) {
            // Each setting the scanner refuses is reported, but the scan still goes ahead.
            for (const auto& refused : LoadScanSetting(scanner, *profile))
                err << "quire scan: the scanner keeps its own value: " << refused << "\n";
        }
    }
    // AutoFeed is asked for only when the dialog is off; a refusal is reported and the scan goes
    // on.
    if (!scanner.ShowUI()) {
        try {
            scanner.SetCapability(ScannerCapability::AutoFeed, 1);
        } catch (const ScannerError& e) {
            err << "quire scan: " << e.what() << "\n";
        }
    }

    ScanPageFile document(target.string(), o.insertBefore);
    document.AppendAllPages = document.InsertAllPages = true;
    ScanSession session(document);
    session.SetProfile(profile);
    // The branches are tried in order: --append, --insert-before, a reserved new name, and last
    // --replace, which has no reservation and writes to the target's path.
    if (o.append) {
        session.Begin(ScanMode::Append);
    } else if (o.insertBefore > 0) {
        session.Begin(ScanMode::Insert);
    } else if (reservation) {
        // The reservation moves into the session, whose first page replaces the empty file it
        // holds.
        session.BeginNewDocument(std::move(reservation));
    } else {
        session.BeginNewDocument(target.string());
    }
    // Each page passes through a file of its own beside the target and is
    // committed to the document before the next one is scanned; its name
    // says where the page belongs, for a recovery after a kill.
    const std::unique_ptr<TempFile> pageFile =
        TempFile::ForScannedPage(target, session.PlacementTag(1));
    // Called once for each page k as it arrives; the page is saved into pageFile and handed to the
    // session before the next page is scanned.
    const ScanOutcome outcome = scanner.StartScan([&](int k) {
        std::string saved = pageFile->path().string();
        try {
            scanner.SaveCurrentImage(pageFile->path());
            // std::endl flushes, so each page's progress shows while the scan is running.
            err << "quire scan: page " << k << " received" << std::endl;
        } catch (const std::exception& e) {
            WriteLog(std::string("TwainPRO1_PostScan-Err:") + e.what(), ControlTag("ScanView"));
            // A failed save goes to the log, and the session receives an empty path for page k
            // instead of the page file.
            saved.clear();
        }
        session.ReceivePage(saved, k);
    });
    // The session is closed before the results are read, whatever the outcome.
    scanner.CloseSession();

    // Nothing placed means exit 1, with the scanner's message appended when it has one.
    if (session.PlacedPages() == 0) {
        err << "quire scan: no page scanned"
            << (outcome.message.empty() ? "" : ": " + outcome.message) << "\n";
        return 1;
    }
    std::vector<std::string> failures;
    if (!session.UncorrectedPages().empty())
        failures.push_back("pages " + PageList(session.UncorrectedPages()) +
                           " kept as scanned: their corrections failed");
    if (!session.LostPages().empty())
        failures.push_back("pages " + PageList(session.LostPages()) +
                           " could not be added and are lost");
    // Document-level corrections (ImagesProcess) run only for a new document; its returned text is
    // empty on success.
    if (session.Mode() == ScanMode::NewDocument) {
        if (const std::string problem = session.ImagesProcess(); !problem.empty())
            failures.push_back(problem);
    }
    ImageInstance image;
    // Counts the whole document after the scan, not only the pages scanned now.
    const int count = image.PageCount(target.string());
    out << target.string() << ": " << count << " pages\n";
    if (!o.pdf.empty()) {
        // Lists every page of the document: a count of 3 gives {1, 2, 3}.
        std::vector<int> all(static_cast<size_t>(count));
        for (int p = 0; p < count; ++p) all[static_cast<size_t>(p)] = p + 1;
        const std::string pdf = fs::absolute(o.pdf).string();
        // A PDF that cannot be written is only a failure line; the TIFF stays as written.
        if (mdlImageProcess::SavePDFPages(image, target.string(), all, pdf, true, 0, false))
            out << pdf << ": " << count << " pages\n";
        else
            failures.push_back("cannot write " + o.pdf + " (see the log)");
    }
    // A scan that ended with an error reports how far it got, for example "the scan stopped after
    // 4 sheets: ...".
    if (outcome.error != ScanErrorKind::None)
        failures.push_back("the scan stopped after " + std::to_string(outcome.pages) +
                           " sheets: " + outcome.message);
    for (const auto& failure : failures) err << "quire scan: " << failure << "\n";
    // Every failure is printed, and any one of them gives exit 1, while the pages received stay in
    // the document.
    return failures.empty() ? 0 : 1;
}

CommandRegistration registration({"scan", "scan a feeder into a multi-page TIFF", kUsage, Run});

}  // namespace
}  // namespace quire::cli
