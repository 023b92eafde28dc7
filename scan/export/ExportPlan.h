#pragma once
// What an export would write, before anything is written: every file of
// every document in writing order, marking files already there and paths
// that two documents would both write, and the batch folder deleted
// afterwards. `quire export --dry-run` prints it; the export wizard lists it.

#include <string>
#include <vector>

#include "scan/export/CommitRun.h"

namespace quire {

struct PlannedExportFile {
    std::string path;
    bool exists = false;  // a file is there already
    bool clash = false;   // more than one document would write it
};

struct ExportPlan {
    std::vector<PlannedExportFile> files;
    // The batch folder the export deletes afterwards; empty when none.
    std::string batchToDelete;
};

// Plans exporting the documents `ids` of `batchFolder` under `names` (one
// per document, same order) into `targetFolder`. A document whose pages
// cannot be counted plans no file. The export's manifest files come last.
ExportPlan PlanExport(const std::string& batchFolder, const std::vector<std::string>& ids,
                      const std::vector<std::string>& names, const CommitOptions& options,
                      const std::string& targetFolder, const std::string& batchToDelete = "");

// One line per file ("<path>", then "  [exists]" and "  [clash]" as they
// apply) and "<batch>  [delete batch]" last when the batch goes.
std::vector<std::string> PlanLines(const ExportPlan& plan);

}  // namespace quire
