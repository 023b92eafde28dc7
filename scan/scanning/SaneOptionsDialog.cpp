/*
 * A Qt dialog that shows each option the Scanner reports as an editable widget, grouped under bold
 * titles, and writes each change back at once. Rebuild reads the options, and EditorFor picks a
 * checkbox, button, combo box, line edit or spin box for each one, whose signal calls Apply or
 * PressOption. When a change may alter other options, the whole form is rebuilt on a zero-delay
 * timer, so the sending widget is not destroyed inside its own signal. Install registers a
 * blocking modal dialog as the scanner's driver dialog, while Open shows a non-blocking one that
 * reports accept or cancel through a callback.
 */
#include "scan/scanning/SaneOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "scan/store/Host.h"

using quire::ScannerOption;

namespace {
constexpr const char* kCaption = "扫描仪设置";
}

// scanner_ is a reference, so the Scanner must outlive the dialog. Rebuild runs here so the form
// is filled before the dialog is first shown.
SaneOptionsDialog::SaneOptionsDialog(quire::Scanner& scanner, QWidget* parent)
    : QDialog(parent), scanner_(scanner) {
    setObjectName("SaneOptionsDialog");
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("scrOptions");
    scroll->setWidgetResizable(true);
    form_ = new QWidget(scroll);
    scroll->setWidget(form_);
    auto* buttons = new QDialogButtonBox(this);
    auto* scan = buttons->addButton(QString::fromUtf8("扫描"), QDialogButtonBox::AcceptRole);
    scan->setObjectName("cmdScan");
    auto* cancel = buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cmdCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
    resize(480, 560);
    Rebuild();
}

void SaneOptionsDialog::Install(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    // The QPointer becomes null if the owner widget is deleted, so the dialog then has no parent
    // rather than a dangling one. The callback returns true only when the accept-role button
    // closed the dialog.
    quire::Scanner::SetDriverDialog([owner](quire::Scanner& scanner) {
        SaneOptionsDialog dialog(scanner, owner);
        return dialog.exec() == QDialog::Accepted;
    });
}

void SaneOptionsDialog::Open(quire::Scanner& scanner, QWidget* parent,
                             std::function<void(bool)> closed) {
    auto* dialog = new SaneOptionsDialog(scanner, parent);
    // The dialog is freed after it closes. finished fires for both accept and reject, so `closed`
    // runs once with the result.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QDialog::finished, dialog,
            [closed = std::move(closed)](int result) { closed(result == QDialog::Accepted); });
    dialog->show();
}

void SaneOptionsDialog::Rebuild() {
    // The old editors may be mid-signal: let them go once control returns.
    for (QObject* child : form_->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) widget->deleteLater();
    }
    // A widget holds only one layout, so the old one must go before the new QFormLayout is
    // installed. Its widgets were already queued for deletion above.
    delete form_->layout();
    auto* layout = new QFormLayout(form_);
    std::vector<ScannerOption> options;
    try {
        options = scanner_.Options();
    } catch (const std::exception& e) {
        // If the options cannot be read, the form shows only the error message.
        layout->addRow(new QLabel(QString::fromStdString(e.what()), form_));
        return;
    }
    for (const auto& option : options) {
        if (option.kind == ScannerOption::Kind::Group) {
            auto* title = new QLabel(
                "<b>" + QString::fromStdString(option.title).toHtmlEscaped() + "</b>", form_);
            layout->addRow(title);
            continue;
        }
        // Inactive options are hidden rather than disabled. Options with no editor, because their
        // value could not be read, are left out too.
        if (!option.active) continue;
        QWidget* editor = EditorFor(option);
        if (!editor) continue;
        editor->setObjectName(QString::fromStdString(option.name));
        editor->setToolTip(QString::fromStdString(option.description));
        editor->setEnabled(option.settable);
        // Checkboxes and buttons carry their own title, so they take the whole row without a
        // label.
        if (option.kind == ScannerOption::Kind::Bool || option.kind == ScannerOption::Kind::Button)
            layout->addRow(editor);
        else
            layout->addRow(QString::fromStdString(option.title) + "：", editor);
    }
}

QWidget* SaneOptionsDialog::EditorFor(const ScannerOption& option) {
    const QString title = QString::fromStdString(option.title);
    std::string value;
    // Buttons have no value to read. Any other option whose value fails to read gets no editor.
    if (option.kind != ScannerOption::Kind::Button) {
        try {
            value = scanner_.OptionValue(option.index);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    const QString current = QString::fromStdString(value);
    switch (option.kind) {
        case ScannerOption::Kind::Bool: {
            auto* box = new QCheckBox(title, form_);
            // Bool values travel as the text "1" or "0", both when read here and when written by
            // Apply.
            box->setChecked(value == "1");
            connect(box, &QCheckBox::toggled, this,
                    [this, option](bool on) { Apply(option, on ? "1" : "0"); });
            return box;
        }
        case ScannerOption::Kind::Button: {
            auto* button = new QPushButton(title, form_);
            connect(button, &QPushButton::clicked, this, [this, option] {
                try {
                    scanner_.PressOption(option.index);
                } catch (const std::exception& e) {
                    quire::MsgBox(e.what(), kCaption, quire::MsgIcon::Warning);
                }
                // A button press may change other options, so the form is rebuilt afterwards even
                // if the press failed.
                QTimer::singleShot(0, this, &SaneOptionsDialog::Rebuild);
            });
            return button;
        }
        default:
            break;
    }
    if (!option.choices.empty()) {
        auto* combo = new QComboBox(form_);
        for (const auto& choice : option.choices) combo->addItem(QString::fromStdString(choice));
        // A current value that is not among the choices makes findText return −1, which leaves no
        // entry selected.
        combo->setCurrentIndex(combo->findText(current));
        // textActivated fires only on the user's choice, not on setCurrentIndex, so building the
        // combo writes nothing back.
        connect(combo, &QComboBox::textActivated, this,
                [this, option](const QString& text) { Apply(option, text); });
        return combo;
    }
    if (option.kind == ScannerOption::Kind::Text) {
        auto* edit = new QLineEdit(current, form_);
        connect(edit, &QLineEdit::editingFinished, this,
                [this, option, edit] { Apply(option, edit->text()); });
        return edit;
    }
    auto* spin = new QDoubleSpinBox(form_);
    spin->setDecimals(option.kind == ScannerOption::Kind::Int ? 0 : 2);
    // An option without a range gets ±1e9, so any value can be typed. The range is set before
    // setValue, so the current value is not clamped to the spin box's default range.
    spin->setRange(option.hasRange ? option.min : -1e9, option.hasRange ? option.max : 1e9);
    if (option.step > 0) spin->setSingleStep(option.step);
    if (!option.unit.empty()) spin->setSuffix(" " + QString::fromStdString(option.unit));
    spin->setValue(current.toDouble());
    connect(spin, &QDoubleSpinBox::editingFinished, this, [this, option, spin] {
        // The value is sent with the spin box's decimals: for example "150" for an Int option and
        // "25.40" for others.
        Apply(option, QString::number(spin->value(), 'f', spin->decimals()));
    });
    return spin;
}

void SaneOptionsDialog::Apply(const ScannerOption& option, const QString& value) {
    // reload starts as true, so a failed set still rebuilds the form and shows the device's actual
    // value again.
    bool reload = true;
    try {
        reload = scanner_.SetOptionValue(option.index, value.toStdString());
    } catch (const std::exception& e) {
        quire::MsgBox(e.what(), kCaption, quire::MsgIcon::Warning);
    }
    // Rebuilt after the editor's signal has returned.
    if (reload) QTimer::singleShot(0, this, &SaneOptionsDialog::Rebuild);
}
