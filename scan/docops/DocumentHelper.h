#pragma once
// The invisible document control: documents and their index, page editing,
// splitting, merging and saving for export, over six hidden imaging
// instances. Every public member starts by making the instances let go of
// their files and pictures, so no document file stays open between calls.
// Long members report their stage through lblStateDesc and let pending
// window events run through the host.

#include <functional>
#include <optional>
#include <string>

#include "scan/docops/ExportWriter.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/store/Document.h"

class DocumentHelper {
  public:
    DocumentHelper();
    ~DocumentHelper();
    DocumentHelper(const DocumentHelper&) = delete;
    DocumentHelper& operator=(const DocumentHelper&) = delete;

    // The status label: receives every stage text ("正在处理中..." at rest).
    std::function<void(const std::string&)> lblStateDesc;
    static constexpr const char* kStateAtRest = "正在处理中...";

    // ---- Documents and their index

    bool DeleteDocument(const DocumentPtr& objDoc);
    bool DeleteDocumentForDocumentID(const std::string& sDocumentID);
    // A document of the image file's pages (nothing is written): a new
    // identifier, or the file's base name when bNewDocumentID is false;
    // Title is the base name and DocType the extension. Blank-page and
    // barcode analysis as asked. Null on failure.
    DocumentPtr CreateDocumentForImage(const std::string& sFileName, bool bNewDocumentID = true,
                                       bool bAnalyseBlankPage = false, bool bAnalysBarcode = false,
                                       bool bAnalysePatch = false);
    DocumentPtr GetDocumentForTifDB(const std::string& sDocumentID);
    bool SaveDocumentToTifDB(const DocumentPtr& objDoc);
    std::string MakeOnlyOneFileName(const std::string& sDocumentID, int iStartIndex = 2);

    // ---- Page editing (positions count from 1; page count + 1 appends)

    // The source's first page, or all its pages, so that the first inserted
    // page becomes page iPageNum of sDestFile.
    bool InsertPage(const std::string& sSourceFile, const std::string& sDestFile, int iPageNum,
                    bool IsInsertAllPage = false);
    bool AppendPage(const std::string& sSourceFile, const std::string& sDestFile,
                    bool IsAppendAllPage = false);
    bool DeletePage(const std::string& sFileName, int iPageNum);

    // Lets the instances go, then releases the library's shared objects.
    // Hosts call it before they drop the control.
    void Terminate();

    // ---- Splitting (DocumentHelperSplit.cpp)

    // Plans of the three split rules over objDoc's pages: new documents
    // holding the source's own Page objects. Nothing when objDoc is missing
    // or has no pages, or when planning fails (logged).
    std::optional<DocumentCollection> SplitDocumentForBlankPage(const DocumentPtr& objDoc,
                                                                bool bRemoveBlankPage);
    std::optional<DocumentCollection> SplitDocumentForPageNums(const DocumentPtr& objDoc,
                                                               int iPageNums);
    std::optional<DocumentCollection> SplitDocumentForBarcodePage(
        const DocumentPtr& objDoc, bool bRemoveBarcodePage = false,
        bool bNameForBarcodeValue = false);
    // Separator sheets: pages whose patch code is one of `sSeparatorPatches`
    // (as "T23") start new documents; see PlanPatchSplit.
    std::optional<DocumentCollection> SplitDocumentForPatchPage(
        const DocumentPtr& objDoc, const std::string& sSeparatorPatches, bool bRemovePatchPage);
    // Writes the document's pages (PageNo: pages of sSourceFile) into its
    // image file and renumbers them 1..n. False, and no file written, for a
    // document without pages, a bad page number or a failed page.
    bool CreateDocumentImageForDocument(const std::string& sSourceFile, const DocumentPtr& objDoc);
    // Writes every document of a plan in order; documents without pages are
    // skipped. The first failure shows a message box and ends it.
    bool CreateSplittedDocuments(const std::string& sSourceFile,
                                 const std::optional<DocumentCollection>& aryDocs);
    // Analyse, plan and write in one call.
    bool AutoSplitDocumentForBlankPage(const std::string& ImageFullPath, bool bRemoveBlankPage);
    bool AutoSplitDocumentForPageNums(const std::string& ImageFullPath, int iPageNums);
    bool AutoSplitDocumentForBarcodePage(const std::string& ImageFullPath, bool IsBarcodeReName,
                                         bool IsRemoveBarcodePage);
    // The written documents' identifiers joined by ";"; empty on failure.
    std::string AutoSplitDocumentForBarcodePageEx(const std::string& ImageFullPath,
                                                  bool IsBarcodeReName, bool IsRemoveBarcodePage);

    // ---- Merging (DocumentHelperMerge.cpp)

    // A new document sNewDocumentID in the root from at least two documents:
    // their pages in collection order, or front sides (first document)
    // interleaved with back sides (second). The sources are only read; the
    // new file appears only when complete.
    bool MergeDocument(const std::string& sNewDocumentID, const DocumentCollection& aryMergedDoc);
    bool MergeDocumentFor奇偶排序(const std::string& sNewDocumentID,
                                  const DocumentCollection& aryMergedDoc,
                                  bool MergeDirectionForBack);

    // ---- Saving for export (DocumentHelperExport.cpp)

    // Writes the document as TIFF (0), JPEG (1) or PDF (other), one
    // multi-page file or one file per page, into SavePath (see
    // ExportLayout.h). True when every page was written.
    bool SaveAsDocument(const std::string& DocumentID, int SaveFileType, bool IsPageFile,
                        int CompressionType, int CompressionRatios, const std::string& SavePath,
                        const std::string& SubFolderType, const std::string& NewDocumentID);
    bool SaveAsPDF(const std::string& SourceImage, int CompressionType, int CompressionRatios,
                   const std::string& SavePDFPath);
    // What the PDF files SaveAsDocument writes carry besides their pages (a
    // text layer, the archival form): nothing unless set.
    quire::PdfOutputOptions PdfOutput;
    // A JPEG of the first page reduced by ImageThumbSize, at sFilePath + "_B".
    bool CreateThumbnailImage(const std::string& sFilePath, int ImageThumbSize);

  private:
    using SplitPlanner = std::function<std::optional<DocumentCollection>(const DocumentPtr&)>;
    std::optional<DocumentCollection> AutoSplit(const std::string& member,
                                                const std::string& ruleText,
                                                const std::string& ImageFullPath, bool analyseBlank,
                                                bool analyseBarcode, const SplitPlanner& plan);

  public:
  private:
    // Gives every hidden instance an empty file name and no picture; the
    // error codes read 0 afterwards.
    void ReleaseAllInstances();
    // Shows a stage text and lets pending window events run.
    void ShowState(const std::string& text);

    ImageInstance ImgControl;    // loading and extracting pages
    ImageInstance ImgCrop;       // thumbnails
    ImageInstance ImgInsert;     // inserting
    ImageInstance ImgMerge;      // merging
    ImageInstance ImgDelete;     // deleting
    ImageInstance ImgPageCount;  // counting pages
};
