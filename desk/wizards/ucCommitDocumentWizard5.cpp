#include "desk/wizards/ucCommitDocumentWizard5.h"

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/DocumentPaths.h"

using namespace wizards;

ucCommitDocumentWizard5::ucCommitDocumentWizard5(QWidget* parent) : WizardRunPage(parent) {
    setObjectName("ucCommitDocumentWizard5");
}

ucCommitDocumentWizard5::~ucCommitDocumentWizard5() {
    WaitForRun();
    DocumentHelper1.Terminate();
}

void ucCommitDocumentWizard5::CommitDocument(const std::vector<std::string>& aryDocs,
                                             const quire::CommitOptions& options,
                                             const std::string& targetFolder,
                                             const std::vector<std::string>& newDocumentNames) {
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
        job.Stage(quire::kStatusCommitting, 70, std::max(before.back(), 1));
        const quire::DocumentSaver save = quire::SaverFor(DocumentHelper1);
        std::size_t k = 0;
        std::string failed;
        auto counted = [&](const std::string& id, const std::string& name,
                           const quire::CommitOptions& o, const std::string& folder) {
            if (k + 1 < before.size()) job.Progress().Mark(before[k], before[k + 1]);
            ++k;
            const bool saved = save(id, name, o, folder);
            if (!saved) failed = id;
            return saved;
        };
        quire::CommitProgress progress;
        progress.Status = [&](const std::string& status) { job.Status(status); };
        const bool ok = quire::CommitDocument(aryDocs, options, targetFolder, newDocumentNames,
                                              counted, progress);
        // The status says which document stopped the run, not only that it
        // is running.
        if (!failed.empty()) {
            job.Status(std::string(quire::kStatusCommitError) + kMsgDocumentNotExported + failed);
        }
        return ok;
    });
}
