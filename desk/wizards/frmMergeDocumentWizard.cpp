#include "desk/wizards/frmMergeDocumentWizard.h"

#include <QCoreApplication>

#include "desk/wizards/ucMergeDocumentWizard1.h"
#include "desk/wizards/ucMergeDocumentWizard2.h"
#include "desk/wizards/ucMergeDocumentWizard3.h"

using namespace wizards;

frmMergeDocumentWizard::frmMergeDocumentWizard(QWidget* owner)
    : WizardWindow(owner, kMergeTitle, 3, WizardFlow::Back::ToPrevious, false) {
    setObjectName("frmMergeDocumentWizard");
    ucMergeDocumentWizard1_ = new ucMergeDocumentWizard1(this);
    ucMergeDocumentWizard2_ = new ucMergeDocumentWizard2(this);
    ucMergeDocumentWizard3_ = new ucMergeDocumentWizard3(this);
    AddPage(ucMergeDocumentWizard1_, "合并选项", "请选择要合并的文档。");
    AddPage(ucMergeDocumentWizard2_, "合并选项", "请选择合并文档的排序方式。");
    AddPage(ucMergeDocumentWizard3_, "请销后", "向导正在将图像文档按用户设置合并。");
    connect(ucMergeDocumentWizard3_, &ucMergeDocumentWizard3::finished, this, [this](bool ok) {
        mergeSuccess_ = ok;
        RunEnded();
    });
    resize(640, 460);
    ucMergeDocumentWizard1_->InitWizard();
    RefreshWizardControl();
}

void frmMergeDocumentWizard::Next() {
    switch (Flow().State()) {
        case 1: {
            ucMergeDocumentWizard1* page1 = ucMergeDocumentWizard1_;
            if (!page1->CheckRight() || page1->Making()) return;
            // Reading the chosen documents takes seconds for long colour
            // ones: it runs on a worker, with the buttons held as during a
            // run, and the page moves on when it is done.
            RunStarted();
            page1->StartMakeMergedDocuments([this, page1] {
                MutableFlow().RunEnded();
                // A document that cannot be read keeps the operator here,
                // where the page says so, rather than fail the run later.
                if (page1->MergedDocuments()) {
                    MutableFlow().Forward(2);
                    ucMergeDocumentWizard2_->InitWizard(
                        static_cast<int>(page1->MergedDocuments()->size()));
                }
                RefreshWizardControl();
            });
            return;
        }
        case 2: {
            MutableFlow().Forward(3);
            RunStarted();
            // The run page paints now; the work itself runs on the job's worker.
            repaint();
            ucMergeDocumentWizard3_->MergeDocument(
                ucMergeDocumentWizard1_->NewDocumentID(),
                *ucMergeDocumentWizard1_->MergedDocuments(), ucMergeDocumentWizard2_->SortType(),
                ucMergeDocumentWizard2_->MergeDirectionForBack());
            return;
        }
        default:
            Cancel();
    }
}
