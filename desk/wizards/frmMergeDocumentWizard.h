#pragma once
// "合并文档向导": merges documents of the open batch into one. Page 1 picks
// the documents and the new name, page 2 the page order, page 3 runs the
// merge.

#include "desk/wizards/WizardWindow.h"

class ucMergeDocumentWizard1;
class ucMergeDocumentWizard2;
class ucMergeDocumentWizard3;

class frmMergeDocumentWizard : public wizards::WizardWindow {
    Q_OBJECT
  public:
    explicit frmMergeDocumentWizard(QWidget* owner = nullptr);

    // Read after the window closed: the merge ran and succeeded.
    bool MergeSuccess() const { return mergeSuccess_; }

    ucMergeDocumentWizard1* ucMergeDocumentWizard1_ = nullptr;
    ucMergeDocumentWizard2* ucMergeDocumentWizard2_ = nullptr;
    ucMergeDocumentWizard3* ucMergeDocumentWizard3_ = nullptr;

  protected:
    void Next() override;

  private:
    bool mergeSuccess_ = false;
};
