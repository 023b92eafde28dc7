#include "scan/docops/PageEditHistory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "scan/imaging/AtomicFile.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

constexpr const char* kLogSource = "PageEditHistory";
constexpr const char* kJournalName = "journal";
constexpr const char* kJournalHeader = "quire-page-history 1";

// The files that make one version of a document: the document, its index
// and its first-page thumbnail. Each may be missing.
constexpr std::array<const char*, 3> kRoles = {"doc", "db", "thumb"};

fs::path RolePath(const fs::path& document, std::size_t role) {
    switch (role) {
        case 0:
            return document;
        case 1:
            return document.parent_path() / (GetFileNameNoExt(document.string()) + ".tif.db");
        default:
            return fs::path(document.string() + "_B");
    }
}

struct KeptFile {
    bool present = false;
    std::string name;  // in the document's history folder
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds, to notice a kept file written in place
};

struct Version {
    std::int64_t time = 0;  // when it was kept: the oldest steps go first
    std::string label;      // the edit that made this version
    std::array<KeptFile, kRoles.size()> files;
};

struct Journal {
    int cursor = -1;  // the version the document is at; -1: no history
    long next = 1;    // the number of the next kept file
    std::vector<Version> versions;
};

struct Stat {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;
};

Stat StatOf(const fs::path& path) {
    struct stat st {};
    Stat s;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return s;
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    }
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("not a plain file: " + path.string());
    s.present = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<std::uintmax_t>(st.st_size);
    s.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) throw std::runtime_error("cannot compare " + a.string() + " and " + b.string());
    std::vector<char> bx(1 << 16), by(1 << 16);
    for (;;) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount()) return false;
        if (!std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
        if (x.gcount() == 0 || x.eof() || y.eof()) return x.eof() == y.eof();
    }
}

// ---- The journal: a small text file per document, replaced whole.

std::string Serialize(const Journal& j) {
    std::ostringstream out;
    out << kJournalHeader << "\ncursor " << j.cursor << "\nnext " << j.next << "\n";
    for (const Version& v : j.versions) {
        out << "version " << v.time << " " << v.label << "\n";
        for (std::size_t r = 0; r < kRoles.size(); ++r) {
            const KeptFile& f = v.files[r];
            out << "file " << kRoles[r] << " " << (f.present ? 1 : 0);
            if (f.present) out << " " << f.size << " " << f.mtime << " " << f.name;
            out << "\n";
        }
    }
    return out.str();
}

Journal Parse(const std::string& text, const fs::path& where) {
    const auto bad = [&] { return std::runtime_error("unreadable history " + where.string()); };
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader) throw bad();
    Journal j;
    std::string word;
    if (!(in >> word >> j.cursor) || word != "cursor") throw bad();
    if (!(in >> word >> j.next) || word != "next") throw bad();
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream v(line);
        Version version;
        if (!(v >> word >> version.time) || word != "version") throw bad();
        v.get();
        std::getline(v, version.label);
        for (std::size_t r = 0; r < kRoles.size(); ++r) {
            if (!std::getline(in, line)) throw bad();
            std::istringstream f(line);
            std::string role;
            int present = 0;
            KeptFile& kept = version.files[r];
            if (!(f >> word >> role >> present) || word != "file" || role != kRoles[r]) throw bad();
            kept.present = present == 1;
            if (kept.present && !(f >> kept.size >> kept.mtime >> kept.name)) throw bad();
            if (kept.present && (kept.name.find('/') != std::string::npos || kept.name == ".." ||
                                 kept.name == ".")) {
                throw bad();
            }
        }
        j.versions.push_back(std::move(version));
    }
    if (j.cursor < -1 || j.cursor >= static_cast<int>(j.versions.size()) ||
        (j.cursor == -1) != j.versions.empty()) {
        throw bad();
    }
    return j;
}

// ---- The batch lock: an exclusive lock on the hidden folder.

class BatchLock {
  public:
    explicit BatchLock(const fs::path& root) {
        std::error_code ec;
        fs::create_directory(root, ec);
        if (ec) throw std::system_error(ec, "cannot create " + root.string());
        fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), root.string());
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int e = errno;
                ::close(fd_);
                throw std::system_error(e, std::generic_category(), "cannot lock " + root.string());
            }
        }
    }
    ~BatchLock() { ::close(fd_); }
    BatchLock(const BatchLock&) = delete;
    BatchLock& operator=(const BatchLock&) = delete;

  private:
    int fd_ = -1;
};

fs::path HistoryRoot(const fs::path& batch) { return batch / kHistoryFolderName; }

// One document's history, read under the batch lock.
class DocumentHistory {
  public:
    explicit DocumentHistory(const fs::path& document)
        : document_(document),
          folder_(HistoryRoot(document.parent_path()) / document.filename()),
          journalPath_(folder_ / kJournalName) {
        if (!fs::exists(journalPath_)) return;
        std::ifstream in(journalPath_, std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        if (!in.good() && !in.eof())
            throw std::runtime_error("cannot read " + journalPath_.string());
        journal_ = Parse(text, journalPath_);
    }

    Journal& journal() { return journal_; }
    const fs::path& folder() const { return folder_; }

    void Save() {
        const std::string text = Serialize(journal_);
        imaging::WriteFileAtomically(journalPath_, text.data(), text.size());
    }

    // Whether the kept file still holds what was kept (nothing wrote into it
    // in place, which would have changed the document too).
    bool Intact(const KeptFile& f) const {
        if (!f.present) return true;
        const Stat s = StatOf(folder_ / f.name);
        return s.present && s.size == f.size && s.mtime == f.mtime;
    }

    // Whether the document's files are those of the version.
    bool Matches(const Version& v) const {
        for (std::size_t r = 0; r < kRoles.size(); ++r) {
            const KeptFile& f = v.files[r];
            const fs::path live = RolePath(document_, r);
            const Stat now = StatOf(live);
            if (now.present != f.present) return false;
            if (!f.present) continue;
            if (!Intact(f)) return false;
            const Stat kept = StatOf(folder_ / f.name);
            if (now.dev == kept.dev && now.ino == kept.ino) continue;
            // Another file of the same bytes (an index saved again) is the
            // same version.
            if (now.size != kept.size || !SameBytes(live, folder_ / f.name)) return false;
        }
        return true;
    }

    bool AtCursor() const {
        return journal_.cursor >= 0 && Matches(journal_.versions[journal_.cursor]);
    }

    Version Keep(const std::string& label) {
        fs::create_directories(folder_);
        Version v;
        v.time = Now();
        v.label = label;
        for (std::size_t r = 0; r < kRoles.size(); ++r) {
            const fs::path live = RolePath(document_, r);
            if (!StatOf(live).present) continue;
            KeptFile& f = v.files[r];
            f.name = "v" + std::to_string(journal_.next++) + "." + kRoles[r];
            const fs::path kept = folder_ / f.name;
            std::error_code ec;
            fs::remove(kept, ec);
            fs::create_hard_link(live, kept, ec);
            if (ec) fs::copy_file(live, kept);
            const Stat s = StatOf(kept);
            f.present = true;
            f.size = s.size;
            f.mtime = s.mtime;
        }
        return v;
    }

    // Gives the version's kept document bytes of its own when it shares
    // them with the live document, so that a write into the live file
    // leaves it as it was.
    bool Unshare(Version& v) {
        KeptFile& f = v.files[0];
        if (!f.present) return false;
        const fs::path kept = folder_ / f.name;
        const Stat live = StatOf(document_), mine = StatOf(kept);
        if (!live.present || live.dev != mine.dev || live.ino != mine.ino) return false;
        const fs::path work = folder_ / (".copy" + std::to_string(::getpid()) + "." + f.name);
        std::error_code ec;
        fs::remove(work, ec);
        fs::copy_file(kept, work);
        fs::rename(work, kept);
        const Stat copy = StatOf(kept);
        f.size = copy.size;
        f.mtime = copy.mtime;
        return true;
    }

    void Drop(const Version& v) {
        for (const KeptFile& f : v.files) {
            if (!f.present) continue;
            std::error_code ec;
            fs::remove(folder_ / f.name, ec);
        }
    }

    void DropAll() {
        for (const Version& v : journal_.versions) Drop(v);
        journal_.versions.clear();
        journal_.cursor = -1;
    }

    // Puts the version's files back under the document's names, each by a
    // rename of a link made in the history folder, so the document is whole
    // at every moment.
    void Restore(const Version& v) {
        for (std::size_t r = 0; r < kRoles.size(); ++r) {
            const KeptFile& f = v.files[r];
            const fs::path live = RolePath(document_, r);
            if (!f.present) {
                std::error_code ec;
                fs::remove(live, ec);
                if (ec) throw std::system_error(ec, "cannot remove " + live.string());
                continue;
            }
            const fs::path work =
                folder_ / (".restore" + std::to_string(::getpid()) + "." + f.name);
            std::error_code ec;
            fs::remove(work, ec);
            fs::create_hard_link(folder_ / f.name, work, ec);
            if (ec) fs::copy_file(folder_ / f.name, work);
            fs::rename(work, live);
        }
    }

  private:
    fs::path document_;
    fs::path folder_;
    fs::path journalPath_;
    Journal journal_;
};

void LogFailure(const std::string& what, const fs::path& document, const std::exception& e) {
    WriteLog("PageEditHistory-" + what + "-" + document.string() + ": " + e.what(), kLogSource);
}

// Every document history of the batch, for the size bound.
std::vector<fs::path> HistoryFolders(const fs::path& root) {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    }
    return folders;
}

std::uintmax_t UsageUnlocked(const fs::path& root) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::uintmax_t total = 0;
    for (const fs::path& folder : HistoryFolders(root)) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (seen.insert({st.st_dev, st.st_ino}).second) {
                total += static_cast<std::uintmax_t>(st.st_size);
            }
        }
    }
    return total;
}

// Drops the oldest undo steps of the batch until its history fits; the
// version each document is at always stays.
void FitBound(const fs::path& batch, std::uintmax_t bound) {
    const fs::path root = HistoryRoot(batch);
    while (UsageUnlocked(root) > bound) {
        std::unique_ptr<DocumentHistory> oldest;
        std::int64_t oldestTime = std::numeric_limits<std::int64_t>::max();
        for (const fs::path& folder : HistoryFolders(root)) {
            auto h = std::make_unique<DocumentHistory>(batch / folder.filename());
            const Journal& j = h->journal();
            if (j.cursor > 0 && j.versions.front().time < oldestTime) {
                oldestTime = j.versions.front().time;
                oldest = std::move(h);
            }
        }
        if (!oldest) return;
        Journal& j = oldest->journal();
        oldest->Drop(j.versions.front());
        j.versions.erase(j.versions.begin());
        --j.cursor;
        oldest->Save();
    }
}

}  // namespace

PageEditHistory::PageEditHistory(fs::path document, std::uintmax_t boundBytes)
    : document_(fs::absolute(std::move(document)).lexically_normal()), bound_(boundBytes) {}

bool PageEditHistory::Begin(bool writesInPlace) {
    try {
        // Undo never takes a document away: a document made by the edit has
        // no step before it.
        if (!fs::is_regular_file(document_)) return false;
        BatchLock lock(HistoryRoot(document_.parent_path()));
        DocumentHistory h(document_);
        Journal& j = h.journal();
        bool changed = false;
        if (!h.AtCursor()) {
            // First edit, or the document was changed by someone else since:
            // what the history held no longer leads to it.
            h.DropAll();
            j.versions.push_back(h.Keep(""));
            j.cursor = 0;
            changed = true;
        }
        if (writesInPlace && h.Unshare(j.versions[j.cursor])) changed = true;
        if (changed) h.Save();
        return true;
    } catch (const std::exception& e) {
        LogFailure("Begin", document_, e);
        return false;
    }
}

bool PageEditHistory::Commit(const std::string& label) {
    try {
        const fs::path batch = document_.parent_path();
        BatchLock lock(HistoryRoot(batch));
        {
            DocumentHistory h(document_);
            Journal& j = h.journal();
            if (j.cursor < 0) return false;  // Begin kept nothing
            if (h.AtCursor()) return true;   // the edit changed nothing
            for (std::size_t i = j.cursor + 1; i < j.versions.size(); ++i) h.Drop(j.versions[i]);
            j.versions.resize(j.cursor + 1);
            std::string oneLine = label;
            std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
            j.versions.push_back(h.Keep(oneLine));
            j.cursor = static_cast<int>(j.versions.size()) - 1;
            h.Save();
        }
        FitBound(batch, bound_);
        return true;
    } catch (const std::exception& e) {
        LogFailure("Commit", document_, e);
        return false;
    }
}

HistoryOutcome PageEditHistory::Undo() { return Step(true); }
HistoryOutcome PageEditHistory::Redo() { return Step(false); }

HistoryOutcome PageEditHistory::Step(bool undo) {
    HistoryOutcome outcome;
    try {
        BatchLock lock(HistoryRoot(document_.parent_path()));
        DocumentHistory h(document_);
        Journal& j = h.journal();
        const int target = undo ? j.cursor - 1 : j.cursor + 1;
        if (j.cursor < 0 || target < 0 || target >= static_cast<int>(j.versions.size())) {
            outcome.message = undo ? kHistoryNothingToUndo : kHistoryNothingToRedo;
            return outcome;
        }
        outcome.label = j.versions[undo ? j.cursor : target].label;
        if (!h.AtCursor()) {
            outcome.result = HistoryResult::ChangedOutside;
            outcome.message = kHistoryChangedOutside;
            return outcome;
        }
        const Version& version = j.versions[target];
        for (const KeptFile& f : version.files) {
            if (!h.Intact(f)) {
                outcome.result = HistoryResult::Failed;
                outcome.message = kHistoryDamaged;
                return outcome;
            }
        }
        h.Restore(version);
        j.cursor = target;
        h.Save();
        outcome.result = HistoryResult::Done;
    } catch (const std::exception& e) {
        LogFailure(undo ? "Undo" : "Redo", document_, e);
        outcome.result = HistoryResult::Failed;
        outcome.message = std::string(undo ? "撤销失败：" : "重做失败：") + e.what();
    }
    return outcome;
}

int PageEditHistory::UndoSteps() const {
    try {
        const fs::path root = HistoryRoot(document_.parent_path());
        if (!fs::is_directory(root)) return 0;
        BatchLock lock(root);
        DocumentHistory h(document_);
        return h.AtCursor() ? h.journal().cursor : 0;
    } catch (const std::exception& e) {
        LogFailure("UndoSteps", document_, e);
        return 0;
    }
}

int PageEditHistory::RedoSteps() const {
    try {
        const fs::path root = HistoryRoot(document_.parent_path());
        if (!fs::is_directory(root)) return 0;
        BatchLock lock(root);
        DocumentHistory h(document_);
        const Journal& j = h.journal();
        return h.AtCursor() ? static_cast<int>(j.versions.size()) - 1 - j.cursor : 0;
    } catch (const std::exception& e) {
        LogFailure("RedoSteps", document_, e);
        return 0;
    }
}

std::uintmax_t PageEditHistory::BatchUsage(const fs::path& batchFolder) {
    const fs::path root = HistoryRoot(batchFolder);
    if (!fs::is_directory(root)) return 0;
    BatchLock lock(root);
    return UsageUnlocked(root);
}

bool PageEditHistory::ClearBatch(const fs::path& batchFolder) {
    const fs::path root = HistoryRoot(batchFolder);
    try {
        if (!fs::is_directory(fs::symlink_status(root))) return true;
        {
            BatchLock lock(root);
            for (const fs::path& folder : HistoryFolders(root)) fs::remove_all(folder);
        }
        fs::remove_all(root);
        return true;
    } catch (const std::exception& e) {
        LogFailure("ClearBatch", batchFolder, e);
        return false;
    }
}

RecordedEdit::RecordedEdit(const fs::path& document, std::string label, std::uintmax_t boundBytes,
                           bool writesInPlace)
    : history_(document, boundBytes),
      label_(std::move(label)),
      open_(history_.Begin(writesInPlace)) {}

RecordedEdit::~RecordedEdit() { Commit(); }

void RecordedEdit::Commit() {
    if (!open_) return;
    open_ = false;
    history_.Commit(label_);
}

}  // namespace quire
