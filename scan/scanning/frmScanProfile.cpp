#include "scan/scanning/frmScanProfile.h"

#include <QLabel>
#include <QVBoxLayout>

frmScanProfile::frmScanProfile(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("扫描预设置"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("扫描预设置尚未提供。"), this);
    note->setAccessibleName(note->text());
    layout->addWidget(note);
}

void frmScanProfile::InitAddForm() { exec(); }

void frmScanProfile::InitModifyForm(const std::string&) { exec(); }

bool frmScanProfile::DeleteScanProfile(const std::string&) { return false; }
