#pragma once
// "合并文档向导": merges documents of the open batch into one.

#include <QDialog>

class frmMergeDocumentWizard : public QDialog {
    Q_OBJECT
  public:
    explicit frmMergeDocumentWizard(QWidget* owner = nullptr);
};
