/*
 * Runs the merge as a background job, with the page total of all chosen documents as the progress
 * total. sortType 1 takes DocumentHelper's interleaving merge, and any other value takes the
 * sequential one. The chosen documents are deleted only after the merge reports success. An
 * exception ends the run with its description in the status.
 */
#include "desk/wizards/ucMergeDocumentWizard3.h"

#include "scan/store/Guard.h"

using namespace wizards;

ucMergeDocumentWizard3::ucMergeDocumentWizard3(QWidget* parent) : WizardRunPage(parent) {
    setObjectName("ucMergeDocumentWizard3");
}

ucMergeDocumentWizard3::~ucMergeDocumentWizard3() {
    WaitForRun();
    DocumentHelper1.Terminate();
}

void ucMergeDocumentWizard3::MergeDocument(const std::string& newDocumentID,
                                           const DocumentCollection& documents, int sortType,
                                           bool mergeDirectionForBack) {
    int pages = 0;
    for (const auto& doc : documents) pages += doc->PageCount();
    Run(kStatusMerging, 70, [=, this](JobContext& job) {
        try {
            job.Stage(kStatusMerging, 70, pages);
            DocumentHelper& helper = DocumentHelper1;
            const bool merged = sortType == 1 ? helper.MergeDocumentFor奇偶排序(
                                                    newDocumentID, documents, mergeDirectionForBack)
                                              : helper.MergeDocument(newDocumentID, documents);
            if (!merged) {
                job.Status(kStatusMergeFailed);
                return false;
            }
            // If a deletion throws, the merged document is already written and the catch reports
            // an error.
            job.Stage(kStatusDeletingMerged, 80);
            for (const auto& doc : documents) helper.DeleteDocument(doc);
            job.Status(kStatusMergeDone);
            return true;
        } catch (...) {
            job.Status(kStatusMergeError + quire::DescribeCurrentException());
            return false;
        }
    });
}
