// DocumentHelper: merging documents of the batch, in collection order or
// interleaving front and back sides.

#include <filesystem>

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/ExportLayout.h"
#include "scan/docops/MergeWriter.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/Guard.h"

namespace {

constexpr const char* kMergeLog = "DocumentHelper-MergeDocument-";

bool MergePreconditions(const std::string& sNewDocumentID, const DocumentCollection& docs) {
    return !sNewDocumentID.empty() && docs.size() >= 2;
}

std::string MergeTarget(const std::string& sNewDocumentID) {
    if (!quire::IsSingleFileName(sNewDocumentID)) {
        throw std::runtime_error("合并后的文档名不能作为文件名：" + sNewDocumentID);
    }
    return quire::GetFullPathForExt(sNewDocumentID, "tif");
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
        const std::string target = MergeTarget(sNewDocumentID);
        std::vector<std::string> sources;
        for (const auto& doc : aryMergedDoc) sources.push_back(SourceOf(doc));
        quire::WriteSequentialMerge(ImgControl, ImgMerge, sources, target);
        return std::filesystem::exists(target);
    });
}

bool DocumentHelper::MergeDocumentFor奇偶排序(const std::string& sNewDocumentID,
                                              const DocumentCollection& aryMergedDoc,
                                              bool MergeDirectionForBack) {
    ReleaseAllInstances();
    if (!MergePreconditions(sNewDocumentID, aryMergedDoc)) return false;
    return quire::Guarded(kMergeLog, false, [&] {
        const std::string target = MergeTarget(sNewDocumentID);
        quire::WriteOddEvenMerge(ImgControl, ImgPageCount, SourceOf(aryMergedDoc[0]),
                                 SourceOf(aryMergedDoc[1]), MergeDirectionForBack, target);
        return std::filesystem::exists(target);
    });
}
