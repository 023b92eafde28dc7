#include "desk/DeskGlobals.h"

#include "scan/docops/BatchRunHistory.h"
#include "scan/docops/PageEditHistory.h"

namespace DeskGlobals {
namespace {
std::string gBatchRoot;
std::string gCurrentBatch;
}  // namespace

const std::string& BatchRoot() { return gBatchRoot; }
void SetBatchRoot(const std::string& root) { gBatchRoot = root; }

const std::string& CurrentBatch() { return gCurrentBatch; }
void SetCurrentBatch(const std::string& batch) {
    // A batch that is closed can no longer be undone: its history goes.
    // Another workstation with the same batch open keeps it.
    if (gCurrentBatch == batch) return;
    if (!gCurrentBatch.empty()) {
        quire::ReleaseBatchHistory(gCurrentBatch);
        quire::PageEditHistory::ClearBatch(gCurrentBatch);
    }
    gCurrentBatch = batch;
    if (!batch.empty()) quire::HoldBatchHistory(batch);
}

std::string GetCurrentBatchName() {
    const auto slash = gCurrentBatch.rfind('/');
    return slash == std::string::npos ? gCurrentBatch : gCurrentBatch.substr(slash + 1);
}

std::string GetDocumentFilePath(const std::string& sListName) {
    return gCurrentBatch + "/" + sListName + ".tif";
}

}  // namespace DeskGlobals
