#include "scan/scanning/frmScannerSetting.h"

#include <QLabel>
#include <QVBoxLayout>

frmScannerSetting::frmScannerSetting(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("扫描设置"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("扫描设置尚未提供。"), this);
    note->setAccessibleName(note->text());
    layout->addWidget(note);
}
