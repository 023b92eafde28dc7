/*
 * Splits one image document as a job run by WizardRunPage; the five public members each hand a
 * rule number to Start. Start copies the source path and the arguments into the job, so later
 * changes to ImageFullPath do not reach a running split. For every rule but 3, DocumentHelper1
 * analyses the image and plans the parts; rule 3 takes the operator's documents as the plan. Each
 * planned document that has pages is then written, and any failure removes those already written.
 */
#include "desk/wizards/ucSplitDocumentWizard3.h"

#include <optional>
#include <vector>

#include "scan/store/Guard.h"

using namespace wizards;

ucSplitDocumentWizard3::ucSplitDocumentWizard3(QWidget* parent) : WizardRunPage(parent) {
    setObjectName("ucSplitDocumentWizard3");
}

ucSplitDocumentWizard3::~ucSplitDocumentWizard3() {
    // The running job holds `this` and uses DocumentHelper1, so it must end before the helper is
    // terminated and destroyed.
    WaitForRun();
    DocumentHelper1.Terminate();
}

void ucSplitDocumentWizard3::SplitDocumentForBlankPage() { Start(0, 0, false, {}); }

void ucSplitDocumentWizard3::SplitDocumentForPages(int pageSplitNum) {
    Start(1, pageSplitNum, false, {});
}

void ucSplitDocumentWizard3::SplitDocumentForBarcode(bool isBarcodeReName) {
    Start(2, 0, isBarcodeReName, {});
}

void ucSplitDocumentWizard3::SplitDocumentForManual(const DocumentCollection& newDocuments) {
    Start(3, 0, false, newDocuments);
}

void ucSplitDocumentWizard3::SplitDocumentForPatch(const std::string& separatorPatches,
                                                   bool removeSeparators) {
    Start(4, 0, false, {}, separatorPatches, removeSeparators);
}

void ucSplitDocumentWizard3::Start(int rule, int pageSplitNum, bool isBarcodeReName,
                                   DocumentCollection manual, const std::string& separatorPatches,
                                   bool removeSeparators) {
    const std::string source = ImageFullPath;
    Run(kStatusAnalysing, 70,
        [this, rule, pageSplitNum, isBarcodeReName, source, manual = std::move(manual),
         separatorPatches, removeSeparators](JobContext& job) {
            DocumentHelper& helper = DocumentHelper1;
            std::vector<DocumentPtr> written;
            // What this run wrote goes again: the batch is left as it was, and
            // a second run does not meet the first one's parts.
            auto fail = [&](const std::string& status) {
                for (const auto& doc : written) helper.DeleteDocumentForDocumentID(doc->DocumentID);
                job.Status(status);
                return false;
            };
            try {
                std::optional<DocumentCollection> plan;
                if (rule == 3) {
                    job.Stage(kStatusSplitting, 80);
                    plan = manual;
                } else {
                    // Each of the last three arguments is true for just one rule (0, 2 and 4);
                    // rule 1 sets none of them.
                    const DocumentPtr doc = helper.CreateDocumentForImage(source, true, rule == 0,
                                                                          rule == 2, rule == 4);
                    job.Stage(kStatusSplitting, 80);
                    if (rule == 0) plan = helper.SplitDocumentForBlankPage(doc, true);
                    if (rule == 1) plan = helper.SplitDocumentForPageNums(doc, pageSplitNum);
                    if (rule == 2)
                        plan = helper.SplitDocumentForBarcodePage(doc, false, isBarcodeReName);
                    if (rule == 4) {
                        plan = helper.SplitDocumentForPatchPage(doc, separatorPatches,
                                                                removeSeparators);
                    }
                }
                // A rule that yields no plan fails before anything is written, so fail has nothing
                // to remove.
                if (!plan) return fail(kStatusSplitFailed);
                int pages = 0;
                // The whole plan is counted first to give the stage its total. With parts of 3 and
                // 2 pages the total is 5, and the second part's marks run from 3 to 5.
                for (const auto& doc : *plan) pages += doc->PageCount();
                job.Stage(kStatusSaving, 100, pages);
                int done = 0;
                for (const auto& doc : *plan) {
                    // Removed blank pages can leave a planned document without
                    // pages; there is nothing to write for it.
                    if (doc->PageCount() == 0) continue;
                    job.Progress().Mark(done, done + doc->PageCount());
                    // The first write that fails ends the run; fail removes the parts written
                    // before it.
                    if (!helper.CreateDocumentImageForDocument(source, doc)) {
                        return fail(kStatusSplitFailed);
                    }
                    written.push_back(doc);
                    done += doc->PageCount();
                }
                if (written.empty()) return fail(kStatusSplitNothing);
                job.Status(kStatusSplitDone);
                return true;
            } catch (...) {
                return fail(kStatusSplitError + quire::DescribeCurrentException());
            }
        });
}
