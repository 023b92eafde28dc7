// quire page: delete, insert, append and move pages of a document file, and
// undo or redo them. When the document has a current index beside it, the
// index follows the edit; new pages enter it unanalysed. Every edit is a step
// of the batch's undo history, which the workstation shares.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <vector>

#include "cli/Command.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/docops/SourcePages.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/PageHistorySetting.h"
#include "scan/imaging/AtomicFile.h"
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
    "       quire page move FILE FROM TO\n"
    "       quire page undo FILE\n"
    "       quire page redo FILE\n\n"
    "Edits the pages of the multi-page TIFF FILE; pages count from 1.\n\n"
    "  delete   removes page N\n"
    "  insert   puts the first page of SOURCE (every page with --all) at\n"
    "           position POS; POS one past the last page appends\n"
    "  append   adds the first page of SOURCE (every page with --all) at the end\n"
    "  move     moves page FROM before the page now numbered TO (the page count\n"
    "           plus 1 moves it to the end)\n"
    "  undo     takes back the last page edit of FILE, made here or in the\n"
    "           workstation, and puts FILE, its index and thumbnail back as\n"
    "           they were, byte for byte\n"
    "  redo     makes the edit undone last again\n\n"
    "A FILE.tif.db index beside FILE that lists as many pages as FILE is updated\n"
    "to match; one that lists another number of pages no longer describes FILE\n"
    "and is removed (it is built again from FILE when FILE is next opened).\n"
    "Undo and redo refuse a FILE that was changed since by something else, and\n"
    "the history is removed when the batch is closed or exported.\n";

// Allowing at most five digits keeps stoi clear of overflow before the range check against
// Document::kMaxPages.
int PageNumber(const std::string& text, const char* what) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1 ||
        std::stoi(text) > Document::kMaxPages) {
        throw UsageError(std::string(what) + " must be a page number from 1 to 32767, not '" +
                         text + "'");
    }
    return std::stoi(text);
}

// A missing file counts as 0 pages, which lets insert and append target a file that does not exist
// yet.
int Pages(const std::string& file) {
    ImageInstance first, second;
    return fs::exists(file) ? mdlImageProcess::TifPagesCount(first, second, file) : 0;
}

// Refuses a file longer than a document before anything changes.
void RefuseTooLong(const std::string& file) {
    // Only an existing file can be refused, and it is refused when Pages reports fewer than 1
    // page.
    if (fs::exists(file) && Pages(file) < 1) throw std::runtime_error(TooLong(file));
}

// The index sits beside FILE as NAME.tif.db, where NAME is what GetFileNameNoExt gives for FILE.
fs::path IndexPath(const fs::path& file) {
    return file.parent_path() / (GetFileNameNoExt(file.string()) + ".tif.db");
}

// The index beside FILE as the edit found it.
struct TakenIndex {
    bool existed = false;
    std::string bytes;
    DocumentPtr current;  // null unless it describes FILE's present pages
};

// The index is taken away before FILE changes, so that a run stopped
// between the two leaves no index listing pages the file no longer has in
// that order. One that already lists another number of pages does not
// describe FILE and stays away: the viewer builds a new one from the file
// when it next loads it.
TakenIndex TakeIndex(const fs::path& file) {
    TakenIndex taken;
    const fs::path path = IndexPath(file);
    // symlink_status makes a symbolic link at the index path count as no index.
    if (!fs::is_regular_file(fs::symlink_status(path))) return taken;
    taken.existed = true;
    std::ifstream in(path, std::ios::binary);
    // The raw bytes are kept so that PutBack can restore the index exactly if the edit fails.
    taken.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + path.string());
    // The document root must point at FILE's folder before GetDocumentForTifDB, which is given
    // only the bare name.
    SetDocumentRoot(file.parent_path().string());
    taken.current = GetDocumentForTifDB(GetFileNameNoExt(file.string()));
    // The comparison uses the file's pages before the edit. A mismatch keeps the bytes for PutBack
    // but drops the parsed index, so a successful edit leaves no index behind.
    if (taken.current && taken.current->PageCount() != Pages(file.string()))
        taken.current = nullptr;
    if (!fs::remove(path)) throw std::runtime_error("cannot remove " + path.string());
    return taken;
}

// A failed edit left FILE as it was: its index goes back as it was too.
void PutBack(const fs::path& file, const TakenIndex& taken) {
    // Nothing is written when there was no index. A stale index is restored as well, since the
    // file itself was not changed.
    if (taken.existed) {
        imaging::WriteFileAtomically(IndexPath(file), taken.bytes.data(), taken.bytes.size());
    }
}

// Writes the pages, renumbered 1..n, as the index of FILE, replacing the
// file whole.
void SaveIndex(const fs::path& file, const std::string& id, std::vector<PagePtr> pages) {
    // Pages are renumbered in their new order: deleting page 2 of five turns the old pages 3..5
    // into "2".."4".
    Document doc;
    doc.DocumentID = id;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i]->PageNo = std::to_string(i + 1);
        if (!doc.AddPage(pages[i]))
            throw std::runtime_error("cannot list page " + pages[i]->PageNo);
    }
    const std::string xml = DocumentIndexXml(doc);
    imaging::WriteFileAtomically(IndexPath(file), xml.data(), xml.size());
}

// Page 1 lands at index 0, so page n is pages[n - 1] below.
std::vector<PagePtr> PagesOf(const DocumentPtr& doc) {
    std::vector<PagePtr> pages;
    for (int i = 1; i <= doc->PageCount(); ++i) pages.push_back(doc->GetPage(i));
    return pages;
}

std::string Absolute(const std::string& path) { return fs::absolute(path).lexically_normal(); }

// Counts the arguments after the action. "--all" is skipped only where it is allowed; otherwise it
// fails as an unknown option.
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

// Called after Expect, so the operand count is already known to match.
std::vector<std::string> Operands(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--all") operands.push_back(args[i]);
    }
    return operands;
}

int UndoOrRedo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Expect(args, 1, false);
    const bool undo = args[0] == "undo";
    const std::string file = Absolute(Operands(args)[0]);
    if (!fs::is_regular_file(file)) throw std::runtime_error("no such document: " + args[1]);
    // The history bound is read from the data ini file. The outcome carries the label printed on
    // success or the message printed on failure.
    PageEditHistory history(file, PageHistoryBound(DataIniPath()));
    const HistoryOutcome outcome = undo ? history.Undo() : history.Redo();
    if (!outcome.Done()) {
        err << "quire page: " << args[0] << ": " << outcome.message << "\n";
        return 1;
    }
    out << (undo ? "undone: " : "redone: ") << outcome.label << "\n";
    return 0;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) throw UsageError("no action given");
    const std::string& action = args[0];
    if (action == "undo" || action == "redo") return UndoOrRedo(args, out, err);
    // step is filled before TakeIndex and before the edit, and stays alive until Run returns on
    // every path.
    std::optional<RecordedEdit> step;
    // A single page put after the last one is appended into the file itself.
    const auto record = [&](const std::string& document, bool atEnd = false) {
        step.emplace(document, action, PageHistoryBound(DataIniPath()), atEnd);
    };
    // --all is searched for in the whole list; Expect rejects it for the actions that do not take
    // it.
    const bool all = std::find(args.begin(), args.end(), "--all") != args.end();
    DocumentHelper helper;
    bool done = false;
    std::string file;
    TakenIndex taken;
    DocumentPtr index;
    std::vector<PagePtr> pages;

    if (action == "delete") {
        Expect(args, 2, false);
        const auto ops = Operands(args);
        file = Absolute(ops[0]);
        const int page = PageNumber(ops[1], "N");
        if (!fs::is_regular_file(file)) throw std::runtime_error("no such document: " + ops[0]);
        // Every action follows the same order: validate, refuse a file that is too long, record
        // the step, take the index away, then edit the file.
        RefuseTooLong(file);
        record(file);
        taken = TakeIndex(file);
        index = taken.current;
        done = helper.DeletePage(file, page);
        if (done && index) {
            pages = PagesOf(index);
            // Drops the index entry at page - 1, matching the page the file lost.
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
        RefuseTooLong(source);
        RefuseTooLong(file);
        // atEnd is set only for a single page placed right after the last one: append without
        // --all, or insert at POS equal to the page count plus 1. For a 3-page file, "insert SRC
        // FILE 4" qualifies and "insert SRC FILE 3" does not.
        record(file, !all && (!insert || position == Pages(file) + 1));
        taken = TakeIndex(file);
        index = taken.current;
        // before is counted once the index is gone but before the edit, so added below is the
        // number of pages the edit actually put in.
        const int before = Pages(file);
        done = insert ? helper.InsertPage(source, file, position, all)
                      : helper.AppendPage(source, file, all);
        if (done && index) {
            pages = PagesOf(index);
            const int added = Pages(file) - before;
            const int at = insert ? position : before + 1;
            for (int i = 0; i < added; ++i) {
                // Empty Page objects are placed from position at onward: inserting two pages at 2
                // into A B C gives A, new, new, B, C.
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
        RefuseTooLong(file);
        // TO equal to the page count plus 1 is the move to the end.
        record(file, to == Pages(file) + 1);
        taken = TakeIndex(file);
        index = taken.current;
        ImageInstance extract, count, insert, remove;
        done = mdlDocumentHelper::MovePage(extract, count, insert, remove, file, from, to, true);
        if (done && index) {
            pages = PagesOf(index);
            PagePtr moved = pages[from - 1];
            // The copy is inserted first and the old entry erased after. For A B C D E with FROM 2
            // and TO 5, inserting at index 4 gives A B C D B E, and erasing index 1 gives A C D B
            // E. With FROM 4 and TO 2, the copy lands at index 1 and the old entry, now at index
            // 4, is erased, giving A D B C E.
            pages.insert(pages.begin() + (to - 1), moved);
            pages.erase(pages.begin() + (to < from ? from : from - 1));
        }
    } else {
        throw UsageError("unknown action '" + action + "'");
    }

    if (!done) {
        err << "quire page: " << action << " failed for " << file << " (see the log)\n";
        // The file was left as it was, so its index bytes go back too.
        PutBack(file, taken);
        return 1;
    }
    // index is null when there was no index or only a stale one, and then no index is written.
    if (index) {
        try {
            SaveIndex(file, index->DocumentID, pages);
        } catch (const std::exception& e) {
            // The file edit stands, so the index stays removed; per the usage text, it is built
            // again from the file when the file is next opened.
            err << "quire page: the pages were changed but the index " << IndexPath(file).string()
                << " could not be written: " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}

CommandRegistration registration({"page", "delete, insert, append or move pages", kUsage, Run});

}  // namespace
}  // namespace quire::cli
