#pragma once
// The undo history of page edits. Every edit of a document replaces its file
// by a rename, so the version before the edit is still a whole, unchanging
// file: the history keeps a hard link to it (a copy where the filesystem has
// no links) in a hidden folder of the batch, with the index and first-page
// thumbnail beside the document. Undo and redo put a kept version back under
// the document's name by the same kind of rename, so the document is back
// byte for byte and no one reading it ever sees half a file.
//
// The history lives on disk, so the workstation and the command line share
// it; one batch-wide lock (on the hidden folder itself) orders the processes.
// A document that no longer matches the version the history last left it at
// was changed by someone else: undo and redo refuse it and write nothing.

#include <cstdint>
#include <filesystem>
#include <string>

namespace quire {

// The hidden folder of a batch that holds the history; export and the
// document listings read only the batch's files, never its folders.
inline constexpr const char* kHistoryFolderName = ".quire-history";
inline constexpr std::uintmax_t kDefaultHistoryBytes = 500ull * 1024 * 1024;

inline constexpr const char* kHistoryNothingToUndo = "没有可以撤销的操作。";
inline constexpr const char* kHistoryNothingToRedo = "没有可以重做的操作。";
inline constexpr const char* kHistoryChangedOutside =
    "文档已被其他程序修改，不能撤销或重做，文档未作任何改动。";
inline constexpr const char* kHistoryDamaged = "保存的历史版本已损坏，不能撤销或重做。";

enum class HistoryResult { Done, Nothing, ChangedOutside, Failed };

struct HistoryOutcome {
    HistoryResult result = HistoryResult::Nothing;
    std::string label;    // the edit undone or redone
    std::string message;  // for the operator, empty when Done
    bool Done() const { return result == HistoryResult::Done; }
};

class PageEditHistory {
  public:
    // The history of one document file; its batch is the file's folder.
    // `boundBytes` limits the whole batch's history.
    explicit PageEditHistory(std::filesystem::path document,
                             std::uintmax_t boundBytes = kDefaultHistoryBytes);

    // Before an edit: keeps the document as it is now. A document that
    // differs from the version the history knows starts a new history.
    // An edit that may write into the file itself (a page appended in
    // place) instead of replacing it says so: the kept version then gets
    // bytes of its own rather than sharing the file. False (logged) when the
    // version cannot be kept; the edit may still run.
    bool Begin(bool writesInPlace = false);
    // After the edit, whether it changed the document or not: a changed
    // document becomes a new step labelled `label`, the steps that could be
    // redone are dropped, and the oldest steps of the batch go until the
    // history fits its bound.
    bool Commit(const std::string& label);

    HistoryOutcome Undo();
    HistoryOutcome Redo();
    int UndoSteps() const;
    int RedoSteps() const;

    const std::filesystem::path& Document() const { return document_; }

    // Bytes the batch's history holds on disk, each kept file once.
    static std::uintmax_t BatchUsage(const std::filesystem::path& batchFolder);
    // Removes the batch's history (batch closed or exported). False when
    // something of it could not be removed (logged).
    static bool ClearBatch(const std::filesystem::path& batchFolder);

  private:
    HistoryOutcome Step(bool undo);

    std::filesystem::path document_;
    std::uintmax_t bound_;
};

// Begin on construction, Commit on Commit() or, failing that, on leaving
// the scope, so that an edit that returns early or throws still ends its
// step.
class RecordedEdit {
  public:
    RecordedEdit(const std::filesystem::path& document, std::string label,
                 std::uintmax_t boundBytes = kDefaultHistoryBytes, bool writesInPlace = false);
    ~RecordedEdit();
    RecordedEdit(const RecordedEdit&) = delete;
    RecordedEdit& operator=(const RecordedEdit&) = delete;
    void Commit();

  private:
    PageEditHistory history_;
    std::string label_;
    bool open_;
};

}  // namespace quire
