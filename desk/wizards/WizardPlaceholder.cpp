/*
 * Fills an empty dialog with a note that the wizard is not provided yet and a Close button wired
 * to reject, each with an accessible name, in one vertical layout owned by the dialog.
 */
#include "desk/wizards/WizardPlaceholder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

void FillPlaceholder(QDialog& dialog, const QString& caption) {
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* note = new QLabel(QStringLiteral("此向导尚未提供。"), &dialog);
    note->setAccessibleName(note->text());
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("关闭"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
}
