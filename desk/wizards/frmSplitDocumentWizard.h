#pragma once
// "分割文档向导": splits the main window's document into several documents.

#include <QDialog>
#include <string>

class frmSplitDocumentWizard : public QDialog {
    Q_OBJECT
  public:
    explicit frmSplitDocumentWizard(QWidget* owner = nullptr);

    // The document to split.
    const std::string& ImageFullPath() const { return imageFullPath_; }
    void ImageFullPath(const std::string& sPath) { imageFullPath_ = sPath; }
    // "True" or "False": whether the barcode rule is offered.
    const std::string& ShowBarcodeSplit() const { return showBarcodeSplit_; }
    void ShowBarcodeSplit(const std::string& sShow) { showBarcodeSplit_ = sShow; }
    // True when the run succeeded; read after the window closed.
    bool SplitSucess() const { return splitSucess_; }

  private:
    std::string imageFullPath_;
    std::string showBarcodeSplit_ = "True";
    bool splitSucess_ = false;
};
