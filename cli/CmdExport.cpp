// quire export: export every document of a batch into a folder, as the
// export wizard does.

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

#include "cli/Command.h"
#include "cli/ConsoleHost.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/docops/ExportLayout.h"
#include "scan/export/CommitRun.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/ExportManifest.h"
#include "scan/export/ExportNaming.h"
#include "scan/export/ExportPlan.h"
#include "scan/export/IniFile.h"
#include "scan/ocr/TextRecognition.h"
#include "scan/store/BatchRecovery.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/FileHelpers.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire export --batch DIR --to DIR [OPTIONS] [--dry-run]\n"
    "       quire export --batch DIR --settings [--dry-run]\n"
    "       quire export --verify DIR\n\n"
    "Exports every document of the batch folder (its .tif files, in name order)\n"
    "into the target folder. Without options each document becomes one\n"
    "compressed multi-page TIFF named by the document's own name, directly in\n"
    "the target folder.\n\n"
    "  --format tif|jpg|pdf  file kind (JPEG is always one file per page)\n"
    "  --per-page            one file per page (001.tif, 002.tif, ...) in a folder\n"
    "                        named after the document\n"
    "  --uncompressed        write pages uncompressed\n"
    "  --ratio 0|1|2         colour JPEG compression: normal, medium, high\n"
    "  --name-format FMT     name the documents by a format such as [合同][YYYY][###]\n"
    "  --batch-prefix        name the documents batch name + \"_\" + own name\n"
    "  --ocr                 PDF: recognise each page's text and lay it invisibly\n"
    "                        over the page, so that readers find and copy it (see\n"
    "                        quire ocr --help on languages)\n"
    "  --lang L              the languages to recognise, default chi_sim+eng\n"
    "  --pdfa                PDF: write archival PDF/A-2b files\n"
    "  --subfolders          put every document into a folder of its own\n"
    "  --batch-folder        export into a folder named after the batch\n"
    "  --delete-batch        delete the batch folder after a successful export; only\n"
    "                        a folder directly under the home's Batchs folder\n"
    "  --settings            take every option and the target folder from the home\n"
    "                        folder's data.ini, as the export wizard's 直接导出 does\n"
    "  --dry-run             print every file the export would write, marking\n"
    "                        existing files and clashes, and the batch folder it\n"
    "                        would delete; write nothing\n\n"
    "Every export writes manifest.csv and manifest.json beside the exported files:\n"
    "each file's path, source document, pages, pixel size and resolution of its\n"
    "first page, byte size and SHA-256, with the batch, the settings and the time.\n"
    "  --verify DIR          check an export folder against its manifest: print\n"
    "                        every missing, extra or changed file; exit 1 on any\n";

// The parsed command line: commit gathers the export options, and anyExportOption notes whether
// any option other than --batch, --to, --settings and --dry-run was given, so that --settings can
// refuse them.
struct Options {
    std::string batch;
    std::string to;
    bool settings = false;
    bool dryRun = false;
    bool anyExportOption = false;
    CommitSettings commit;
};

// Advances i onto the option's value; when the option is the last argument, i reaches args.size()
// and args[i - 1] is the option itself, named in the error.
std::string Value(const std::vector<std::string>& args, std::size_t& i) {
    if (++i == args.size()) throw UsageError(args[i - 1] + " needs a value");
    return args[i];
}

// Applies each option in turn on top of one multi-page file named by the document's own name, then
// checks what no single option can: clashing naming, --settings with other options, a missing
// --to, PDF-only options on another format, and the OCR languages.
Options Parse(const std::vector<std::string>& args) {
    Options o;
    CommitSettings& c = o.commit;
    c.SaveType = 1;  // one multi-page file unless asked otherwise
    c.ReNameFormat = kRuleOwnName;
    bool nameFormat = false, batchPrefix = false, lang = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested per argument only; a value consumed by Value is skipped by i and never tested, so
        // "--to --ocr" takes "--ocr" as the target folder.
        const bool exportOption =
            a != "--batch" && a != "--to" && a != "--settings" && a != "--dry-run";
        if (a == "--batch") {
            o.batch = Value(args, i);
        } else if (a == "--to") {
            o.to = Value(args, i);
        } else if (a == "--settings") {
            o.settings = true;
        } else if (a == "--dry-run") {
            o.dryRun = true;
        } else if (a == "--format") {
            const std::string f = Value(args, i);
            // tif, jpg and pdf map to SaveFileType 0, 1 and 2; 2 is the value the PDF checks below
            // and Run test.
            static const std::map<std::string, int> kinds{{"tif", 0}, {"jpg", 1}, {"pdf", 2}};
            if (!kinds.count(f))
                throw UsageError("--format takes tif, jpg or pdf, not '" + f + "'");
            c.SaveFileType = kinds.at(f);
        } else if (a == "--per-page") {
            c.SaveType = 0;
        } else if (a == "--uncompressed") {
            c.CompressionType = 1;
        } else if (a == "--ratio") {
            const std::string r = Value(args, i);
            if (r != "0" && r != "1" && r != "2") throw UsageError("--ratio takes 0, 1 or 2");
            // r is one of three single digits, so r[0] - '0' gives 0, 1 or 2.
            c.CompressionRatios = r[0] - '0';
        } else if (a == "--name-format") {
            c.ReNameType = kReNameUserDefined;
            c.ReNameFormat = Value(args, i);
            nameFormat = true;
        } else if (a == "--batch-prefix") {
            // Writes the same ReNameFormat field as --name-format, so whichever came last would
            // win; the pair is refused together below.
            c.ReNameFormat = kRuleBatchAndOwnName;
            batchPrefix = true;
        } else if (a == "--ocr") {
            c.IsOCR = true;
        } else if (a == "--pdfa") {
            c.IsPDFA = true;
        } else if (a == "--lang") {
            c.OCRLanguage = Value(args, i);
            // The flag records an explicit --lang, so the checks below react to it whatever
            // OCRLanguage held before.
            lang = true;
        } else if (a == "--subfolders") {
            c.SubFolderType = 1;
        } else if (a == "--batch-folder") {
            c.IsCreateBatchName = true;
        } else if (a == "--delete-batch") {
            c.IsDeleteBatch = true;
        } else {
            throw UsageError("unknown argument " + a);
        }
        // Once any export option appears the flag stays set for the rest of the arguments.
        o.anyExportOption |= exportOption;
    }
    if (o.batch.empty()) throw UsageError("--batch DIR is required");
    if (nameFormat && batchPrefix)
        throw UsageError("--name-format and --batch-prefix exclude each other");
    // With --settings every option and the target come from data.ini, so any other option or --to
    // is an error instead of being silently ignored.
    if (o.settings && (o.anyExportOption || !o.to.empty())) {
        throw UsageError("--settings takes every option from data.ini; give no other");
    }
    if (!o.settings && o.to.empty()) throw UsageError("--to DIR is required");
    // Each of these only makes sense for SaveFileType 2, so e.g. "--ocr" with the default tif
    // format is refused.
    if ((c.IsOCR || c.IsPDFA || lang) && c.SaveFileType != 2) {
        throw UsageError("--ocr, --lang and --pdfa are for PDF files: give --format pdf");
    }
    if (lang && !c.IsOCR) throw UsageError("--lang names the languages of --ocr");
    if (c.IsOCR) {
        try {
            // An invalid_argument thrown here for a bad language list is passed on as a UsageError
            // with the same text.
            ocr::CheckLanguages(c.OCRLanguage);
        } catch (const std::invalid_argument& e) {
            throw UsageError(e.what());
        }
    }
    return o;
}

// The batch's documents: its .tif files by name.
std::vector<std::string> BatchDocuments(const fs::path& batch) {
    std::vector<std::string> ids;
    for (const auto& e : fs::directory_iterator(batch)) {
        const std::string name = e.path().filename().string();
        // The name must end in lower-case ".tif", so "A.TIF" is not taken; the last four
        // characters are cut to give the id, e.g. "A01.tif" gives "A01".
        if (IsDocumentFile(e) && name.ends_with(".tif")) {
            ids.push_back(name.substr(0, name.size() - 4));
        }
    }
    // directory_iterator gives no set order, so sorting yields the name order in which documents
    // are named and exported.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void DryRun(const fs::path& batch, const std::vector<std::string>& ids,
            const std::vector<std::string>& names, const CommitOptions& options,
            const std::string& target, const std::string& batchToDelete, std::ostream& out) {
    // Builds the plan from the same inputs the export would use and prints its lines;
    // batchToDelete is empty when the batch is kept.
    const ExportPlan plan = PlanExport(batch.string(), ids, names, options, target, batchToDelete);
    for (const auto& line : PlanLines(plan)) out << line << "\n";
}

// The folder the user named, as an absolute path without a trailing "/";
// its blanks are part of its name.
fs::path GivenFolder(const std::string& folder) {
    fs::path path = fs::absolute(folder).lexically_normal();
    // A trailing separator leaves an empty filename after lexically_normal; dropping it gives the
    // folder itself, e.g. "/home/x/Batchs/B/" becomes "/home/x/Batchs/B".
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    return path;
}

int Verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // args must be exactly "--verify" and the folder; Run has already made sure "--verify" comes
    // first.
    if (args.size() != 2) throw UsageError("--verify takes one folder and no other option");
    const fs::path folder = args[1];
    if (!fs::is_directory(folder)) {
        err << "quire export: no such folder: " << args[1] << "\n";
        return 1;
    }
    // Each missing, changed and extra file is listed on out; a summary with the three counts goes
    // to err and exit is 1 when any differs.
    const ManifestCheck check = VerifyExport(folder);
    for (const auto& f : check.missing) out << "missing: " << f << "\n";
    for (const auto& f : check.changed) out << "changed: " << f << "\n";
    for (const auto& f : check.extra) out << "extra: " << f << "\n";
    if (!check.ok()) {
        err << "quire export: " << folder.string()
            << " does not match its manifest: " << check.missing.size() << " missing, "
            << check.changed.size() << " changed, " << check.extra.size() << " extra\n";
        return 1;
    }
    out << check.verified << " files match the manifest\n";
    return 0;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // --verify anywhere switches to verification but must come first, so "export --batch B
    // --verify D" is a usage error rather than an export.
    if (std::find(args.begin(), args.end(), "--verify") != args.end()) {
        if (args[0] != "--verify")
            throw UsageError("--verify takes one folder and no other option");
        return Verify(args, out, err);
    }
    Options o = Parse(args);
    if (!fs::is_directory(o.batch)) {
        err << "quire export: no such batch folder: " << o.batch << "\n";
        return 1;
    }
    // canonical resolves links and relative parts, so batchName is the real folder's name even
    // when "." or "B/" was given.
    const fs::path batch = fs::canonical(o.batch);
    const std::string batchName = batch.filename().string();
    CommitSettings c = o.commit;
    if (o.settings) {
        try {
            // A dry run writes nothing, not even the defaults of missing keys.
            c = LoadCommitSettings(DataIniPath(), !o.dryRun);
        } catch (const IniError& e) {
            err << "quire export: the export settings could not be read: " << e.what() << "\n";
            return 1;
        }
    }
    // Deleting takes everything in the folder: only a batch of this home
    // is ever deleted, never whatever folder was named.
    const fs::path given = GivenFolder(o.batch);
    if (c.IsDeleteBatch && !IsBatchFolder(given.string(), HomeBatchRoot())) {
        err << "quire export: " << given.string() << " is not a batch folder directly under "
            << HomeBatchRoot() << " and is never deleted; export it without deleting the batch\n";
        // Exit 2 marks a request refused before anything is written, as do the naming and target
        // checks below; 1 marks a failure.
        return 2;
    }
    std::string savePath = o.settings ? c.SavePath : o.to;
    // An empty SavePath, e.g. from data.ini, falls back to DefaultCommitFolder; the result is made
    // absolute and ends in a slash.
    if (savePath.empty()) savePath = DefaultCommitFolder();
    savePath = AddSlash(fs::absolute(savePath).string());

    const std::vector<std::string> ids = BatchDocuments(batch);
    // An empty batch exits 1 before any naming or target checks.
    if (ids.empty()) {
        err << "quire export: the batch folder holds no documents\n";
        return 1;
    }
    // Naming is checked for all documents before anything is written; naming.names then serves the
    // target check, the dry run and the export alike.
    const NamingCheck naming = CheckNaming(c.ReNameType, c.ReNameFormat, ids, batchName);
    if (!naming.ok) {
        err << "quire export: " << naming.message << "\n";
        return 2;
    }
    const std::string target = CommitTargetFolder(savePath, c.IsCreateBatchName, batchName);
    CommitOptions options;
    options.SaveFileType = c.SaveFileType;
    // SaveType 0 is --per-page: one file per page.
    options.IsPageFile = c.SaveType == 0;
    options.CompressionType = c.CompressionType;
    options.CompressionRatios = c.CompressionRatios;
    options.SubFolderType = std::to_string(c.SubFolderType);
    // The PDF settings are passed only for PDF, so OCR or PDF/A values read from data.ini for
    // another format are left out.
    if (c.SaveFileType == 2) {
        options.Pdf.Recognize = c.IsOCR;
        options.Pdf.Archival = c.IsPDFA;
        options.Pdf.Languages = c.OCRLanguage;
    }
    // A non-empty message from TargetInsideBatch stops the run with exit 2, before the dry run as
    // well.
    if (const std::string inside = TargetInsideBatch(batch.string(), target, naming.names, options);
        !inside.empty()) {
        err << "quire export: " << inside << "\n";
        return 2;
    }
    // Placed after every check, so a dry run reports the same refusals a real run would.
    if (o.dryRun) {
        DryRun(batch, ids, naming.names, options, target,
               c.IsDeleteBatch ? given.string() : std::string(), out);
        return 0;
    }

    ConsoleHost host(err);
    // The document root names the batch during the export and is cleared before the batch folder
    // is deleted below.
    SetDocumentRoot(batch.string());
    DocumentHelper helper;
    int exported = 0;
    CommitProgress progress;
    // Every status except the committing one is echoed to err.
    progress.Status = [&](const std::string& status) {
        if (status != kStatusCommitting) err << status << "\n";
    };
    // exported holds the latest count of exported documents; on failure it indexes the document
    // that failed, e.g. with 3 exported, ids[3] is named.
    progress.Exported = [&](int done, int) { exported = done; };
    if (!CommitDocument(ids, options, target, naming.names, SaverFor(helper), progress)) {
        // When every document is counted as exported, the failure came after them and is reported
        // only by the exit status.
        if (exported < static_cast<int>(ids.size())) {
            err << "quire export: 导出文档包出错! document "
                << ids[static_cast<std::size_t>(exported)] << " could not be exported; " << exported
                << " of " << ids.size() << " documents were exported to " << target << "\n";
        }
        return 1;
    }
    out << "exported " << ids.size() << " documents to " << target << "\n";
    // With --settings the folder used is written back to data.ini; if that fails the files stay
    // exported, the batch is kept and the exit is 1.
    if (o.settings) {
        c.SavePath = savePath;
        try {
            SaveCommitSettings(DataIniPath(), c);
        } catch (const IniError& e) {
            err << "quire export: the export settings could not be saved: " << e.what() << "\n";
            if (c.IsDeleteBatch) err << "quire export: the batch folder is kept\n";
            return 1;
        }
    }
    // Reached only after a full export and, with --settings, a saved data.ini.
    if (c.IsDeleteBatch) {
        SetDocumentRoot("");
        // The path deleted is given, the same path IsBatchFolder accepted, not the canonical batch
        // path.
        if (!FileDelete(given.string())) {
            err << "quire export: the batch folder could not be deleted: " << given.string()
                << "\n";
            return 1;
        }
    }
    return 0;
}

CommandRegistration registration({"export", "export every document of a batch", kUsage, Run});

}  // namespace
}  // namespace quire::cli
