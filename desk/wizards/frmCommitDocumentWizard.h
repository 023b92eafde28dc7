#pragma once
// "导出文档包": exports every document of the open batch.

#include <QDialog>
#include <string>
#include <vector>

class frmCommitDocumentWizard : public QDialog {
    Q_OBJECT
  public:
    explicit frmCommitDocumentWizard(QWidget* owner = nullptr);

    // The batch's document names in list order, set before showing.
    std::vector<std::string> aryDocs;
    // Read after the window closed: the run succeeded; the operator asked
    // for the batch to be deleted.
    bool IsCommitSuccess() const { return isCommitSuccess_; }
    bool IsDeleteBatch() const { return isDeleteBatch_; }

  private:
    bool isCommitSuccess_ = false;
    bool isDeleteBatch_ = false;
};
