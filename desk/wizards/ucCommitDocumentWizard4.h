#pragma once
// Export wizard, page 4: the target folder, a folder named after the batch,
// a folder per document, and whether the batch is deleted afterwards. It
// lists every file the export will write, as `quire export --dry-run` does.

#include <QFutureWatcher>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "scan/export/CommitRun.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class ucCommitDocumentWizard4 : public QWidget {
    Q_OBJECT
  public:
    explicit ucCommitDocumentWizard4(QWidget* parent = nullptr);
    ~ucCommitDocumentWizard4() override;

    QLineEdit* txtSavePath = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QCheckBox* chkCreateBatchName = nullptr;
    QButtonGroup* optSubFolderType = nullptr;
    QCheckBox* chkDeleteBatch = nullptr;
    QLabel* lblError = nullptr;
    QListWidget* lstPlan = nullptr;

    // The folder picker: owner and title in, the chosen folder out (empty
    // when cancelled). The desktop's folder dialog unless replaced.
    std::function<std::string(QWidget*, const std::string&)> BrowseForFolder;

    // What the export writes, given by the window before the page shows.
    struct Export {
        std::string batchFolder;
        std::string batchName;
        std::vector<std::string> ids;
        std::vector<std::string> names;
        quire::CommitOptions options;  // SubFolderType is this page's
    };
    void SetExport(Export e);

    // One file per page forces a folder per document.
    void InitWizard(int saveType);
    void SettingVariable(int subFolderType, const std::string& savePath, bool isDeleteBatch,
                         bool isCreateBatchName);
    // Tells in red why the folder cannot be used; true when it can.
    bool CheckRight();

    const std::string& SavePath() const { return savePath_; }
    int SubFolderType() const;
    bool IsCreateBatchName() const;
    bool IsDeleteBatch() const;
    // SavePath, and within it the batch's folder when asked for.
    std::string TargetFolder() const;
    quire::CommitOptions Options() const;

    // Lists the files of the export as it stands. The plan is built on a
    // worker and the list filled a part at a time, so that a batch of tens
    // of thousands of files never holds up the window; PlanPending is true
    // until the list is complete.
    void ShowPlan();
    bool PlanPending() const { return planPending_; }

  private:
    void Browse();
    void FillPlan(int generation, QStringList lines, int from);

    std::string savePath_;
    Export export_;
    QFutureWatcher<QStringList> planWatcher_;
    int planGeneration_ = 0;
    bool planPending_ = false;
};

namespace wizards {
inline constexpr const char* kMsgNoSavePath = "请选择导出文档包的存放文件夹!";
inline constexpr const char* kBrowseTitle = "文档包导出路径";
}  // namespace wizards
