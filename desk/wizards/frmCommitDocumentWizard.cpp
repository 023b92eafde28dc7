/*
 * Runs the export wizard over five pages: format, output parameters, naming, folder and the run
 * page. Settings load from the data ini file at construction and are saved back only after a
 * successful run. Entering pages 2 to 4 sets each page up from the earlier pages' choices.
 * PrepareFolderPage bundles the documents, new names and options into the folder page's export
 * before any run. A run starts from the folder page (Next) or from any page (直接导出), and its end
 * arrives through RunEndedWith.
 */
#include "desk/wizards/frmCommitDocumentWizard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "desk/DeskGlobals.h"
#include "desk/wizards/ucCommitDocumentWizard1.h"
#include "desk/wizards/ucCommitDocumentWizard2.h"
#include "desk/wizards/ucCommitDocumentWizard3.h"
#include "desk/wizards/ucCommitDocumentWizard4.h"
#include "desk/wizards/ucCommitDocumentWizard5.h"
#include "scan/export/IniFile.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

using namespace wizards;

frmCommitDocumentWizard::frmCommitDocumentWizard(QWidget* owner)
    : WizardWindow(owner, kCommitTitle, 5, WizardFlow::Back::OneStep, true),
      iniPath_(quire::DataIniPath()) {
    setObjectName("frmCommitDocumentWizard");
    ucCommitDocumentWizard1_ = new ucCommitDocumentWizard1(this);
    ucCommitDocumentWizard2_ = new ucCommitDocumentWizard2(this);
    ucCommitDocumentWizard3_ = new ucCommitDocumentWizard3(this);
    ucCommitDocumentWizard4_ = new ucCommitDocumentWizard4(this);
    ucCommitDocumentWizard5_ = new ucCommitDocumentWizard5(this);
    AddPage(ucCommitDocumentWizard1_, "导出文档包选项", "请选择导出文档的保存格式。");
    AddPage(ucCommitDocumentWizard2_, "导出文档包选项", "请从下列选项中选择导出文档的参数。");
    AddPage(ucCommitDocumentWizard3_, "导出选项", "请从下列选项中选择导出文档的命名方式。");
    AddPage(ucCommitDocumentWizard4_, "导出选项", "请从下列选项中选择导出文档包的目录保存方式。");
    AddPage(ucCommitDocumentWizard5_, "请销后", "向导正在将文档包按用户设置导出。");
    connect(ucCommitDocumentWizard5_, &ucCommitDocumentWizard5::finished, this,
            &frmCommitDocumentWizard::RunEndedWith);
    resize(680, 520);
    LoadSettings();
    RefreshWizardControl();
}

void frmCommitDocumentWizard::LoadSettings() {
    quire::CommitSettings s;
    try {
        // On an ini error, the pages get a default CommitSettings after the error box.
        s = quire::LoadCommitSettings(iniPath_);
    } catch (const quire::IniError& e) {
        quire::MsgBox(std::string("初始化导出文档包参数出错! Error-") + e.what(), kCommitTitle,
                      quire::MsgIcon::Error);
    }
    ucCommitDocumentWizard1_->SettingVariable(s.SaveFileType);
    ucCommitDocumentWizard2_->SettingVariable(s.SaveType, s.CompressionType, s.CompressionRatios);
    ucCommitDocumentWizard2_->SettingPdf(s.IsOCR, s.IsPDFA, s.OCRLanguage);
    ucCommitDocumentWizard3_->SettingVariable(s.ReNameType, s.ReNameFormat);
    ucCommitDocumentWizard4_->SettingVariable(s.SubFolderType, s.SavePath, s.IsDeleteBatch,
                                              s.IsCreateBatchName);
}

quire::CommitSettings frmCommitDocumentWizard::CurrentSettings() const {
    quire::CommitSettings s;
    s.SaveFileType = ucCommitDocumentWizard1_->SaveFileType();
    s.SaveType = ucCommitDocumentWizard2_->SaveType();
    s.CompressionType = ucCommitDocumentWizard2_->CompressionType();
    s.CompressionRatios = ucCommitDocumentWizard2_->CompressionRatios();
    s.IsOCR = ucCommitDocumentWizard2_->IsOCR();
    s.IsPDFA = ucCommitDocumentWizard2_->IsPDFA();
    s.OCRLanguage = ucCommitDocumentWizard2_->OCRLanguage();
    s.ReNameType = ucCommitDocumentWizard3_->ReNameType();
    s.ReNameFormat = ucCommitDocumentWizard3_->ReNameFormatString();
    s.SubFolderType = ucCommitDocumentWizard4_->SubFolderType();
    s.SavePath = ucCommitDocumentWizard4_->SavePath();
    s.IsDeleteBatch = ucCommitDocumentWizard4_->IsDeleteBatch();
    s.IsCreateBatchName = ucCommitDocumentWizard4_->IsCreateBatchName();
    return s;
}

void frmCommitDocumentWizard::PrepareFolderPage() {
    ucCommitDocumentWizard3_->InitWizard(aryDocs);
    // Names are regenerated each time, so the export below holds names for the current documents
    // and naming choices.
    ucCommitDocumentWizard3_->MakeNewDocumentNames();
    ucCommitDocumentWizard4::Export e;
    e.batchFolder = DeskGlobals::CurrentBatch();
    e.batchName = DeskGlobals::GetCurrentBatchName();
    e.ids = aryDocs;
    e.names = ucCommitDocumentWizard3_->NewDocumentNames();
    e.options.SaveFileType = ucCommitDocumentWizard1_->SaveFileType();
    e.options.IsPageFile = ucCommitDocumentWizard2_->SaveType() == 0;
    e.options.CompressionType = ucCommitDocumentWizard2_->CompressionType();
    e.options.CompressionRatios = ucCommitDocumentWizard2_->CompressionRatios();
    // The PDF options are filled only for save file type 2; other types keep Pdf's defaults.
    if (e.options.SaveFileType == 2) {
        e.options.Pdf.Recognize = ucCommitDocumentWizard2_->IsOCR();
        e.options.Pdf.Archival = ucCommitDocumentWizard2_->IsPDFA();
        e.options.Pdf.Languages = ucCommitDocumentWizard2_->OCRLanguage();
    }
    ucCommitDocumentWizard4_->SetExport(std::move(e));
}

void frmCommitDocumentWizard::ShowState(int state) {
    // Each page is set up from the earlier pages' current choices before it shows, so a choice
    // changed after going back is seen on the way forward again.
    if (state == 2) ucCommitDocumentWizard2_->InitWizard(ucCommitDocumentWizard1_->SaveFileType());
    if (state == 3) ucCommitDocumentWizard3_->InitWizard(aryDocs);
    if (state == 4) {
        ucCommitDocumentWizard4_->InitWizard(ucCommitDocumentWizard2_->SaveType());
        PrepareFolderPage();
    }
    MutableFlow().Forward(state);
    RefreshWizardControl();
}

void frmCommitDocumentWizard::Previous() {
    // The target is read before GoBack changes the state. ShowState then sets that page up again,
    // and its Forward leaves previous equal to the target, which the OneStep rule does not use.
    const int target = Flow().BackTarget();
    MutableFlow().GoBack();
    ShowState(target);
}

void frmCommitDocumentWizard::Next() {
    switch (Flow().State()) {
        case 1:
        case 2:
            ShowState(Flow().State() + 1);
            return;
        case 3:
            if (ucCommitDocumentWizard3_->CheckRight()) ShowState(4);
            return;
        case 4:
            // The export is rebuilt from the current choices before checking, so the folder page
            // checks exactly what would run.
            PrepareFolderPage();
            if (ucCommitDocumentWizard3_->CheckRight() && ucCommitDocumentWizard4_->CheckRight()) {
                StartRun(false);
            }
            return;
        default:
            // On the run page 下一步 reads 完 成 and closes the wizard through Cancel.
            Cancel();
    }
}

void frmCommitDocumentWizard::Finish() {
    // A direct export is refused while a run is in progress.
    if (!Flow().CanClose()) return;
    try {
        // The naming page is set up here because 直接导出 may be pressed before page 3 was ever shown.
        ucCommitDocumentWizard3_->InitWizard(aryDocs);
        if (!ucCommitDocumentWizard3_->CheckRight()) {
            quire::MsgBox(kMsgBadNaming, "提醒", quire::MsgIcon::Error);
            return;
        }
        PrepareFolderPage();
        // Naming is checked again after PrepareFolderPage regenerated the names.
        if (!ucCommitDocumentWizard3_->CheckRight() || !ucCommitDocumentWizard4_->CheckRight()) {
            quire::MsgBox(kMsgBadFolder, "提醒", quire::MsgIcon::Error);
            return;
        }
        StartRun(true);
    } catch (...) {
        quire::MsgBox("执行导出时出错！ Error-" + quire::DescribeCurrentException(), kCommitTitle,
                      quire::MsgIcon::Error);
    }
}

void frmCommitDocumentWizard::RunCommitBatch() {
    show();
    Finish();
}

void frmCommitDocumentWizard::StartRun(bool direct) {
    directRun_ = direct;
    // Taken at the start of the run; RunEndedWith clears it when the settings cannot be saved.
    isDeleteBatch_ = ucCommitDocumentWizard4_->IsDeleteBatch();
    // The run shows its progress on the last page; a run from the folder page
    // returns there when it fails.
    MutableFlow().Forward(5);
    RunStarted();
    // Recognition takes seconds a page: such a run can be cancelled.
    if (ucCommitDocumentWizard4_->Options().Pdf.Recognize) cmdCancle->setEnabled(true);
    // The run page paints now; the work itself runs on the job's worker.
    repaint();
    // The run page gets the documents and the naming page's names, together with the folder page's
    // options and target folder.
    ucCommitDocumentWizard5_->CommitDocument(aryDocs, ucCommitDocumentWizard4_->Options(),
                                             ucCommitDocumentWizard4_->TargetFolder(),
                                             ucCommitDocumentWizard3_->NewDocumentNames());
}

void frmCommitDocumentWizard::Cancel() {
    // During recognition, 取消 asks the run to stop rather than closing; the window stays open until
    // the run ends.
    if (ucCommitDocumentWizard5_->Running() && ucCommitDocumentWizard5_->Recognizing()) {
        ucCommitDocumentWizard5_->RequestCancel();
        return;
    }
    WizardWindow::Cancel();
}

void frmCommitDocumentWizard::RunEndedWith(bool ok) {
    isCommitSuccess_ = ok;
    RunEnded();
    if (ok) {
        try {
            // Settings are saved only after a success, so a failed run leaves the ini file as it
            // was.
            quire::SaveCommitSettings(iniPath_, CurrentSettings());
        } catch (const quire::IniError& e) {
            // Without its settings saved the export stands, but the batch is
            // kept, as the operator cannot see what was exported with what.
            isDeleteBatch_ = false;
            quire::MsgBox(std::string(kMsgSettingsNotSaved) + e.what(), kCommitTitle,
                          quire::MsgIcon::Error);
        }
        accept();
        return;
    }
    // The run page's last status text is taken as the failure's description.
    const QString status = ucCommitDocumentWizard5_->lblDesc->text();
    // A direct run reports the failure in a box and closes the wizard with reject; a run started
    // from the folder page goes back to that page.
    if (directRun_) {
        quire::MsgBox(status.toStdString(), kCommitTitle, quire::MsgIcon::Error);
        reject();
        return;
    }
    // Forward(4) takes the flow off the run page, so the buttons return to the folder page's
    // state, and the failure shows in that page's error label.
    MutableFlow().Forward(4);
    RefreshWizardControl();
    ucCommitDocumentWizard4_->lblError->setText(status);
}
