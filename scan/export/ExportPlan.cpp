/*
 * Lists, without writing, the paths an export would produce. For each document it counts the
 * TIFF's pages and asks ExportTargetPaths for the target files under the export options. It then
 * marks paths already present and paths that more than one document would write, and appends the
 * two manifest files. PlanLines renders the plan as text.
 */
#include "scan/export/ExportPlan.h"

#include <filesystem>
#include <map>

#include "scan/docops/ExportLayout.h"
#include "scan/export/ExportManifest.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/mdlImageProcess.h"

namespace fs = std::filesystem;

namespace quire {

ExportPlan PlanExport(const std::string& batchFolder, const std::vector<std::string>& ids,
                      const std::vector<std::string>& names, const CommitOptions& options,
                      const std::string& targetFolder, const std::string& batchToDelete) {
    ExportPlan plan;
    plan.batchToDelete = batchToDelete;
    ImageInstance first, second;
    std::map<std::string, int> seen;
    // Documents beyond the shorter of ids and names are left out.
    for (std::size_t k = 0; k < ids.size() && k < names.size(); ++k) {
        const std::string file = (fs::path(batchFolder) / (ids[k] + ".tif")).string();
        const int pages = mdlImageProcess::TifPagesCount(first, second, file);
        for (const auto& path :
             ExportTargetPaths(targetFolder, names[k], options.SubFolderType, options.IsPageFile,
                               options.SaveFileType, pages)) {
            ++seen[path];
            std::error_code ec;
            // The error_code form of exists reports false instead of throwing when the status
            // cannot be read.
            plan.files.push_back({path, fs::exists(path, ec), false});
        }
    }
    // Runs after every document is listed, so each writer of a shared path is marked, the first
    // included; the manifest files are added later and are never marked.
    for (auto& file : plan.files) file.clash = seen[file.path] > 1;
    for (const char* manifest : {kManifestCsv, kManifestJson}) {
        const std::string path = (fs::path(targetFolder) / manifest).string();
        std::error_code ec;
        plan.files.push_back({path, fs::exists(path, ec), false});
    }
    return plan;
}

std::vector<std::string> PlanLines(const ExportPlan& plan) {
    std::vector<std::string> lines;
    for (const auto& file : plan.files) {
        std::string line = file.path;
        if (file.exists) line += "  [exists]";
        if (file.clash) line += "  [clash]";
        lines.push_back(std::move(line));
    }
    if (!plan.batchToDelete.empty()) lines.push_back(plan.batchToDelete + "  [delete batch]");
    return lines;
}

}  // namespace quire
