#pragma once
// Undo and redo of runs that change a batch's set of documents (split,
// merge): one step per run. Before the run every file at the batch's top
// level is kept by a hard link; after it, the files the run created,
// replaced or removed make the step (documents, indexes, thumbnails and
// anything else it wrote), each side kept by a link. Undo takes the batch
// back to the files before the run, redo to the files after it, and each
// only when the batch still holds exactly what the other side left: a
// document edited or written since is never removed or overwritten.
//
// The steps live in the batch's hidden history folder under the same lock
// and size bound as the page history. They form one timeline with the
// documents' page steps: `ChooseStep` says which comes next.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "scan/docops/PageEditHistory.h"

namespace quire {

inline constexpr const char* kRunChangedOutside =
    "分割或合并产生的文档此后已被修改，不能撤销或重做，文档未作任何改动。";

class BatchRunStep {
  public:
    explicit BatchRunStep(std::filesystem::path batchFolder,
                          std::uintmax_t boundBytes = kDefaultHistoryBytes);
    // Ends an open step without recording it.
    ~BatchRunStep();
    BatchRunStep(const BatchRunStep&) = delete;
    BatchRunStep& operator=(const BatchRunStep&) = delete;

    // Before the run: keeps the batch's files. False (logged) when they
    // cannot be kept; the run may still go, it is then not undoable.
    bool Begin();
    // After a run that succeeded: what it changed becomes one step labelled
    // `label` (none when it changed nothing); the batch steps that could be
    // redone are dropped. False when no step was recorded.
    bool Commit(const std::string& label);
    // The run failed or was cancelled: nothing is recorded.
    void Abandon();

    static HistoryOutcome Undo(const std::filesystem::path& batchFolder);
    static HistoryOutcome Redo(const std::filesystem::path& batchFolder);
    static int UndoSteps(const std::filesystem::path& batchFolder);
    static int RedoSteps(const std::filesystem::path& batchFolder);

  private:
    struct Kept {
        std::string link;  // in the runs folder
        std::uintmax_t size = 0;
        std::int64_t mtime = 0;
    };
    std::filesystem::path batch_;
    std::uintmax_t bound_;
    bool open_ = false;
    std::map<std::string, Kept> before_;
};

// When the page edit the next undo (or redo) of the document would take
// back (or apply) was made; none when there is nothing to undo (redo).
std::optional<std::int64_t> NextPageStepTime(const std::filesystem::path& document, bool undo);

// The workstation holds the batch it has open, from the first use of its
// history on, until it releases it (before PageEditHistory::ClearBatch). A
// batch another workstation holds is not cleared: closing a batch shared by
// two workstations leaves the other's steps alone.
void HoldBatchHistory(const std::filesystem::path& batchFolder);
void ReleaseBatchHistory(const std::filesystem::path& batchFolder);

// Which history the next undo (or redo) of the workstation's 页管理 menu
// takes: the shown document's page steps and the batch's run steps are one
// timeline, the newest step is undone first and the oldest undone step is
// redone first.
enum class StepSource { None, Document, Batch };
StepSource ChooseStep(bool undo, const std::filesystem::path& document,
                      const std::filesystem::path& batchFolder);

}  // namespace quire
