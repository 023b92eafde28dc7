/*
 * Runs the export of a batch's documents as a background job whose progress bar is measured in
 * pages. CommitDocument first counts each document's TIFF pages. It then hands
 * quire::CommitDocument a saver that marks the page range of the document being written. When text
 * is recognised, that saver also passes on recognition progress and the cancel flag, which
 * RequestCancel sets from the window thread. A failed document is named in the final status, while
 * a cancelled run reports cancellation instead.
 */
#include "desk/wizards/ucCommitDocumentWizard5.h"

#include <QLabel>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/DocumentPaths.h"

using namespace wizards;

ucCommitDocumentWizard5::ucCommitDocumentWizard5(QWidget* parent) : WizardRunPage(parent) {
    setObjectName("ucCommitDocumentWizard5");
}

// Only the flag is set here; the worker reads it through the pointer handed to recognition and in
// the checks after each save, while the label changes at once on the window thread.
void ucCommitDocumentWizard5::RequestCancel() {
    cancel_ = true;
    lblDesc->setText(kStatusCancelling);
}

// WaitForRun comes before Terminate because the run's job reaches DocumentHelper1 through the
// captured this.
ucCommitDocumentWizard5::~ucCommitDocumentWizard5() {
    WaitForRun();
    DocumentHelper1.Terminate();
}

void ucCommitDocumentWizard5::CommitDocument(const std::vector<std::string>& aryDocs,
                                             const quire::CommitOptions& options,
                                             const std::string& targetFolder,
                                             const std::vector<std::string>& newDocumentNames) {
    recognizing_ = options.SaveFileType == 2 && options.Pdf.Recognize;
    cancel_ = false;
    Run(quire::kStatusCommitting, 70, [=, this](JobContext& job) {
        // Pages before each document, so that the bar counts pages across
        // the whole batch.
        std::vector<int> before{0};
        ImageInstance first, second;
        for (const auto& id : aryDocs) {
            const int pages =
                mdlImageProcess::TifPagesCount(first, second, quire::GetFullPathForExt(id, "tif"));
            before.push_back(before.back() + std::max(pages, 0));
        }
        // At least 1, so an empty batch or one of zero pages still gets a non-zero total.
        job.Stage(quire::kStatusCommitting, 70, std::max(before.back(), 1));
        const quire::DocumentSaver save = quire::SaverFor(DocumentHelper1);
        std::size_t k = 0;
        std::string failed;
        auto counted = [&](const std::string& id, const std::string& name,
                           const quire::CommitOptions& o, const std::string& folder) {
            // k counts the saver's calls, and the k-th call takes the k-th range of before; a call
            // past the last range marks no progress.
            const std::size_t at = k;
            if (at + 1 < before.size()) job.Progress().Mark(before[at], before[at + 1]);
            ++k;
            quire::CommitOptions withProgress = o;
            if (recognizing_) {
                job.Status(kStatusRecognizing + name);
                withProgress.Pdf.Cancel = &cancel_;
                withProgress.Pdf.Background = true;
                // Recognition comes before the pages are written: it counts
                // for the document's pages.
                withProgress.Pdf.Progress = [&job, &before, at](int done, int) {
                    if (at + 1 < before.size()) {
                        job.Progress().Mark(before[at] + done, before[at + 1]);
                    }
                };
            }
            const bool saved = save(id, name, withProgress, folder);
            // A save lost to cancellation is not recorded in failed, so the final status says
            // cancelled rather than naming a document.
            if (!saved && cancel_) return false;
            if (!saved) failed = id;
            return saved;
        };
        quire::CommitProgress progress;
        progress.Status = [&](const std::string& status) { job.Status(status); };
        const bool ok = quire::CommitDocument(aryDocs, options, targetFolder, newDocumentNames,
                                              counted, progress);
        if (!ok && cancel_) {
            job.Status(kStatusCancelled);
            return false;
        }
        // The status says which document stopped the run, not only that it
        // is running.
        if (!failed.empty()) {
            job.Status(std::string(quire::kStatusCommitError) + kMsgDocumentNotExported + failed);
        }
        return ok;
    });
}
