#pragma once
// The invisible document control: documents and their index, page editing,
// splitting, merging and saving for export, over six hidden imaging
// instances. Every public member starts by making the instances let go of
// their files and pictures, so no document file stays open between calls.
// Long members report their stage through lblStateDesc and let pending
// window events run through the host.

#include <functional>
#include <string>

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
                                       bool bAnalyseBlankPage = false, bool bAnalysBarcode = false);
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

    // ---- Splitting, merging and saving for export (declared below by
    // their own source files)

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
