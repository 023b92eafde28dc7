/*
 * Saves a list of documents one by one through a saver function, reporting status and per-document
 * progress through optional callbacks. SaverFor binds a DocumentHelper into such a saver, and
 * CommitTargetFolder picks the folder the documents go to.
 */
#include "desk/export/CommitRun.h"

#include "desk/export/CommitSettings.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace quire {

std::string CommitTargetFolder(const std::string& savePath, bool isCreateBatchName,
                               const std::string& batchName) {
    const std::string base = AddSlash(savePath);
    // With a batch subfolder, savePath "/data/out" and batchName "B1" give "/data/out/B1/";
    // without one, "/data/out/".
    return isCreateBatchName ? base + batchName + "/" : base;
}

DocumentSaver SaverFor(DocumentHelper& helper) {
    // The lambda holds helper by reference, so the helper must outlive every call of the returned
    // saver.
    return [&helper](const std::string& documentId, const std::string& newName,
                     const CommitOptions& o, const std::string& targetFolder) {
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
    // Names pair with documents by index, so a count mismatch is refused before anything is saved.
    if (newNames.size() != aryDocs.size()) {
        MsgBox(kMsgNameCountMismatch, "提醒", MsgIcon::Error);
        return false;
    }
    try {
        status(kStatusCommitting);
        DoEvents();
        const int total = static_cast<int>(aryDocs.size());
        for (int k = 0; k < total; ++k) {
            // The first saver failure stops the run and returns false without an error status;
            // documents saved before it are not undone here.
            if (!saver(aryDocs[k], newNames[k], options, targetFolder)) return false;
            // Exported gets the one-based count done and the total, e.g. 3 and 10 after the third
            // of ten documents.
            if (progress.Exported) progress.Exported(k + 1, total);
            DoEvents();
        }
        return true;
    } catch (...) {
        status(kStatusCommitError + DescribeCurrentException());
        return false;
    }
}

}  // namespace quire
