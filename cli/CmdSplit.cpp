// quire split: split a document at blank pages, every N pages, at barcode
// pages or at separator sheets, writing the new documents beside it.

#include <filesystem>
#include <ostream>

#include "barcode/frmPegasusBarcode.h"
#include "cli/Command.h"
#include "cli/ConsoleHost.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/docops/SplitPlan.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire split FILE --blank [--remove]\n"
    "       quire split FILE --pages N\n"
    "       quire split FILE --barcode [--name-by-barcode] [--remove]\n"
    "       quire split FILE --patch [--separators TYPES] [--remove]\n\n"
    "Splits the document FILE and writes the new documents beside it; FILE itself\n"
    "is kept. Prints the new documents' identifiers in order, one per line.\n\n"
    "  --blank            start a new document at every blank page\n"
    "  --pages N          a new document every N pages (N at least 1)\n"
    "  --barcode          start a new document at every page carrying a barcode\n"
    "  --patch            start a new document at every separator sheet: a page\n"
    "                     carrying a patch code of TYPES\n"
    "  --separators TYPES the patch codes that separate, from T, 2 and 3 (default\n"
    "                     T23: Patch T, Patch 2 and Patch 3)\n"
    "  --remove           leave the blank, barcode or separator pages out\n"
    "  --name-by-barcode  name each document by its barcode text\n";

// None stays until one option picks a rule; SetRule refuses a second.
enum class Rule { None, Blank, Pages, Barcode, Patch };

struct Options {
    std::string file;
    Rule rule = Rule::None;
    int pages = 0;
    bool remove = false;
    bool nameByBarcode = false;
    std::string separators;
};

// The same rule given twice ("--blank --blank") is refused too, because any rule already set
// throws.
void SetRule(Options& o, Rule rule) {
    if (o.rule != Rule::None) {
        throw UsageError("choose one of --blank, --pages, --barcode and --patch");
    }
    o.rule = rule;
}

Options Parse(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--blank") {
            SetRule(o, Rule::Blank);
        } else if (a == "--barcode") {
            SetRule(o, Rule::Barcode);
        } else if (a == "--patch") {
            SetRule(o, Rule::Patch);
        } else if (a == "--separators") {
            // ++i equal to the size means the option was the last argument, with no value after
            // it.
            if (++i == args.size()) throw UsageError("--separators needs patch types");
            o.separators = args[i];
            // Any mix or repeat of T, 2 and 3 passes ("T2", "32"); "T4" and "" are refused.
            if (o.separators.empty() ||
                o.separators.find_first_not_of("T23") != std::string::npos) {
                throw UsageError("--separators takes patch types from T, 2 and 3, not '" +
                                 o.separators + "'");
            }
        } else if (a == "--pages") {
            // The rule is set before the number is read, so a second rule is refused even when its
            // number is bad.
            SetRule(o, Rule::Pages);
            if (++i == args.size()) throw UsageError("--pages needs a number");
            const std::string& n = args[i];
            // Only digits, at most 5, so std::stoi never sees a sign, a space or a value past int
            // range; the short-circuit calls it only after those tests pass, and "0" then fails
            // the < 1 test.
            if (n.empty() || n.size() > 5 ||
                n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) < 1) {
                throw UsageError("--pages needs a whole number of at least 1, not '" + n + "'");
            }
            o.pages = std::stoi(n);
        } else if (a == "--remove") {
            o.remove = true;
        } else if (a == "--name-by-barcode") {
            o.nameByBarcode = true;
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            throw UsageError("only one FILE can be split at a time");
        }
    }
    if (o.file.empty()) throw UsageError("no FILE given");
    if (o.rule == Rule::None) {
        throw UsageError("choose one of --blank, --pages, --barcode and --patch");
    }
    // The pairings are checked after the loop, so the options may come in any order.
    if (o.remove && o.rule == Rule::Pages)
        throw UsageError("--remove goes with --blank, --barcode or --patch");
    if (o.nameByBarcode && o.rule != Rule::Barcode) {
        throw UsageError("--name-by-barcode goes with --barcode");
    }
    if (!o.separators.empty() && o.rule != Rule::Patch) {
        throw UsageError("--separators goes with --patch");
    }
    // The default is filled in only after the --separators check, so it never trips "--separators
    // goes with --patch".
    if (o.separators.empty()) o.separators = kDefaultSeparatorPatches;
    return o;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Options o = Parse(args);
    // Checked before fs::canonical, which throws for a missing file.
    if (!fs::is_regular_file(o.file)) {
        err << "quire split: no such document: " << o.file << "\n";
        return 1;
    }
    // Canonical gives the real folder, which becomes the document root, so the new documents are
    // written beside FILE.
    const fs::path file = fs::canonical(o.file);
    // Installed for the rest of Run: messages go to err and are answered with their first button.
    ConsoleHost host(err);
    SetDocumentRoot(file.parent_path().string());
    DocumentHelper helper;
    const bool blank = o.rule == Rule::Blank;
    const bool barcode = o.rule == Rule::Barcode;
    // Without its library engine 0 would only find no barcode.
    if (barcode) frmPegasusBarcode::Engine();
    const bool patch = o.rule == Rule::Patch;
    // Only the flag of the chosen rule is true; the --pages rule passes all three as false.
    const DocumentPtr source =
        helper.CreateDocumentForImage(file.string(), true, blank, barcode, patch);
    std::optional<DocumentCollection> plan;
    // Exactly one of these runs, because a rule was required; a plan left empty is reported as a
    // failure.
    if (blank) plan = helper.SplitDocumentForBlankPage(source, o.remove);
    if (o.rule == Rule::Pages) plan = helper.SplitDocumentForPageNums(source, o.pages);
    if (barcode) plan = helper.SplitDocumentForBarcodePage(source, o.remove, o.nameByBarcode);
    if (patch) plan = helper.SplitDocumentForPatchPage(source, o.separators, o.remove);
    if (!plan) {
        err << "quire split: 分割文档失败!\n";
        return 1;
    }
    // A failure while writing gives exit 1 without a line of its own here.
    if (!helper.CreateSplittedDocuments(file.string(), plan)) return 1;
    for (const auto& doc : *plan) {
        // Documents with no pages are left out of the list.
        if (doc->PageCount() > 0) out << doc->DocumentID << "\n";
    }
    return 0;
}

CommandRegistration registration({"split", "split a document into several", kUsage, Run});

}  // namespace
}  // namespace quire::cli
