#pragma once
// The export run: every document of a batch written into the target folder
// under its new name, in order, stopping at the first document that fails.
// Documents exported before a failure stay in the target folder.

#include <functional>
#include <string>
#include <vector>

#include "scan/docops/ExportWriter.h"

class DocumentHelper;

namespace quire {

struct CommitOptions {
    int SaveFileType = 0;
    bool IsPageFile = false;
    int CompressionType = 0;
    int CompressionRatios = 0;
    std::string SubFolderType = "0";
    PdfOutputOptions Pdf;  // what PDF files carry besides their pages
};

// Writes one document: its identifier, its new name, the target folder.
using DocumentSaver =
    std::function<bool(const std::string& documentId, const std::string& newName,
                       const CommitOptions& options, const std::string& targetFolder)>;

// Exports through the helper's SaveAsDocument, as the wizard's run page
// does; the helper must outlive the saver.
DocumentSaver SaverFor(DocumentHelper& helper);

// What the run tells the window that shows it.
struct CommitProgress {
    std::function<void(const std::string& status)> Status;
    std::function<void(int exported, int total)> Exported;
};

inline constexpr const char* kMsgNameCountMismatch =
    "导出时遇到错误，请退出向导后重新运行导出向导!";
inline constexpr const char* kStatusCommitting = "导出文档包...";
inline constexpr const char* kStatusCommitError = "导出文档包出错! Error-";

// The export folder, and within it a folder named after the batch when
// `isCreateBatchName` is set; always ending in "/".
std::string CommitTargetFolder(const std::string& savePath, bool isCreateBatchName,
                               const std::string& batchName);

// Where the documents' exported files would lie inside the batch folder
// (exported files there would mix with its documents, and deleting the batch
// would take them along): the reason, naming the folder; empty text when
// every document's files lie outside it.
std::string TargetInsideBatch(const std::string& batchFolder, const std::string& targetFolder,
                              const std::vector<std::string>& newNames,
                              const CommitOptions& options);

// Whether `folder` is a batch: a real folder (no link) directly under the
// batch root `batchRoot`. Only such a folder is ever deleted after an
// export. The paths are compared as the folders they name.
bool IsBatchFolder(const std::string& folder, const std::string& batchRoot);

// Exports `aryDocs` under `newNames` (one per document, same order) from the
// document folder. A name count that differs from the document count shows
// a message box and writes nothing. A target that would put files inside the
// document folder writes nothing either; the status is kStatusCommitError
// and the reason. When every document was exported, manifest.csv and
// manifest.json describing the written files go into the target folder
// (ExportManifest.h); a manifest that cannot be written fails the run.
// True when every document was exported and described.
bool CommitDocument(const std::vector<std::string>& aryDocs, const CommitOptions& options,
                    const std::string& targetFolder, const std::vector<std::string>& newNames,
                    const DocumentSaver& saver, const CommitProgress& progress = {});

}  // namespace quire
