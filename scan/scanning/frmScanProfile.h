#pragma once
// "扫描预设置": adds, modifies or deletes one scan profile of the
// configuration file.

#include <QDialog>
#include <string>

class frmScanProfile : public QDialog {
    Q_OBJECT
  public:
    explicit frmScanProfile(QWidget* owner = nullptr);

    // Add mode, shown modally.
    void InitAddForm();
    // Modify mode for the profile sName, shown modally.
    void InitModifyForm(const std::string& sName);
    // Deletes the profile without showing the dialog; true when it is gone.
    bool DeleteScanProfile(const std::string& sName);
};
