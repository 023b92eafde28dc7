#pragma once
// "扫描设置": the scanner options of the configuration file, with a preview
// scan. Opened modally by the scan view.

#include <QDialog>

class frmScannerSetting : public QDialog {
    Q_OBJECT
  public:
    explicit frmScannerSetting(QWidget* owner = nullptr);
};
