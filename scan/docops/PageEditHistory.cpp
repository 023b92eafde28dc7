#include "scan/docops/PageEditHistory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "scan/docops/BatchRunHistory.h"
#include "scan/docops/HistoryDelta.h"
#include "scan/docops/HistoryStore.h"
#include "scan/imaging/AtomicFile.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire {
namespace history {

fs::path HistoryRoot(const fs::path& batch) { return batch / kHistoryFolderName; }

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

void LinkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
}

namespace {

// The workstation holds the history of the batch it has open: a read lock
// (an open-file-description lock, so that it is the lock of this hold and
// not of every descriptor of the process) on a file in the hidden folder,
// taken under the batch lock whenever the history is touched. A batch is
// cleared only when no one else holds it, so closing a batch shared by two
// workstations leaves the other's steps alone.
constexpr const char* kHoldFileName = ".open";

std::mutex& HoldMutex() {
    static std::mutex m;
    return m;
}

// The batches this process holds, with the locked descriptor (-1: none yet).
std::map<std::string, int>& Holds() {
    static std::map<std::string, int> holds;
    return holds;
}

std::string HoldKey(const fs::path& batch) {
    return fs::absolute(batch).lexically_normal().string();
}

bool SameFile(int fd, const fs::path& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void RefreshHold(const fs::path& root) {
    std::lock_guard guard(HoldMutex());
    const auto it = Holds().find(HoldKey(root.parent_path()));
    if (it == Holds().end()) return;
    const fs::path file = root / kHoldFileName;
    if (it->second >= 0) {
        if (SameFile(it->second, file)) return;
        ::close(it->second);  // the history was cleared since
        it->second = -1;
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return;
    }
    it->second = fd;
}

// Whether a hold other than this process's own is on the batch (called
// under the batch lock).
bool HeldByOthers(const fs::path& root) {
    const fs::path file = root / kHoldFileName;
    int own = -1;
    {
        std::lock_guard guard(HoldMutex());
        const auto it = Holds().find(HoldKey(root.parent_path()));
        if (it != Holds().end() && it->second >= 0 && SameFile(it->second, file)) own = it->second;
    }
    const int fd = own >= 0 ? own : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;  // no hold file: no one holds it
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool others = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (fd != own) ::close(fd);
    return others;
}

}  // namespace

BatchLock::BatchLock(const fs::path& root) {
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
    RefreshHold(root);
}

BatchLock::~BatchLock() { ::close(fd_); }

}  // namespace history

namespace {

using namespace history;

constexpr const char* kLogSource = "PageEditHistory";
constexpr const char* kJournalName = "journal";
constexpr const char* kJournalHeader = "quire-page-history 2";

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
    // How the document of a version other than the current one is kept:
    // whole (0), or as a delta against the next version towards the current
    // one (+1: the newer, -1: the older), restoring `fullSize` bytes.
    // Deltas always point towards the current version, which is whole, so
    // every chain ends there or at a whole version before it.
    int delta = 0;
    std::uintmax_t fullSize = 0;
    bool wholeByChoice = false;  // a delta would not have been smaller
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

// ---- The journal: a small text file per document, replaced whole.

std::string Serialize(const Journal& j) {
    std::ostringstream out;
    out << kJournalHeader << "\ncursor " << j.cursor << "\nnext " << j.next << "\n";
    for (const Version& v : j.versions) {
        out << "version " << v.time << " " << v.label << "\n";
        for (std::size_t r = 0; r < kRoles.size(); ++r) {
            const KeptFile& f = v.files[r];
            out << "file " << kRoles[r] << " " << (f.present ? 1 : 0);
            if (f.present) {
                out << " " << f.size << " " << f.mtime << " " << f.name;
                if (f.delta != 0) out << " delta " << f.delta << " " << f.fullSize;
                if (f.wholeByChoice) out << " whole";
            }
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
            if (kept.present && r == 0 && (f >> word)) {
                if (word == "delta") {
                    if (!(f >> kept.delta >> kept.fullSize) ||
                        (kept.delta != 1 && kept.delta != -1))
                        throw bad();
                } else if (word == "whole") {
                    kept.wholeByChoice = true;
                } else {
                    throw bad();
                }
            }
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
    // Deltas point towards the current version; anything else could loop.
    for (int i = 0; i < static_cast<int>(j.versions.size()); ++i) {
        const int delta = j.versions[i].files[0].delta;
        if (delta != 0 && (i == j.cursor || delta != (i < j.cursor ? 1 : -1))) throw bad();
    }
    return j;
}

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
            f.name = NewName(kRoles[r]);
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

    // The bytes of version `i`'s document, through the deltas down to the
    // whole version they start from; each delta's checksum is checked.
    Bytes DocumentBytes(int i) const {
        const KeptFile& f = journal_.versions.at(i).files[0];
        if (!Intact(f)) throw DeltaDamaged("kept version " + f.name + " was changed");
        if (f.delta == 0) return Bytes::MapFile(folder_ / f.name);
        return ApplyDelta(DocumentBytes(i + f.delta), folder_ / f.name, f.fullSize);
    }

    std::string NewName(const char* role) {
        return "v" + std::to_string(journal_.next++) + "." + role;
    }

    // Keeps version `i`'s document whole again (it becomes the current one).
    void MakeWhole(int i) {
        KeptFile& f = journal_.versions.at(i).files[0];
        if (!f.present || f.delta == 0) return;
        const Bytes bytes = DocumentBytes(i);
        const std::string name = NewName("doc");
        WriteNewFile(folder_ / name, bytes.data(), bytes.size());
        const Stat s = StatOf(folder_ / name);
        std::error_code ec;
        fs::remove(folder_ / f.name, ec);
        f = KeptFile{};
        f.present = true;
        f.name = name;
        f.size = s.size;
        f.mtime = s.mtime;
    }

    // Keeps every document version that is not the current one or next to
    // it as a delta against its neighbour towards the current one; the
    // neighbours stay whole, so one undo or redo is a rename.
    void Compact() {
        const int c = journal_.cursor;
        for (int i = 0; i < static_cast<int>(journal_.versions.size()); ++i) {
            KeptFile& f = journal_.versions[i].files[0];
            if (std::abs(i - c) < 2 || !f.present || f.delta != 0 || f.wholeByChoice) continue;
            const int towards = i < c ? 1 : -1;
            if (!journal_.versions[i + towards].files[0].present) continue;
            const std::string name = NewName("delta");
            const std::uintmax_t size =
                WriteDelta(DocumentBytes(i + towards), folder_ / f.name, folder_ / name);
            if (size == 0) {
                f.wholeByChoice = true;
                continue;
            }
            const Stat whole = StatOf(folder_ / f.name), s = StatOf(folder_ / name);
            std::error_code ec;
            fs::remove(folder_ / f.name, ec);
            f.name = name;
            f.fullSize = whole.size;
            f.size = s.size;
            f.mtime = s.mtime;
            f.delta = towards;
        }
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
std::vector<fs::path> DocumentFolders(const fs::path& root) {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == kRunsFolderName) continue;
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    }
    return folders;
}

std::uintmax_t UsageUnlocked(const fs::path& root) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::uintmax_t total = 0;
    std::vector<fs::path> folders = DocumentFolders(root);
    folders.push_back(root / kRunsFolderName);
    for (const fs::path& folder : folders) {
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

}  // namespace

// Fits the batch's history into its bound: the versions kept whole become
// deltas first, then the oldest undo steps of the batch go, document and
// batch-run steps alike. The version each document is at always stays.
void history::FitBound(const fs::path& batch, std::uintmax_t bound) {
    const fs::path root = HistoryRoot(batch);
    if (UsageUnlocked(root) <= bound) return;
    for (const fs::path& folder : DocumentFolders(root)) {
        try {
            DocumentHistory h(batch / folder.filename());
            if (h.journal().cursor < 0) continue;
            h.Compact();
            h.Save();
        } catch (const std::exception& e) {
            WriteLog("PageEditHistory-Compact-" + folder.string() + ": " + e.what(), kLogSource);
        }
    }
    while (UsageUnlocked(root) > bound) {
        std::unique_ptr<DocumentHistory> oldest;
        std::int64_t oldestTime = std::numeric_limits<std::int64_t>::max();
        for (const fs::path& folder : DocumentFolders(root)) {
            auto h = std::make_unique<DocumentHistory>(batch / folder.filename());
            const Journal& j = h->journal();
            if (j.cursor > 0 && j.versions.front().time < oldestTime) {
                oldestTime = j.versions.front().time;
                oldest = std::move(h);
            }
        }
        if (OldestRunStepTime(batch) < oldestTime) {
            if (!DropOldestRunStep(batch)) return;
            continue;
        }
        if (!oldest) return;
        Journal& j = oldest->journal();
        oldest->Drop(j.versions.front());
        j.versions.erase(j.versions.begin());
        --j.cursor;
        oldest->Save();
    }
}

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
            // The version two steps back becomes the pages that changed.
            h.Compact();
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
        for (const KeptFile& f : j.versions[target].files) {
            if (!h.Intact(f)) {
                outcome.result = HistoryResult::Failed;
                outcome.message = kHistoryDamaged;
                return outcome;
            }
        }
        try {
            h.MakeWhole(target);
        } catch (const DeltaDamaged& e) {
            LogFailure(undo ? "Undo" : "Redo", document_, e);
            outcome.result = HistoryResult::Failed;
            outcome.message = kHistoryDamaged;
            return outcome;
        }
        h.Save();
        h.Restore(j.versions[target]);
        j.cursor = target;
        h.Save();
        outcome.result = HistoryResult::Done;
        try {
            // Versions put back whole may be more than the bound holds.
            FitBound(document_.parent_path(), bound_);
        } catch (const std::exception& e) {
            LogFailure("Bound", document_, e);
        }
    } catch (const std::exception& e) {
        LogFailure(undo ? "Undo" : "Redo", document_, e);
        outcome.result = HistoryResult::Failed;
        outcome.message = std::string(undo ? "撤销失败：" : "重做失败：") + e.what();
    }
    return outcome;
}

std::optional<std::int64_t> NextPageStepTime(const fs::path& document, bool undo) {
    const fs::path document_ = fs::absolute(document).lexically_normal();
    try {
        const fs::path root = HistoryRoot(document_.parent_path());
        if (!fs::is_directory(root)) return std::nullopt;
        BatchLock lock(root);
        DocumentHistory h(document_);
        const Journal& j = h.journal();
        const int step = undo ? j.cursor : j.cursor + 1;
        if (!h.AtCursor() || step < 1 || step >= static_cast<int>(j.versions.size()))
            return std::nullopt;
        return j.versions[step].time;
    } catch (const std::exception& e) {
        LogFailure("NextStepTime", document_, e);
        return std::nullopt;
    }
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
        BatchLock lock(root);
        if (HeldByOthers(root)) {
            WriteLog("PageEditHistory-ClearBatch-" + batchFolder.string() +
                         ": kept, another workstation has the batch open",
                     kLogSource);
            return true;
        }
        fs::remove_all(root);
        return true;
    } catch (const std::exception& e) {
        LogFailure("ClearBatch", batchFolder, e);
        return false;
    }
}

void HoldBatchHistory(const fs::path& batchFolder) {
    std::lock_guard guard(HoldMutex());
    Holds().emplace(HoldKey(batchFolder), -1);
}

void ReleaseBatchHistory(const fs::path& batchFolder) {
    std::lock_guard guard(HoldMutex());
    const auto it = Holds().find(HoldKey(batchFolder));
    if (it == Holds().end()) return;
    if (it->second >= 0) ::close(it->second);
    Holds().erase(it);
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
