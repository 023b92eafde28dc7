#pragma once
// "扫描预设置": adds, modifies or deletes one scan profile of the
// configuration file. The whole file is read when the dialog opens and
// written back only by a successful save, so a failed or cancelled dialog
// leaves it as it was.

#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "scan/scanning/ScannerConfigForms.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace quire {
class ScannerConfigFile;
}

class frmScanProfile : public QDialog {
    Q_OBJECT
  public:
    explicit frmScanProfile(QWidget* owner = nullptr);
    ~frmScanProfile() override;

    // Add mode, shown modally.
    void InitAddForm();
    // Modify mode for the profile sName, shown modally.
    void InitModifyForm(const std::string& sName);
    // The two modes opened without a loop of their own (the window's loop
    // runs them); false, after the message, when the dialog cannot open.
    bool OpenAddForm();
    bool OpenModifyForm(const std::string& sName);
    // Deletes the profile without showing the dialog; true when it was
    // removed and the file written.
    bool DeleteScanProfile(const std::string& sName);

    // True once a save wrote the file.
    bool Saved() const { return saved_; }
    bool IsAddMode() const { return addMode_; }

    QLineEdit* txtScanProfileName = nullptr;
    QTabBar* tbsOptions = nullptr;
    std::array<QFrame*, 5> FrameTab{};
    QComboBox* cboRotate = nullptr;
    QCheckBox* chkDeskew = nullptr;
    QCheckBox* chkClearBlack = nullptr;
    QLineEdit* txt黑色比例 = nullptr;
    QCheckBox* chkAutoCropBlank = nullptr;
    QCheckBox* chkCrop = nullptr;
    QGroupBox* FrameCrop = nullptr;
    std::array<QLineEdit*, 4> txtCrop{};
    QCheckBox* chkSplitPage = nullptr;
    std::array<QRadioButton*, 2> optSplit{};
    QLineEdit* txtSplitNum = nullptr;
    QCheckBox* chkMergePage = nullptr;
    QRadioButton* optMergePage0 = nullptr;
    QCheckBox* chkDoubleFaceScan = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnExit = nullptr;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Prepares the two modes; false (after its message) when the file
    // cannot be opened.
    bool PrepareAddForm();
    bool PrepareModifyForm(const std::string& sName);
    bool LoadScanProfile();
    void ShowTab(int index);
    void Fill(const quire::ScanProfileForm& form);
    quire::ScanProfileForm Form() const;
    void OnSave();
    bool SaveScanProfile(const std::string& name);
    void ShowError(const std::string& text);

    std::unique_ptr<quire::ScannerConfigFile> file_;
    bool addMode_ = true;
    bool saved_ = false;
};
