// quire page: delete, insert, append and move pages of a document file.
// When the document has a current index beside it, the index follows the
// edit; new pages enter it unanalysed.

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <vector>

#include "cli/Command.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/FileHelpers.h"

namespace fs = std::filesystem;

namespace quire::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quire page delete FILE N\n"
    "       quire page insert SOURCE FILE POS [--all]\n"
    "       quire page append SOURCE FILE [--all]\n"
    "       quire page move FILE FROM TO\n\n"
    "Edits the pages of the multi-page TIFF FILE; pages count from 1.\n\n"
    "  delete   removes page N\n"
    "  insert   puts the first page of SOURCE (every page with --all) at\n"
    "           position POS; POS one past the last page appends\n"
    "  append   adds the first page of SOURCE (every page with --all) at the end\n"
    "  move     moves page FROM before the page now numbered TO (the page count\n"
    "           plus 1 moves it to the end)\n\n"
    "A FILE.tif.db index beside FILE that lists as many pages as FILE is updated\n"
    "to match.\n";

int PageNumber(const std::string& text, const char* what) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1 ||
        std::stoi(text) > Document::kMaxPages) {
        throw UsageError(std::string(what) + " must be a page number from 1 to 32767, not '" +
                         text + "'");
    }
    return std::stoi(text);
}

int Pages(const std::string& file) {
    ImageInstance first, second;
    return fs::exists(file) ? mdlImageProcess::TifPagesCount(first, second, file) : 0;
}

// The index of FILE when it describes FILE's present pages, else null.
DocumentPtr CurrentIndex(const fs::path& file) {
    SetDocumentRoot(file.parent_path().string());
    const std::string id = GetFileNameNoExt(file.string());
    if (!fs::exists(file.parent_path() / (id + ".tif.db"))) return nullptr;
    DocumentPtr index = GetDocumentForTifDB(id);
    if (!index || index->PageCount() != Pages(file.string())) return nullptr;
    return index;
}

// Writes the pages, renumbered 1..n, as the document's index.
bool SaveIndex(const DocumentPtr& old, std::vector<PagePtr> pages) {
    auto doc = std::make_shared<Document>();
    doc->DocumentID = old->DocumentID;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i]->PageNo = std::to_string(i + 1);
        if (!doc->AddPage(pages[i])) return false;
    }
    return SaveDocumentToTifDB(doc);
}

std::vector<PagePtr> PagesOf(const DocumentPtr& doc) {
    std::vector<PagePtr> pages;
    for (int i = 1; i <= doc->PageCount(); ++i) pages.push_back(doc->GetPage(i));
    return pages;
}

std::string Absolute(const std::string& path) { return fs::absolute(path).lexically_normal(); }

void Expect(const std::vector<std::string>& args, std::size_t operands, bool allowAll) {
    std::size_t count = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--all" && allowAll) continue;
        if (args[i].rfind("--", 0) == 0) throw UsageError("unknown option " + args[i]);
        ++count;
    }
    if (count != operands)
        throw UsageError("'" + args[0] + "' takes " + std::to_string(operands) + " arguments");
}

std::vector<std::string> Operands(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--all") operands.push_back(args[i]);
    }
    return operands;
}

int Run(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    if (args.empty()) throw UsageError("no action given");
    const std::string& action = args[0];
    const bool all = std::find(args.begin(), args.end(), "--all") != args.end();
    DocumentHelper helper;
    bool done = false;
    std::string file;
    DocumentPtr index;
    std::vector<PagePtr> pages;

    if (action == "delete") {
        Expect(args, 2, false);
        const auto ops = Operands(args);
        file = Absolute(ops[0]);
        const int page = PageNumber(ops[1], "N");
        if (!fs::is_regular_file(file)) throw std::runtime_error("no such document: " + ops[0]);
        index = CurrentIndex(file);
        done = helper.DeletePage(file, page);
        if (done && index) {
            pages = PagesOf(index);
            pages.erase(pages.begin() + (page - 1));
        }
    } else if (action == "insert" || action == "append") {
        const bool insert = action == "insert";
        Expect(args, insert ? 3 : 2, true);
        const auto ops = Operands(args);
        const std::string source = Absolute(ops[0]);
        file = Absolute(ops[1]);
        if (!fs::is_regular_file(source)) throw std::runtime_error("no such file: " + ops[0]);
        const int position = insert ? PageNumber(ops[2], "POS") : 0;
        index = CurrentIndex(file);
        const int before = Pages(file);
        done = insert ? helper.InsertPage(source, file, position, all)
                      : helper.AppendPage(source, file, all);
        if (done && index) {
            pages = PagesOf(index);
            const int added = Pages(file) - before;
            const int at = insert ? position : before + 1;
            for (int i = 0; i < added; ++i) {
                pages.insert(pages.begin() + (at - 1 + i), std::make_shared<Page>());
            }
        }
    } else if (action == "move") {
        Expect(args, 3, false);
        const auto ops = Operands(args);
        file = Absolute(ops[0]);
        const int from = PageNumber(ops[1], "FROM");
        const int to = PageNumber(ops[2], "TO");
        if (!fs::is_regular_file(file)) throw std::runtime_error("no such document: " + ops[0]);
        index = CurrentIndex(file);
        ImageInstance extract, count, insert, remove;
        done = mdlDocumentHelper::MovePage(extract, count, insert, remove, file, from, to, true);
        if (done && index) {
            pages = PagesOf(index);
            PagePtr moved = pages[from - 1];
            pages.insert(pages.begin() + (to - 1), moved);
            pages.erase(pages.begin() + (to < from ? from : from - 1));
        }
    } else {
        throw UsageError("unknown action '" + action + "'");
    }

    if (!done) {
        err << "quire page: " << action << " failed for " << file << " (see the log)\n";
        return 1;
    }
    if (index && !SaveIndex(index, pages)) {
        err << "quire page: the pages were changed but the index "
            << GetTifDBFullPath(index->DocumentID) << " could not be updated (see the log)\n";
        return 1;
    }
    return 0;
}

CommandRegistration registration({"page", "delete, insert, append or move pages", kUsage, Run});

}  // namespace
}  // namespace quire::cli
