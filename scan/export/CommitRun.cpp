/*
 * Runs an export. It first checks that no document's exported files would land inside the batch
 * folder. It then hands each document to a DocumentSaver in order, describes the written files in
 * a manifest in the target folder, and finally clears the batch's page-edit history. Inside
 * compares resolved paths element by element, and TargetInsideBatch applies it to each new name.
 * IsBatchFolder decides whether a folder is a batch that may be deleted afterwards. SaverFor binds
 * a DocumentHelper into the saver the run calls.
 */
#include "scan/export/CommitRun.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/ExportLayout.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/ExportManifest.h"
#include "scan/store/DocumentRoot.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

// Both paths are resolved as far as they exist, then compared by element rather than by text, so
// "/a/bc" is not inside "/a/b". The result is true when the folder's elements are a prefix of the
// path's, an equal path included. A folder whose last element is empty (a trailing separator) is
// accepted by the second test: "/a/b/" against "/a/b/c" stops at "" versus "c".
bool Inside(const fs::path& folder, const fs::path& path) {
    const fs::path f = fs::weakly_canonical(folder);
    const fs::path p = fs::weakly_canonical(path);
    auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return fi == f.end() || (std::next(fi) == f.end() && fi->empty());
}

}  // namespace

// Only the first offending folder is reported, so later names are not checked. Each folder is the
// one ExportDocumentFolder gives for that name under the options.
std::string TargetInsideBatch(const std::string& batchFolder, const std::string& targetFolder,
                              const std::vector<std::string>& newNames,
                              const CommitOptions& options) {
    for (const auto& name : newNames) {
        const std::string folder = ExportDocumentFolder(targetFolder, name, options.SubFolderType,
                                                        options.IsPageFile, options.SaveFileType);
        if (Inside(batchFolder, folder)) {
            return "导出的文件不能放在文档包的文件夹内：" + folder;
        }
    }
    return {};
}

// A trailing separator is dropped first, so "/home/Batchs/B1/" names B1. symlink_status does not
// follow links, so a link to a folder is rejected. The parent is made absolute and canonical, so
// relative or dotted spellings of the root still match. Any filesystem error yields false.
bool IsBatchFolder(const std::string& folder, const std::string& batchRoot) {
    if (folder.empty() || batchRoot.empty()) return false;
    fs::path given = fs::path(folder).lexically_normal();
    if (!given.has_filename()) given = given.parent_path();
    const std::string name = given.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(given, ec))) return false;
    const fs::path parent = fs::canonical(fs::absolute(given).parent_path(), ec);
    if (ec) return false;
    const fs::path root = fs::canonical(batchRoot, ec);
    return !ec && parent == root;
}

std::string CommitTargetFolder(const std::string& savePath, bool isCreateBatchName,
                               const std::string& batchName) {
    const std::string base = AddSlash(savePath);
    return isCreateBatchName ? base + batchName + "/" : base;
}

// The helper is captured by reference. Each call sets PdfOutput from the options just before
// SaveAsDocument receives the rest of them as arguments.
DocumentSaver SaverFor(DocumentHelper& helper) {
    return [&helper](const std::string& documentId, const std::string& newName,
                     const CommitOptions& o, const std::string& targetFolder) {
        helper.PdfOutput = o.Pdf;
        return helper.SaveAsDocument(documentId, o.SaveFileType, o.IsPageFile, o.CompressionType,
                                     o.CompressionRatios, targetFolder, o.SubFolderType, newName);
    };
}

bool CommitDocument(const std::vector<std::string>& aryDocs, const CommitOptions& options,
                    const std::string& targetFolder, const std::vector<std::string>& newNames,
                    const DocumentSaver& saver, const CommitProgress& progress) {
    auto status = [&](const std::string& text) {
        if (progress.Status) progress.Status(text);
    };
    // This check runs outside the try, so it reports through a message box and not through the
    // status.
    if (newNames.size() != aryDocs.size()) {
        MsgBox(kMsgNameCountMismatch, "提醒", MsgIcon::Error);
        return false;
    }
    try {
        const std::string root = GetDocumentRoot();
        // With no document root the inside check is skipped. The reason is thrown so that the
        // catch below reports it after kStatusCommitError.
        if (!root.empty()) {
            const std::string inside = TargetInsideBatch(root, targetFolder, newNames, options);
            if (!inside.empty()) throw std::runtime_error(inside);
        }
        status(kStatusCommitting);
        DoEvents();
        const int total = static_cast<int>(aryDocs.size());
        // A saver that returns false ends the run with no status, no manifest and no history
        // clearing, and documents saved before it stay. Progress is a 1-based count: (3, 10) after
        // the third of ten.
        for (int k = 0; k < total; ++k) {
            if (!saver(aryDocs[k], newNames[k], options, targetFolder)) return false;
            if (progress.Exported) progress.Exported(k + 1, total);
            DoEvents();
        }
        // This runs only after every save. An exception from describing or writing the manifest
        // lands in the catch, so the history is then kept.
        WriteManifest(DescribeExport(root, aryDocs, newNames, options, targetFolder), targetFolder);
        // What was exported can no longer be taken back.
        if (!root.empty()) PageEditHistory::ClearBatch(root);
        return true;
    } catch (...) {
        status(kStatusCommitError + DescribeCurrentException());
        return false;
    }
}

}  // namespace quire
