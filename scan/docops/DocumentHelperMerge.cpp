// DocumentHelper: merging documents of the batch, in collection order or
// interleaving front and back sides.

#include <filesystem>

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/ExportLayout.h"
#include "scan/docops/MergeWriter.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentReservation.h"
#include "scan/store/Guard.h"

namespace {

constexpr const char* kMergeLog = "DocumentHelper-MergeDocument-";

bool MergePreconditions(const std::string& sNewDocumentID, const DocumentCollection& docs) {
    // An empty name or fewer than two documents fails before any image work, with nothing logged.
    return !sNewDocumentID.empty() && docs.size() >= 2;
}

// Reserves the new document's name. A document of that name, whether there
// before or made meanwhile by another process, is never replaced: the
// merge fails instead.
quire::DocumentReservation MergeTarget(const std::string& sNewDocumentID) {
    if (!quire::IsSingleFileName(sNewDocumentID)) {
        throw std::runtime_error("合并后的文档名不能作为文件名：" + sNewDocumentID);
    }
    quire::DocumentReservation target = quire::TryReserveDocument(sNewDocumentID);
    // A failed reservation means the name is taken, so the merge throws rather than replace an
    // existing document.
    if (!target) throw std::runtime_error("文档已存在：" + sNewDocumentID);
    return target;
}

std::string SourceOf(const DocumentPtr& doc) {
    if (!doc) throw std::runtime_error("合并的文档为空");
    return quire::GetFullPathForExt(doc->DocumentID, "tif");
}

}  // namespace

bool DocumentHelper::MergeDocument(const std::string& sNewDocumentID,
                                   const DocumentCollection& aryMergedDoc) {
    ReleaseAllInstances();
    if (!MergePreconditions(sNewDocumentID, aryMergedDoc)) return false;
    return quire::Guarded(kMergeLog, false, [&] {
        std::vector<std::string> sources;
        // Every source path is resolved before the name is reserved, so a null document fails
        // without reserving anything.
        for (const auto& doc : aryMergedDoc) sources.push_back(SourceOf(doc));
        quire::DocumentReservation target = MergeTarget(sNewDocumentID);
        quire::WriteSequentialMerge(ImgControl, ImgMerge, sources, target.Path());
        // Keep is reached only when the write returned normally.
        target.Keep();
        // The result checks the new identifier's image path on disk instead of relying on the
        // write having succeeded.
        return std::filesystem::exists(quire::GetImageFullPath(sNewDocumentID));
    });
}

bool DocumentHelper::MergeDocumentFor奇偶排序(const std::string& sNewDocumentID,
                                              const DocumentCollection& aryMergedDoc,
                                              bool MergeDirectionForBack) {
    ReleaseAllInstances();
    if (!MergePreconditions(sNewDocumentID, aryMergedDoc)) return false;
    return quire::Guarded(kMergeLog, false, [&] {
        // Only the first two documents are used: the first gives the front sides and the second
        // the back sides. Any further entries are ignored.
        const std::string odd = SourceOf(aryMergedDoc[0]);
        const std::string even = SourceOf(aryMergedDoc[1]);
        quire::DocumentReservation target = MergeTarget(sNewDocumentID);
        // Here ImgPageCount, not ImgMerge, is the second instance given to the writer.
        quire::WriteOddEvenMerge(ImgControl, ImgPageCount, odd, even, MergeDirectionForBack,
                                 target.Path());
        target.Keep();
        return std::filesystem::exists(quire::GetImageFullPath(sNewDocumentID));
    });
}
