#include "desk/wizards/frmMergeDocumentWizard.h"

#include "desk/wizards/WizardPlaceholder.h"

frmMergeDocumentWizard::frmMergeDocumentWizard(QWidget* owner) : QDialog(owner) {
    FillPlaceholder(*this, QStringLiteral("合并文档向导"));
}
