// DocumentHelper: splitting a document at blank pages, every N pages or at
// barcode pages, and writing the new documents.

#include <filesystem>

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/ExportLayout.h"
#include "scan/docops/SplitPlan.h"
#include "scan/docops/SplitWriter.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/DocumentReservation.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/Utility.h"

namespace {

constexpr const char* kControl = "DocumentHelper";
constexpr const char* kSplitTitle = "分割文档";

// Page slots are copied in order from 1 to PageCount, keeping whatever each slot returns.
std::vector<PagePtr> PagesOf(const Document& doc) {
    std::vector<PagePtr> pages;
    for (int i = 1; i <= doc.PageCount(); ++i) pages.push_back(doc.GetPage(i));
    return pages;
}

DocumentCollection ToDocuments(const std::vector<quire::PlannedDocument>& plan) {
    DocumentCollection result;
    for (const auto& planned : plan) {
        auto doc = std::make_shared<Document>();
        doc->DocumentID = planned.DocumentID;
        for (const auto& page : planned.Pages) {
            // A page refused by AddPage makes the whole plan fail; PlanSplit's guard turns that
            // into nullopt.
            if (!doc->AddPage(page)) throw std::runtime_error("cannot add page " + page->PageNo);
        }
        result.push_back(doc);
    }
    return result;
}

// Plans with `plan` unless the document is missing or has no pages.
template <class Plan>
std::optional<DocumentCollection> PlanSplit(const char* member, const DocumentPtr& objDoc,
                                            Plan&& plan) {
    return quire::Guarded(std::string("DocumentHelper-") + member + "-",
                          std::optional<DocumentCollection>(),
                          [&]() -> std::optional<DocumentCollection> {
                              // A missing or empty document gives nullopt without a log entry, the
                              // same result a failed plan gives.
                              if (!objDoc || objDoc->PageCount() == 0) return std::nullopt;
                              return ToDocuments(plan(PagesOf(*objDoc)));
                          });
}

// The identifiers of the documents a split wrote, joined by ";".
std::string JoinWrittenIdentifiers(const DocumentCollection& docs) {
    std::string joined;
    for (const auto& doc : docs) {
        // Planned documents left without pages were never written, so their identifiers are left
        // out. For example, documents A (3 pages), B (0) and C (2) give "A;C". The identifiers are
        // read after writing, so they include any change to a free name.
        if (doc->PageCount() == 0) continue;
        if (!joined.empty()) joined += ";";
        joined += doc->DocumentID;
    }
    return joined;
}

quire::DocumentFileExists BatchFileExists() {
    return [](const std::string& id) {
        // This tells the barcode planner whether an identifier is already taken by a .tif file in
        // the batch.
        return std::filesystem::exists(quire::GetFullPathForExt(id, "tif"));
    };
}

}  // namespace

std::optional<DocumentCollection> DocumentHelper::SplitDocumentForBlankPage(
    const DocumentPtr& objDoc, bool bRemoveBlankPage) {
    // Each split member releases the instances and then plans through PlanSplit, which logs under
    // "DocumentHelper-" + member + "-" and gives nullopt on failure.
    ReleaseAllInstances();
    return PlanSplit("SplitDocumentForBlankPage", objDoc, [&](const std::vector<PagePtr>& pages) {
        // CreateDocumentID supplies the identifier of each new planned document.
        return quire::PlanBlankPageSplit(pages, bRemoveBlankPage, quire::CreateDocumentID);
    });
}

std::optional<DocumentCollection> DocumentHelper::SplitDocumentForPageNums(
    const DocumentPtr& objDoc, int iPageNums) {
    ReleaseAllInstances();
    return PlanSplit("SplitDocumentForPageNums", objDoc, [&](const std::vector<PagePtr>& pages) {
        return quire::PlanPageCountSplit(pages, iPageNums, quire::CreateDocumentID);
    });
}

std::optional<DocumentCollection> DocumentHelper::SplitDocumentForBarcodePage(
    const DocumentPtr& objDoc, bool bRemoveBarcodePage, bool bNameForBarcodeValue) {
    ReleaseAllInstances();
    return PlanSplit("SplitDocumentForBarcodePage", objDoc, [&](const std::vector<PagePtr>& pages) {
        return quire::PlanBarcodeSplit(pages, bRemoveBarcodePage, bNameForBarcodeValue,
                                       quire::CreateDocumentID, BatchFileExists());
    });
}

std::optional<DocumentCollection> DocumentHelper::SplitDocumentForPatchPage(
    const DocumentPtr& objDoc, const std::string& sSeparatorPatches, bool bRemovePatchPage) {
    ReleaseAllInstances();
    return PlanSplit("SplitDocumentForPatchPage", objDoc, [&](const std::vector<PagePtr>& pages) {
        return quire::PlanPatchSplit(pages, sSeparatorPatches, bRemovePatchPage,
                                     quire::CreateDocumentID);
    });
}

bool DocumentHelper::CreateDocumentImageForDocument(const std::string& sSourceFile,
                                                    const DocumentPtr& objDoc) {
    ReleaseAllInstances();
    // This check runs outside the guard, so a missing or empty document returns false silently.
    if (!objDoc || objDoc->PageCount() == 0) return false;
    return quire::Guarded("DocumentHelper-CreateDocumentImageForDocument-", false, [&] {
        // An identifier that is not a single file name is refused before any name is reserved.
        if (!quire::IsSingleFileName(objDoc->DocumentID)) {
            throw std::runtime_error("文档名不能作为文件名：" + objDoc->DocumentID);
        }
        // The name is reserved before anything is written: a document of
        // that name made meanwhile, by this process or another one, is never
        // replaced; the new document takes the next free name instead.
        quire::DocumentReservation name = quire::ReserveOnlyOneFileName(
            objDoc->DocumentID, objDoc->DocType.empty() ? "tif" : objDoc->DocType);
        // The file is reserved with the document's DocType as extension, or tif when DocType is
        // empty.
        quire::WriteDocumentImage(ImgControl, sSourceFile, PagesOf(*objDoc), name.Path());
        name.Keep();
        // The document takes the reserved identifier, which differs from the planned one when that
        // name was already taken. Later readers such as JoinWrittenIdentifiers see the final name.
        objDoc->DocumentID = name.Id();
        return true;
    });
}

bool DocumentHelper::CreateSplittedDocuments(const std::string& sSourceFile,
                                             const std::optional<DocumentCollection>& aryDocs) {
    // A failed plan writes nothing and returns false without showing a message.
    if (!aryDocs) return false;
    return quire::ControlGuarded(kControl, "CreateSplittedDocuments", false, [&] {
        ShowState("保存分割后的图像文档...");
        int written = 0;
        for (const auto& doc : *aryDocs) {
            // Removed blank pages can leave a planned document without
            // pages; there is nothing to write for it.
            if (doc->PageCount() == 0) continue;
            ++written;
            // Documents are written in plan order and the first failure ends the loop; documents
            // written before it stay on disk.
            if (!CreateDocumentImageForDocument(sSourceFile, doc)) {
                quire::MsgBox("生成分割后的文档出错，错误文档名为：" + doc->DocumentID +
                                  "PageCount" + std::to_string(doc->PageCount()),
                              kSplitTitle, quire::MsgIcon::Error);
                return false;
            }
        }
        // A split that writes nothing must not pass for one: the caller
        // would replace the source by no document at all.
        if (written == 0) {
            // This is reached when every planned document had no pages, for example when every
            // page was blank and blank pages were to be removed.
            quire::MsgBox("分割后没有可保存的页，文档未分割!", kSplitTitle, quire::MsgIcon::Error);
            return false;
        }
        return true;
    });
}

std::optional<DocumentCollection> DocumentHelper::AutoSplit(const std::string& member,
                                                            const std::string& ruleText,
                                                            const std::string& ImageFullPath,
                                                            bool analyseBlank, bool analyseBarcode,
                                                            const SplitPlanner& plan) {
    // The busy pointer is created before the guard, so it lasts through the whole analyse, plan
    // and write sequence, failures included.
    quire::BusyPointer busy;
    return quire::ControlGuarded(
        kControl, member, std::optional<DocumentCollection>(),
        [&]() -> std::optional<DocumentCollection> {
            ShowState(ruleText);
            ShowState("分析图像文档...");
            DocumentPtr source =
                CreateDocumentForImage(ImageFullPath, true, analyseBlank, analyseBarcode);
            ShowState("分割图像文档...");
            std::optional<DocumentCollection> docs = plan(source);
            // This branch covers both an unreadable source and a failed plan, and each shows the
            // same message.
            if (!docs) {
                quire::MsgBox("分割文档失败!", kSplitTitle, quire::MsgIcon::Error);
                return std::nullopt;
            }
            // The plan is returned only after every write succeeded, so has_value means the split
            // was written to disk.
            if (!CreateSplittedDocuments(ImageFullPath, docs)) return std::nullopt;
            return docs;
        });
}

bool DocumentHelper::AutoSplitDocumentForBlankPage(const std::string& ImageFullPath,
                                                   bool bRemoveBlankPage) {
    // The blank-page rule analyses blank pages only, the page-count rule analyses nothing, and the
    // barcode rules analyse barcodes only.
    return AutoSplit("AutoSplitDocumentForBlankPage", "正在执行空白页文档分割操作....",
                     ImageFullPath, true, false,
                     [&](const DocumentPtr& doc) {
                         return SplitDocumentForBlankPage(doc, bRemoveBlankPage);
                     })
        .has_value();
}

bool DocumentHelper::AutoSplitDocumentForPageNums(const std::string& ImageFullPath, int iPageNums) {
    return AutoSplit(
               "AutoSplitDocumentForPageNums", "正在执行固定页文档分割操作....", ImageFullPath,
               false, false,
               [&](const DocumentPtr& doc) { return SplitDocumentForPageNums(doc, iPageNums); })
        .has_value();
}

bool DocumentHelper::AutoSplitDocumentForBarcodePage(const std::string& ImageFullPath,
                                                     bool IsBarcodeReName,
                                                     bool IsRemoveBarcodePage) {
    return AutoSplit("AutoSplitDocumentForBarcodePage", "正在执行条形码文档分割操作....",
                     ImageFullPath, false, true,
                     [&](const DocumentPtr& doc) {
                         // The split member takes its flags in the other order: removal first,
                         // then renaming.
                         return SplitDocumentForBarcodePage(doc, IsRemoveBarcodePage,
                                                            IsBarcodeReName);
                     })
        .has_value();
}

std::string DocumentHelper::AutoSplitDocumentForBarcodePageEx(const std::string& ImageFullPath,
                                                              bool IsBarcodeReName,
                                                              bool IsRemoveBarcodePage) {
    const auto docs =
        AutoSplit("AutoSplitDocumentForBarcodePageEx", "正在执行条形码文档分割操作....",
                  ImageFullPath, false, true, [&](const DocumentPtr& doc) {
                      return SplitDocumentForBarcodePage(doc, IsRemoveBarcodePage, IsBarcodeReName);
                  });
    // A successful split wrote at least one document, so a non-empty string always means success.
    return docs ? JoinWrittenIdentifiers(*docs) : std::string();
}
