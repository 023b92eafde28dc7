#pragma once
// "分割文档向导": splits the main window's document into several documents.
// Page 1 picks the rule, page 2 lists the new documents of a split by hand,
// page 3 runs the split.

#include <string>

#include "desk/wizards/WizardWindow.h"

class ucSplitDocumentWizard1;
class ucSplitDocumentWizard2;
class ucSplitDocumentWizard3;

class frmSplitDocumentWizard : public wizards::WizardWindow {
    Q_OBJECT
  public:
    explicit frmSplitDocumentWizard(QWidget* owner = nullptr);

    // The document to split; setting it also tells the run page.
    const std::string& ImageFullPath() const { return imageFullPath_; }
    void ImageFullPath(const std::string& sPath);
    // "True" or "False": whether the barcode rule is offered.
    const std::string& ShowBarcodeSplit() const { return showBarcodeSplit_; }
    void ShowBarcodeSplit(const std::string& sShow);
    // True when the run succeeded; read after the window closed.
    bool SplitSucess() const { return splitSucess_; }

    ucSplitDocumentWizard1* ucSplitDocumentWizard1_ = nullptr;
    ucSplitDocumentWizard2* ucSplitDocumentWizard2_ = nullptr;
    ucSplitDocumentWizard3* ucSplitDocumentWizard3_ = nullptr;

  protected:
    void Next() override;
    void Cancel() override;

  private:
    void StartRun(int rule);

    std::string imageFullPath_;
    std::string showBarcodeSplit_ = "True";
    bool splitSucess_ = false;
};

namespace wizards {
// Where "下一步 >" leads from the rule page: 2 for a split by hand, else the
// run page.
inline int SplitStateAfterRule(int rule) { return rule == 3 ? 2 : 3; }
}  // namespace wizards
