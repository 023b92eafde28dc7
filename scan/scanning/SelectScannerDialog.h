#pragma once
// "选择扫描仪": the scanners the driver layer finds, one per line with its
// product name and device name; the current one is selected at start.

#include <QDialog>
#include <string>
#include <vector>

#include "scan/scanning/Scanner.h"

class QListWidget;

class SelectScannerDialog : public QDialog {
    Q_OBJECT
  public:
    SelectScannerDialog(const std::vector<quire::ScannerDeviceInfo>& devices,
                        const std::string& current, QWidget* parent = nullptr);

    // The device name of the chosen line; empty when none is selected.
    std::string ChosenDevice() const;

    QListWidget* lstScanners = nullptr;

  private:
    std::vector<quire::ScannerDeviceInfo> devices_;
};
