/*
 * Drives the split wizard over three pages: the rule page, the hand-split list and the run page.
 * Next reads the rule from page 1 and either moves to page 2 or calls StartRun, which picks the
 * run page's method by rule number. A blank-page split may first pass through a review of the
 * file's blank pages. The run page's finished signal stores the outcome in splitSucess_ and ends
 * the run. ImageFullPath must be set before Next, because page 2 and the review read the stored
 * path.
 */
#include "desk/wizards/frmSplitDocumentWizard.h"

#include <QCoreApplication>

#include "desk/BlankPageCommands.h"
#include "desk/wizards/ucSplitDocumentWizard1.h"
#include "desk/wizards/ucSplitDocumentWizard2.h"
#include "desk/wizards/ucSplitDocumentWizard3.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/PageHistorySetting.h"
#include "scan/viewing/ThumbStrip.h"

using namespace wizards;

frmSplitDocumentWizard::frmSplitDocumentWizard(QWidget* owner)
    : WizardWindow(owner, "分割文档向导", 3, WizardFlow::Back::ToPrevious, false) {
    setObjectName("frmSplitDocumentWizard");
    ucSplitDocumentWizard1_ = new ucSplitDocumentWizard1(this);
    ucSplitDocumentWizard2_ = new ucSplitDocumentWizard2(this);
    ucSplitDocumentWizard3_ = new ucSplitDocumentWizard3(this);
    AddPage(ucSplitDocumentWizard1_, "分割选项", "请选择分割的类型。");
    AddPage(ucSplitDocumentWizard2_, "手工分割选项", "请从下面操作中手工划分文档。");
    AddPage(ucSplitDocumentWizard3_, "请销后", "向导正在将图像文档按用户设置分割。");
    connect(ucSplitDocumentWizard3_, &ucSplitDocumentWizard3::finished, this, [this](bool ok) {
        splitSucess_ = ok;
        RunEnded();
    });
    resize(640, 460);
    RefreshWizardControl();
}

void frmSplitDocumentWizard::ImageFullPath(const std::string& sPath) {
    imageFullPath_ = sPath;
    // The run page keeps its own copy, so the path has to go through this setter for the split to
    // see it.
    ucSplitDocumentWizard3_->ImageFullPath = sPath;
}

void frmSplitDocumentWizard::ShowBarcodeSplit(const std::string& sShow) {
    showBarcodeSplit_ = sShow;
    // The text is compared without case, so "true" or "TRUE" also offer the barcode rule and any
    // other text hides it. The getter returns the text as it was given.
    ucSplitDocumentWizard1_->ShowBarcodeSplit(
        QString::fromStdString(sShow).compare("True", Qt::CaseInsensitive) == 0);
}

void frmSplitDocumentWizard::StartRun(int rule) {
    MutableFlow().Forward(3);
    RunStarted();
    // The run page paints now; the work itself runs on the job's worker.
    repaint();
    ucSplitDocumentWizard3* run = ucSplitDocumentWizard3_;
    // Rule 3, the split by hand, has no case of its own: Next calls StartRun(3) from page 2, and
    // it lands on default, which reads page 2's new documents.
    switch (rule) {
        case 0:
            run->SplitDocumentForBlankPage();
            break;
        case 1:
            run->SplitDocumentForPages(ucSplitDocumentWizard1_->PageSplitNum());
            break;
        case 2:
            run->SplitDocumentForBarcode(ucSplitDocumentWizard1_->IsBarcodeReName());
            break;
        case 4:
            run->SplitDocumentForPatch(ucSplitDocumentWizard1_->SeparatorPatches(),
                                       ucSplitDocumentWizard1_->IsRemoveSeparator());
            break;
        default:
            run->SplitDocumentForManual(*ucSplitDocumentWizard2_->NewDocuments());
            break;
    }
}

void frmSplitDocumentWizard::Next() {
    switch (Flow().State()) {
        case 1: {
            const int rule = ucSplitDocumentWizard1_->SplitType();
            if (!ucSplitDocumentWizard1_->CheckRight()) return;
            // SplitStateAfterRule sends only rule 3 to page 2. For example, rule 1 gives 3, and
            // the run starts straight from here.
            if (SplitStateAfterRule(rule) == 2) {
                ucSplitDocumentWizard2_->InitWizard(imageFullPath_);
                MutableFlow().Forward(2);
                RefreshWizardControl();
                return;
            }
            if (rule == 2) ucSplitDocumentWizard2_->ImagThumb->SetFileName("");
            // The review runs only for the blank-page rule and only when data.ini asks for it.
            // Next returns at once, and the callback starts the run later.
            if (rule == 0 && quire::BlankReviewBeforeSplit(quire::DataIniPath())) {
                // The split starts once the review is over, unless cancelled.
                desk::ReviewBlankPagesOfFile(this, imageFullPath_,
                                             [this, rule](desk::BlankReviewEnd end) {
                                                 // Any end other than Cancelled still starts the
                                                 // split.
                                                 if (end != desk::BlankReviewEnd::Cancelled)
                                                     StartRun(rule);
                                             });
                return;
            }
            StartRun(rule);
            return;
        }
        case 2:
            ucSplitDocumentWizard2_->MakeNewDocuments();
            if (!ucSplitDocumentWizard2_->CheckRight()) return;
            StartRun(3);
            return;
        default:
            Cancel();
    }
}

void frmSplitDocumentWizard::Cancel() {
    // While the flow cannot close, as during a run, the base Cancel handles the request and the
    // thumbnail strip is left as it is.
    if (!Flow().CanClose()) return WizardWindow::Cancel();
    ucSplitDocumentWizard2_->ImagThumb->SetFileName("");
    WizardWindow::Cancel();
}
