// quire merge: merge documents of a batch into a new one.

#include <filesystem>
#include <ostream>

#include "cli/Command.h"
#include "cli/ConsoleHost.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/docops/ExportLayout.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire merge --batch DIR NEW_ID DOC1 DOC2 [DOC...] [--odd-even [--back]]\n\n"
    "Writes the new document NEW_ID into the batch folder DIR from the documents\n"
    "DOC1, DOC2, ... (identifiers in DIR): their pages one document after the\n"
    "other. The merged documents are kept. Prints NEW_ID.\n\n"
    "  --batch DIR   the batch folder\n"
    "  --odd-even    exactly two documents: DOC1 holds the front sides, DOC2 the\n"
    "                back sides; the pages are interleaved\n"
    "  --back        the back sides were scanned last page first\n";

// Parsed command line. ids holds NEW_ID at index 0 and the documents to merge after it, in the
// order given.
struct Options {
    std::string batch;
    std::vector<std::string> ids;  // NEW_ID first
    bool oddEven = false;
    bool back = false;
};

// Any argument not starting with "--" is an identifier, so options and identifiers may be mixed in
// any order. "--batch" consumes the next argument even if it begins with "--".
Options Parse(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--batch") {
            if (++i == args.size()) throw UsageError("--batch needs a folder");
            o.batch = args[i];
        } else if (a == "--odd-even") {
            o.oddEven = true;
        } else if (a == "--back") {
            o.back = true;
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else {
            o.ids.push_back(a);
        }
    }
    // These checks run after the whole line is read. Three ids is NEW_ID plus two sources, and
    // --odd-even needs exactly that many because it pairs a front-side document with a back-side
    // one.
    if (o.batch.empty()) throw UsageError("--batch DIR is required");
    if (o.ids.size() < 3) throw UsageError("give NEW_ID and at least two documents");
    if (o.oddEven && o.ids.size() != 3) throw UsageError("--odd-even merges exactly two documents");
    if (o.back && !o.oddEven) throw UsageError("--back goes with --odd-even");
    // Every id, the new one included, must pass IsSingleFileName, since each is joined to the
    // batch folder as ID.tif below.
    for (const auto& id : o.ids) {
        if (!IsSingleFileName(id)) throw UsageError("'" + id + "' is not a document identifier");
    }
    return o;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Options o = Parse(args);
    if (!fs::is_directory(o.batch)) {
        err << "quire merge: no such batch folder: " << o.batch << "\n";
        return 1;
    }
    // The folder is made canonical once, and every file check and the document root use that path.
    const fs::path batch = fs::canonical(o.batch);
    const std::string& newId = o.ids[0];
    // An existing NEW_ID.tif in the batch ends the command before any merge, so nothing is
    // overwritten.
    if (fs::exists(batch / (newId + ".tif"))) {
        err << "quire merge: a document named " << newId << " already exists in the batch\n";
        return 1;
    }
    DocumentCollection docs;
    // Each source must be a regular ID.tif file in the batch. Its Document object is given only
    // its DocumentID.
    for (std::size_t i = 1; i < o.ids.size(); ++i) {
        if (!fs::is_regular_file(batch / (o.ids[i] + ".tif"))) {
            err << "quire merge: no document " << o.ids[i] << " in the batch\n";
            return 1;
        }
        docs.push_back(std::make_shared<Document>());
        docs.back()->DocumentID = o.ids[i];
    }
    // host lives for the rest of Run, and the document root is set to the batch folder before the
    // helper is used.
    ConsoleHost host(err);
    SetDocumentRoot(batch.string());
    DocumentHelper helper;
    // --odd-even selects the interleaving merge, which is passed the --back flag; otherwise the
    // pages are joined one document after another.
    const bool merged = o.oddEven ? helper.MergeDocumentFor奇偶排序(newId, docs, o.back)
                                  : helper.MergeDocument(newId, docs);
    if (!merged) {
        err << "quire merge: 合并文档失败!\n";
        return 1;
    }
    // On success only the new identifier is printed, so a script can capture it.
    out << newId << "\n";
    return 0;
}

CommandRegistration registration({"merge", "merge documents of a batch into a new one", kUsage,
                                  Run});

}  // namespace
}  // namespace quire::cli
