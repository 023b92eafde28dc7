/*
 * Keeps a journal of batch-level run steps in the runs folder under the batch's history root.
 * Begin links or copies every top-level batch file and notes each link's size and mtime. Commit
 * compares the batch afterwards with those links and records only the names that changed, appeared
 * or vanished, each side kept by its own numbered link. Undo and Redo go through Step: under the
 * batch lock it loads the journal, checks that the target side's kept files still match their
 * record and that the live files still match the other side, then applies the step and moves the
 * cursor. Steps before the cursor are undoable and those from it on redoable; committing a new
 * step drops the redoable ones and their links.
 */
#include "scan/docops/BatchRunHistory.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "scan/docops/HistoryStore.h"
#include "scan/imaging/AtomicFile.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

using namespace history;

constexpr const char* kLogSource = "BatchRunHistory";
constexpr const char* kJournalName = "journal";
// Load refuses any journal whose first line differs from this, so changing it makes every existing
// journal unreadable.
constexpr const char* kJournalHeader = "quire-batch-runs 1";

// One file of the batch on one side of a run.
struct Side {
    // An absent side means the name did not exist on that side of the run; its link is written as
    // "-" and cleared on reading.
    bool present = false;
    std::string link;  // in the runs folder
    // The size and mtime of the kept link when it was made; they are compared with the kept file
    // before undo or redo to see that it was not written into since.
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;
};

// Commit makes an entry only when the two sides differ, so an entry it records always has at least
// one side present.
struct Entry {
    std::string name;  // at the batch's top level
    Side before, after;
};

struct RunStep {
    std::int64_t time = 0;
    std::string label;
    std::vector<Entry> entries;
};

// The cursor counts the done steps: 0 means nothing to undo, steps.size() means nothing to redo.
// next numbers the next link name "k<next>" and is only ever incremented.
struct RunJournal {
    int cursor = 0;  // steps before it are done, from it on undone
    long next = 1;
    std::vector<RunStep> steps;
};

fs::path RunsFolder(const fs::path& batch) { return HistoryRoot(batch) / kRunsFolderName; }

// Every side is written as four words (flag, link or "-", size, mtime), so ReadSide can read it
// back with >>.
void WriteSide(std::ostream& out, const Side& s) {
    out << " " << (s.present ? 1 : 0) << " " << (s.present ? s.link : "-") << " " << s.size << " "
        << s.mtime;
}

// A present side is refused when its link has a '/' or is a dot name, so Apply and DropLinks only
// touch names inside the runs folder; any flag other than 1 reads as absent.
bool ReadSide(std::istream& in, Side& s) {
    int present = 0;
    if (!(in >> present >> s.link >> s.size >> s.mtime)) return false;
    s.present = present == 1;
    if (!s.present) s.link.clear();
    return !s.present || (s.link.find('/') == std::string::npos && s.link != "." && s.link != "..");
}

// A missing journal reads as an empty one (cursor 0, next 1). Any other shape throws, and so does
// a cursor outside 0..steps.size(). Example: "step 5 2 split" must be followed by exactly two
// entry lines, else reading the next line or its "entry" word fails.
RunJournal Load(const fs::path& batch) {
    RunJournal j;
    const fs::path path = RunsFolder(batch) / kJournalName;
    if (!fs::exists(path)) return j;
    std::ifstream file(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    const auto bad = [&] { return std::runtime_error("unreadable history " + path.string()); };
    std::istringstream in(text);
    std::string line, word;
    if (!std::getline(in, line) || line != kJournalHeader) throw bad();
    if (!(in >> word >> j.cursor) || word != "cursor") throw bad();
    if (!(in >> word >> j.next) || word != "next") throw bad();
    // Consumes the rest of the "next" line so the loop starts at the first step line.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream s(line);
        RunStep step;
        std::size_t count = 0;
        if (!(s >> word >> step.time >> count) || word != "step") throw bad();
        // Skips the one space before the label, which may hold spaces and runs to the end of the
        // line.
        s.get();
        std::getline(s, step.label);
        for (std::size_t i = 0; i < count; ++i) {
            if (!std::getline(in, line)) throw bad();
            std::istringstream e(line);
            Entry entry;
            if (!(e >> word) || word != "entry" || !ReadSide(e, entry.before) ||
                !ReadSide(e, entry.after)) {
                throw bad();
            }
            // The name is the rest of the line after one space, so names with spaces are read
            // whole.
            e.get();
            std::getline(e, entry.name);
            // Only a top-level, non-hidden name is accepted, the kind BatchFiles lists, so a step
            // never names a file in the history folder or below the batch.
            if (entry.name.empty() || entry.name.find('/') != std::string::npos ||
                entry.name[0] == '.') {
                throw bad();
            }
            step.entries.push_back(std::move(entry));
        }
        j.steps.push_back(std::move(step));
    }
    if (j.cursor < 0 || j.cursor > static_cast<int>(j.steps.size())) throw bad();
    return j;
}

// The entry count written on each step line is what Load uses to read that many entry lines;
// Commit replaces newlines in labels, so each step line stays one line.
void Save(const fs::path& batch, const RunJournal& j) {
    std::ostringstream out;
    out << kJournalHeader << "\ncursor " << j.cursor << "\nnext " << j.next << "\n";
    for (const RunStep& step : j.steps) {
        out << "step " << step.time << " " << step.entries.size() << " " << step.label << "\n";
        for (const Entry& e : step.entries) {
            out << "entry";
            WriteSide(out, e.before);
            WriteSide(out, e.after);
            out << " " << e.name << "\n";
        }
    }
    const std::string text = out.str();
    imaging::WriteFileAtomically(RunsFolder(batch) / kJournalName, text.data(), text.size());
}

// Called when a step leaves the journal; errors are ignored, and only the runs folder's names are
// removed, never the live batch names.
void DropLinks(const fs::path& batch, const RunStep& step) {
    for (const Entry& e : step.entries) {
        for (const Side* s : {&e.before, &e.after}) {
            if (!s->present) continue;
            std::error_code ec;
            fs::remove(RunsFolder(batch) / s->link, ec);
        }
    }
}

// The batch's own files: plain files at its top level; hidden ones (the
// history, temporary files) are not the batch's content.
std::map<std::string, Stat> BatchFiles(const fs::path& batch) {
    std::map<std::string, Stat> files;
    for (fs::directory_iterator it(batch), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        // Names with a newline are skipped because the journal holds one entry per line.
        if (name.empty() || name[0] == '.' || name.find('\n') != std::string::npos) continue;
        std::error_code ec;
        // Directories and symbolic links are not listed, so a run's change to them is never
        // recorded or undone.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const Stat s = StatOf(it->path());
        if (s.present) files.emplace(name, s);
    }
    return files;
}

// Whether the live file is what the side says: absent, or the kept file's
// bytes (the same file, or another of the same bytes).
bool LiveIs(const fs::path& batch, const std::string& name, const Side& side) {
    const Stat live = StatOf(batch / name);
    if (live.present != side.present) return false;
    if (!side.present) return true;
    const fs::path kept = RunsFolder(batch) / side.link;
    const Stat k = StatOf(kept);
    // The kept file must still match its record; otherwise the byte compare below would be made
    // against altered content.
    if (!k.present || k.size != side.size || k.mtime != side.mtime) return false;
    // Same inode: the live name is still the very link made at Begin or Commit, so no byte compare
    // is needed.
    if (live.SameInode(k)) return true;
    // Otherwise equal size and bytes still count, for example a file rewritten with the same
    // content.
    return live.size == k.size && SameBytes(batch / name, kept);
}

// The target side can only be put back when its kept file is still there with its recorded size
// and mtime; an absent side needs nothing.
bool KeptIntact(const fs::path& batch, const Side& side) {
    if (!side.present) return true;
    const Stat k = StatOf(RunsFolder(batch) / side.link);
    return k.present && k.size == side.size && k.mtime == side.mtime;
}

// Takes the batch from one side of a step to the other: first every file of
// the target side is put in place (a new name by a link, a replaced one by
// a rename of a link), then the files the target side has not are removed,
// so no document is ever missing on the way.
void Apply(const fs::path& batch, const RunStep& step, bool toBefore) {
    const fs::path runs = RunsFolder(batch);
    for (const Entry& e : step.entries) {
        const Side& to = toBefore ? e.before : e.after;
        if (!to.present) continue;
        const fs::path live = batch / e.name;
        const fs::path kept = runs / to.link;
        // A name that is free in the batch gets the kept file directly.
        if (!StatOf(live).present) {
            LinkOrCopy(kept, live);
            continue;
        }
        // An existing name is replaced by linking to a work name in the runs folder and renaming
        // it over the live name, so that name is never missing; the pid keeps work names of
        // different processes apart.
        const fs::path work = runs / (".restore" + std::to_string(::getpid()) + "." + to.link);
        std::error_code ec;
        fs::remove(work, ec);
        LinkOrCopy(kept, work);
        fs::rename(work, live);
    }
    for (const Entry& e : step.entries) {
        const Side& to = toBefore ? e.before : e.after;
        if (to.present) continue;
        std::error_code ec;
        fs::remove(batch / e.name, ec);
        // A failed removal throws before Step saves the cursor, so the journal still shows the
        // step as not applied.
        if (ec) throw std::system_error(ec, "cannot remove " + (batch / e.name).string());
    }
}

void LogFailure(const std::string& what, const fs::path& batch, const std::exception& e) {
    WriteLog("BatchRunHistory-" + what + "-" + batch.string() + ": " + e.what(), kLogSource);
}

// Undo takes step cursor-1 back to its before side, and redo takes step cursor to its after side.
// Example: with 3 steps and cursor 2, undo works on step index 1 and leaves the cursor at 1; redo
// works on index 2 and leaves it at 3.
HistoryOutcome Step(const fs::path& batchFolder, bool undo) {
    HistoryOutcome outcome;
    // Made absolute and normalised like the constructor's path, so relative or dotted forms of a
    // batch path reach the same runs folder.
    const fs::path batch = fs::absolute(batchFolder).lexically_normal();
    try {
        if (!fs::is_directory(RunsFolder(batch))) {
            outcome.message = undo ? kHistoryNothingToUndo : kHistoryNothingToRedo;
            return outcome;
        }
        BatchLock lock(HistoryRoot(batch));
        RunJournal j = Load(batch);
        const int index = undo ? j.cursor - 1 : j.cursor;
        if (index < 0 || index >= static_cast<int>(j.steps.size())) {
            outcome.message = undo ? kHistoryNothingToUndo : kHistoryNothingToRedo;
            return outcome;
        }
        const RunStep& step = j.steps[index];
        outcome.label = step.label;
        // Every entry is checked before any file moves, so a refused step changes nothing: a
        // damaged kept file fails, and a live file that no longer matches the from side reports a
        // change from outside.
        for (const Entry& e : step.entries) {
            const Side& from = undo ? e.after : e.before;
            const Side& to = undo ? e.before : e.after;
            if (!KeptIntact(batch, to)) {
                outcome.result = HistoryResult::Failed;
                outcome.message = kHistoryDamaged;
                return outcome;
            }
            if (!LiveIs(batch, e.name, from)) {
                outcome.result = HistoryResult::ChangedOutside;
                outcome.message = kRunChangedOutside;
                return outcome;
            }
        }
        Apply(batch, step, undo);
        j.cursor = undo ? index : index + 1;
        // The cursor is saved only after Apply has put every file in place.
        Save(batch, j);
        outcome.result = HistoryResult::Done;
    } catch (const std::exception& e) {
        LogFailure(undo ? "Undo" : "Redo", batch, e);
        outcome.result = HistoryResult::Failed;
        outcome.message = std::string(undo ? "撤销失败：" : "重做失败：") + e.what();
    }
    return outcome;
}

// The time of the step the next undo (or redo) of the batch would take.
std::optional<std::int64_t> NextRunTime(const fs::path& batch, bool undo) {
    if (!fs::is_directory(RunsFolder(batch))) return std::nullopt;
    BatchLock lock(HistoryRoot(batch));
    const RunJournal j = Load(batch);
    const int index = undo ? j.cursor - 1 : j.cursor;
    if (index < 0 || index >= static_cast<int>(j.steps.size())) return std::nullopt;
    return j.steps[index].time;
}

}  // namespace

namespace history {

std::int64_t OldestRunStepTime(const fs::path& batch) {
    // The largest int64 stands for "no undoable step", so it compares later than any real step
    // time.
    if (!fs::is_directory(RunsFolder(batch))) return std::numeric_limits<std::int64_t>::max();
    const RunJournal j = Load(batch);
    return j.cursor > 0 ? j.steps.front().time : std::numeric_limits<std::int64_t>::max();
}

// Only a done step can be dropped: with cursor 0 the first step is redoable and stays. Dropping
// the first step shifts every index down, so the cursor goes down by one to keep pointing at the
// same step.
bool DropOldestRunStep(const fs::path& batch) {
    RunJournal j = Load(batch);
    if (j.cursor <= 0) return false;
    DropLinks(batch, j.steps.front());
    j.steps.erase(j.steps.begin());
    --j.cursor;
    Save(batch, j);
    return true;
}

}  // namespace history

// Normalised the same way as Step's path, so Begin and Commit use the same runs folder as Undo and
// Redo.
BatchRunStep::BatchRunStep(fs::path batchFolder, std::uintmax_t boundBytes)
    : batch_(fs::absolute(std::move(batchFolder)).lexically_normal()), bound_(boundBytes) {}

BatchRunStep::~BatchRunStep() { Abandon(); }

bool BatchRunStep::Begin() {
    // A step still open from an earlier Begin is thrown away first, links included.
    Abandon();
    try {
        BatchLock lock(HistoryRoot(batch_));
        fs::create_directories(RunsFolder(batch_));
        RunJournal j = Load(batch_);
        for (const auto& [name, stat] : BatchFiles(batch_)) {
            Kept kept;
            kept.link = "k" + std::to_string(j.next++);
            const fs::path link = RunsFolder(batch_) / kept.link;
            std::error_code ec;
            // Clears anything already under the new link name before linking.
            fs::remove(link, ec);
            LinkOrCopy(batch_ / name, link);
            const Stat s = StatOf(link);
            kept.size = s.size;
            kept.mtime = s.mtime;
            before_.emplace(name, kept);
        }
        // No step is added until Commit; the save keeps the advanced next, so later links get new
        // numbers.
        Save(batch_, j);
        open_ = true;
        return true;
    } catch (const std::exception& e) {
        LogFailure("Begin", batch_, e);
        Abandon();
        return false;
    }
}

// The before links belong to no step yet, so they are removed. Commit clears before_ once it has
// taken them over, so links moved into a step are not removed here.
void BatchRunStep::Abandon() {
    for (const auto& [name, kept] : before_) {
        std::error_code ec;
        fs::remove(RunsFolder(batch_) / kept.link, ec);
    }
    before_.clear();
    open_ = false;
}

// Every name present before or after the run is compared. A name whose live file is still its kept
// link, or has the same bytes, makes no entry, and its before link is dropped.
bool BatchRunStep::Commit(const std::string& label) {
    if (!open_) return false;
    try {
        BatchLock lock(HistoryRoot(batch_));
        RunJournal j = Load(batch_);
        const fs::path runs = RunsFolder(batch_);
        RunStep step;
        step.time = Now();
        step.label = label;
        std::replace(step.label.begin(), step.label.end(), '\n', ' ');
        const std::map<std::string, Stat> after = BatchFiles(batch_);
        std::set<std::string> names;
        for (const auto& [name, kept] : before_) names.insert(name);
        for (const auto& [name, stat] : after) names.insert(name);
        std::vector<std::string> unused;
        for (const std::string& name : names) {
            Entry e;
            e.name = name;
            const auto b = before_.find(name);
            const auto a = after.find(name);
            if (b != before_.end()) {
                const Stat k = StatOf(runs / b->second.link);
                if (!k.present || k.size != b->second.size || k.mtime != b->second.mtime) {
                    // Written into in place during the run: what it was is
                    // lost, and undo could not bring it back.
                    throw std::runtime_error(name + " was written in place");
                }
                // The step takes over Begin's link as its before side.
                e.before = {true, b->second.link, b->second.size, b->second.mtime};
            }
            if (a != after.end()) {
                if (b != before_.end()) {
                    const Stat k = StatOf(runs / b->second.link);
                    const bool same =
                        a->second.SameInode(k) || (a->second.size == k.size &&
                                                   SameBytes(batch_ / name, runs / b->second.link));
                    // The file is unchanged: no entry, and its Begin link is removed below.
                    if (same) {
                        unused.push_back(b->second.link);
                        continue;
                    }
                }
                // A new or rewritten file gets its own after link, so redo can bring this content
                // back after an undo.
                e.after.present = true;
                e.after.link = "k" + std::to_string(j.next++);
                std::error_code ec;
                fs::remove(runs / e.after.link, ec);
                LinkOrCopy(batch_ / name, runs / e.after.link);
                const Stat s = StatOf(runs / e.after.link);
                e.after.size = s.size;
                e.after.mtime = s.mtime;
            }
            step.entries.push_back(std::move(e));
        }
        for (const std::string& link : unused) {
            std::error_code ec;
            fs::remove(runs / link, ec);
        }
        before_.clear();
        open_ = false;
        // A run that changed nothing records no step; the journal is still saved to keep next
        // advanced.
        if (step.entries.empty()) {
            Save(batch_, j);
            return false;
        }
        // A new step ends the redo branch: the steps from the cursor on and their links are
        // dropped.
        for (std::size_t i = j.cursor; i < j.steps.size(); ++i) DropLinks(batch_, j.steps[i]);
        j.steps.resize(j.cursor);
        j.steps.push_back(std::move(step));
        j.cursor = static_cast<int>(j.steps.size());
        Save(batch_, j);
        // The size bound is applied only after the new step has been saved.
        FitBound(batch_, bound_);
        return true;
    } catch (const std::exception& e) {
        LogFailure("Commit", batch_, e);
        Abandon();
        return false;
    }
}

HistoryOutcome BatchRunStep::Undo(const fs::path& batchFolder) { return Step(batchFolder, true); }
HistoryOutcome BatchRunStep::Redo(const fs::path& batchFolder) { return Step(batchFolder, false); }

// The number of undoable steps is the cursor; any failure is logged and reported as 0.
int BatchRunStep::UndoSteps(const fs::path& batchFolder) {
    try {
        const fs::path batch = fs::absolute(batchFolder).lexically_normal();
        if (!fs::is_directory(RunsFolder(batch))) return 0;
        BatchLock lock(HistoryRoot(batch));
        return Load(batch).cursor;
    } catch (const std::exception& e) {
        LogFailure("UndoSteps", batchFolder, e);
        return 0;
    }
}

// The redoable steps are those from the cursor to the end.
int BatchRunStep::RedoSteps(const fs::path& batchFolder) {
    try {
        const fs::path batch = fs::absolute(batchFolder).lexically_normal();
        if (!fs::is_directory(RunsFolder(batch))) return 0;
        BatchLock lock(HistoryRoot(batch));
        const RunJournal j = Load(batch);
        return static_cast<int>(j.steps.size()) - j.cursor;
    } catch (const std::exception& e) {
        LogFailure("RedoSteps", batchFolder, e);
        return 0;
    }
}

// When only one history has a step, that one is chosen. Example: with a run step at 20 and a page
// step at 30, undo takes the Document step and redo takes the Batch step.
StepSource ChooseStep(bool undo, const fs::path& document, const fs::path& batchFolder) {
    try {
        const fs::path batch = fs::absolute(batchFolder).lexically_normal();
        const std::optional<std::int64_t> run = NextRunTime(batch, undo);
        std::optional<std::int64_t> page;
        if (!document.empty()) page = NextPageStepTime(document, undo);
        if (!run) return page ? StepSource::Document : StepSource::None;
        if (!page) return StepSource::Batch;
        // Undo takes the newest step; redo the one undone last, which is
        // the oldest of those still undone.
        return (undo ? *run > *page : *run < *page) ? StepSource::Batch : StepSource::Document;
    } catch (const std::exception& e) {
        LogFailure("Choose", batchFolder, e);
        // On a failure the shown document's own history is still offered when there is one.
        return document.empty() ? StepSource::None : StepSource::Document;
    }
}

}  // namespace quire
