#pragma once
// "导出文档包": exports every document of the open batch. Pages: file kind,
// layout and compression, naming, target folder, run. The choices are read
// from data.ini when the window opens and saved there after a successful
// export; "直接导出" exports with them at once.

#include <string>
#include <vector>

#include "desk/wizards/WizardWindow.h"
#include "scan/export/CommitSettings.h"

class ucCommitDocumentWizard1;
class ucCommitDocumentWizard2;
class ucCommitDocumentWizard3;
class ucCommitDocumentWizard4;
class ucCommitDocumentWizard5;

class frmCommitDocumentWizard : public wizards::WizardWindow {
    Q_OBJECT
  public:
    explicit frmCommitDocumentWizard(QWidget* owner = nullptr);

    // The batch's document names in list order, set before showing.
    std::vector<std::string> aryDocs;
    // Read after the window closed: the run succeeded; the operator asked
    // for the batch to be deleted.
    bool IsCommitSuccess() const { return isCommitSuccess_; }
    bool IsDeleteBatch() const { return isDeleteBatch_; }

    // Shows the window without waiting and exports at once, as "直接导出".
    void RunCommitBatch();

    ucCommitDocumentWizard1* ucCommitDocumentWizard1_ = nullptr;
    ucCommitDocumentWizard2* ucCommitDocumentWizard2_ = nullptr;
    ucCommitDocumentWizard3* ucCommitDocumentWizard3_ = nullptr;
    ucCommitDocumentWizard4* ucCommitDocumentWizard4_ = nullptr;
    ucCommitDocumentWizard5* ucCommitDocumentWizard5_ = nullptr;

  protected:
    void Next() override;
    void Finish() override;
    void Previous() override;
    // During a run, asks it to stop (only a run that recognises text offers it).
    void Cancel() override;

  private:
    void LoadSettings();
    void ShowState(int state);
    // Gives page 4 what the export will write.
    void PrepareFolderPage();
    void StartRun(bool direct);
    void RunEndedWith(bool ok);
    quire::CommitSettings CurrentSettings() const;

    std::string iniPath_;
    bool isCommitSuccess_ = false;
    bool isDeleteBatch_ = false;
    bool directRun_ = false;
};

namespace wizards {
inline constexpr const char* kCommitTitle = "导出文档包";
inline constexpr const char* kMsgBadNaming = "‘导出文档的命名方式’的参数设置有误，因此不能导出！";
inline constexpr const char* kMsgBadFolder =
    "‘导出文档包的目录保存方式’的参数设置有误，因此不能导出！";
// Followed by the reason; the export itself succeeded.
inline constexpr const char* kMsgSettingsNotSaved = "导出设置未能保存，文档包已保留：";
}  // namespace wizards
