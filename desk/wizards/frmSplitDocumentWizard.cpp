#include "desk/wizards/frmSplitDocumentWizard.h"

#include "desk/wizards/WizardPlaceholder.h"

frmSplitDocumentWizard::frmSplitDocumentWizard(QWidget* owner) : QDialog(owner) {
    FillPlaceholder(*this, QStringLiteral("分割文档向导"));
}
