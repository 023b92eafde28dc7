#include "desk/wizards/frmCommitDocumentWizard.h"

#include "desk/wizards/WizardPlaceholder.h"

frmCommitDocumentWizard::frmCommitDocumentWizard(QWidget* owner) : QDialog(owner) {
    FillPlaceholder(*this, QStringLiteral("导出文档包"));
}
