/*
 * Shows the devices passed in as a list, one row per device in vector order, and returns the
 * device name of the selected row. Rows and devices_ share their indices, which ChosenDevice
 * relies on, and the row selected at start follows the current device name.
 */
#include "scan/scanning/SelectScannerDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SelectScannerDialog::SelectScannerDialog(const std::vector<quire::ScannerDeviceInfo>& devices,
                                         const std::string& current, QWidget* parent)
    : QDialog(parent), devices_(devices) {
    setObjectName("SelectScannerDialog");
    setWindowTitle(QStringLiteral("选择扫描仪"));
    auto* caption = new QLabel(
        devices_.empty() ? QStringLiteral("没有找到扫描仪。") : QStringLiteral("扫描仪:"), this);
    lstScanners = new QListWidget(this);
    lstScanners->setObjectName("lstScanners");
    lstScanners->setAccessibleName(QStringLiteral("扫描仪"));
    caption->setBuddy(lstScanners);
    for (const auto& device : devices_) {
        const QString product = QString::fromStdString(device.vendor + " " + device.model);
        lstScanners->addItem(product + "  (" + QString::fromStdString(device.name) + ")");
        // When two devices carry the name current, the later one stays selected, since each match
        // moves the selection.
        if (device.name == current) lstScanners->setCurrentRow(lstScanners->count() - 1);
    }
    // A current name that matches no device leaves row -1, so the first row is selected instead.
    // With no devices nothing is selected and OK stays disabled.
    if (lstScanners->currentRow() < 0 && lstScanners->count() > 0) lstScanners->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("cmdOK");
    ok->setEnabled(lstScanners->count() > 0);
    auto* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cmdCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstScanners, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(lstScanners);
    layout->addWidget(buttons);
    resize(420, 260);
}

std::string SelectScannerDialog::ChosenDevice() const {
    const int row = lstScanners->currentRow();
    // Row -1 (nothing selected) and any row past the copied devices both give the empty name.
    if (row < 0 || row >= static_cast<int>(devices_.size())) return "";
    return devices_[row].name;
}
