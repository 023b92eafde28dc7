/*
 * Implements the document control's members that hand their work to free functions in quire. Each
 * member runs inside ControlGuarded under the control name and its own member name. If an
 * exception escapes, the member returns a fallback value: false, null or an empty string. Each
 * member first releases all six imaging instances, so nothing they held stays open during the
 * operation. Terminate also closes the library's shared objects.
 */
#include "scan/docops/DocumentHelper.h"

#include "scan/docops/DocumentAnalysis.h"
#include "scan/store/CloseGlobalVariable.h"
#include "scan/store/DocumentFiles.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace {
constexpr const char* kControl = "DocumentHelper";
}

DocumentHelper::DocumentHelper() = default;
DocumentHelper::~DocumentHelper() = default;

void DocumentHelper::ReleaseAllInstances() {
    // This list must name every ImageInstance member; an instance left out would not be released
    // between calls.
    for (ImageInstance* instance :
         {&ImgControl, &ImgCrop, &ImgInsert, &ImgMerge, &ImgDelete, &ImgPageCount}) {
        instance->Release();
    }
}

void DocumentHelper::ShowState(const std::string& text) {
    // The label callback is optional, but DoEvents runs either way, so pending window events are
    // processed between stages.
    if (lblStateDesc) lblStateDesc(text);
    quire::DoEvents();
}

// The operations below log their own failures; the shell only keeps an
// unexpected one from leaving the control.

bool DocumentHelper::DeleteDocument(const DocumentPtr& objDoc) {
    return quire::ControlGuarded(kControl, "DeleteDocument", false, [&] {
        ReleaseAllInstances();
        return quire::DeleteDocument(objDoc);
    });
}

bool DocumentHelper::DeleteDocumentForDocumentID(const std::string& sDocumentID) {
    return quire::ControlGuarded(kControl, "DeleteDocumentForDocumentID", false, [&] {
        ReleaseAllInstances();
        return quire::DeleteDocumentForDocumentID(sDocumentID);
    });
}

DocumentPtr DocumentHelper::CreateDocumentForImage(const std::string& sFileName,
                                                   bool bNewDocumentID, bool bAnalyseBlankPage,
                                                   bool bAnalysBarcode, bool bAnalysePatch) {
    return quire::ControlGuarded(kControl, "CreateDocumentForImage", DocumentPtr(), [&] {
        ReleaseAllInstances();
        return quire::CreateDocumentForImage(sFileName, bNewDocumentID, bAnalyseBlankPage,
                                             bAnalysBarcode, bAnalysePatch);
    });
}

DocumentPtr DocumentHelper::GetDocumentForTifDB(const std::string& sDocumentID) {
    return quire::ControlGuarded(kControl, "GetDocumentForTifDB", DocumentPtr(), [&] {
        ReleaseAllInstances();
        return quire::GetDocumentForTifDB(sDocumentID);
    });
}

bool DocumentHelper::SaveDocumentToTifDB(const DocumentPtr& objDoc) {
    return quire::ControlGuarded(kControl, "SaveDocumentToTifDB", false, [&] {
        ReleaseAllInstances();
        return quire::SaveDocumentToTifDB(objDoc);
    });
}

std::string DocumentHelper::MakeOnlyOneFileName(const std::string& sDocumentID, int iStartIndex) {
    return quire::ControlGuarded(kControl, "MakeOnlyOneFileName", std::string(), [&] {
        ReleaseAllInstances();
        return quire::MakeOnlyOneFileName(sDocumentID, iStartIndex);
    });
}

void DocumentHelper::Terminate() {
    // ControlGuarded needs a result type, so the lambda returns a placeholder 0 that is discarded.
    quire::ControlGuarded(kControl, "Terminate", 0, [&] {
        ReleaseAllInstances();
        quire::CloseGlobalVariable();
        return 0;
    });
}
