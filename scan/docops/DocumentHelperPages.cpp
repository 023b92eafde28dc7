// Page editing members of the document control: each lets the hidden
// instances go and runs the matching mdlDocumentHelper procedure with them.

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/store/Guard.h"

namespace {
constexpr const char* kControl = "DocumentHelper";
}

bool DocumentHelper::InsertPage(const std::string& sSourceFile, const std::string& sDestFile,
                                int iPageNum, bool IsInsertAllPage) {
    return quire::ControlGuarded(kControl, "InsertPage", false, [&] {
        ReleaseAllInstances();
        if (IsInsertAllPage) {
            return mdlDocumentHelper::InsertAllPage(ImgControl, ImgInsert, ImgPageCount,
                                                    sSourceFile, sDestFile, iPageNum);
        }
        return mdlDocumentHelper::InsertPage(ImgControl, sSourceFile, sDestFile, iPageNum);
    });
}

bool DocumentHelper::AppendPage(const std::string& sSourceFile, const std::string& sDestFile,
                                bool IsAppendAllPage) {
    return quire::ControlGuarded(kControl, "AppendPage", false, [&] {
        ReleaseAllInstances();
        // A missing target counts no pages: the first page then creates it.
        const int count = ImgPageCount.PageCount(sDestFile);
        return InsertPage(sSourceFile, sDestFile, count + 1, IsAppendAllPage);
    });
}

bool DocumentHelper::DeletePage(const std::string& sFileName, int iPageNum) {
    return quire::ControlGuarded(kControl, "DeletePage", false, [&] {
        ReleaseAllInstances();
        return mdlDocumentHelper::DeletePage(ImgDelete, sFileName, iPageNum);
    });
}
