/*
 * Page 3 of the export wizard. The operator picks a system naming rule from a list or types a
 * bracketed format, and the page turns that choice into reNameType_ and reNameFormatString_.
 * Before each check or build, ReadChoice refreshes the text from the control of the chosen type.
 * CheckRight and MakeNewDocumentNames then pass that text, the names given to InitWizard and the
 * current batch name to the naming code. An event filter refuses unwanted characters as they are
 * typed, and changed is emitted after each edit of the choice.
 */
#include "desk/wizards/ucCommitDocumentWizard3.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "desk/DeskFileHelpers.h"
#include "desk/DeskGlobals.h"
#include "desk/wizards/WizardWidgets.h"
#include "scan/export/ExportNaming.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

using namespace wizards;

namespace {

const char* const kHelp =
    "命名格式由方括号括起的元素组成，例如 [合同][YYYY][MM][DD][####] 给出 合同200812310001；"
    "第一个“[”之前的文字不用。元素可以是：\n"
    "1. 固定文字内容 (如AAA)\n"
    "2. 流水号格式符#### (表示0001,0002...)  注意：格式符#最多不能超过5个（#####）。\n"
    "3. 日期格式符\n"
    "YYYY - 代表当前日期的年份 (如 2009)\n"
    "MM - 代表当前日期的月份 (如 01)\n"
    "DD - 代表当前日期的日期 (如 20)\n"
    "hh - 代表当前日期的小时 (如 10)\n"
    "mm - 代表当前日期的分钟 (如 10)\n"
    "ss - 代表当前日期的秒数 (如 10)";

}  // namespace

ucCommitDocumentWizard3::ucCommitDocumentWizard3(QWidget* parent) : QWidget(parent) {
    setObjectName("ucCommitDocumentWizard3");
    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeLabel(this, "lblQuestion", "导出文档的命名方式"), 0, 0, 1, 3);
    optReNameType = new QButtonGroup(this);
    optReNameType->setObjectName("optReNameType");
    grid->addWidget(AddOption(optReNameType, this, "按系统常规命名"), 1, 0);
    cboRenameType = new QComboBox(this);
    cboRenameType->setObjectName("cboRenameType");
    cboRenameType->setAccessibleName("按系统常规命名");
    cboRenameType->addItem(quire::kRuleOwnName);
    cboRenameType->addItem(quire::kRuleBatchAndOwnName);
    // No rule is selected at first, so the system rule's text stays empty until the list is used
    // or a saved choice is shown.
    cboRenameType->setCurrentIndex(-1);
    grid->addWidget(cboRenameType, 1, 1, 1, 2);
    grid->addWidget(AddOption(optReNameType, this, "用户定义命名方式"), 2, 0);
    auto* lblFormat = MakeLabel(this, "lblReNameFormat", "命名格式:");
    txtReNameFormat = MakeEdit(this, "txtReNameFormat", lblFormat->text());
    txtReNameFormat->installEventFilter(this);
    grid->addWidget(lblFormat, 2, 1);
    grid->addWidget(txtReNameFormat, 2, 2);
    txtNameDesc = new QPlainTextEdit(QString::fromUtf8(kHelp), this);
    txtNameDesc->setObjectName("txtNameDesc");
    txtNameDesc->setAccessibleName("命名格式说明");
    txtNameDesc->setReadOnly(true);
    grid->addWidget(txtNameDesc, 3, 0, 1, 3);
    lblError = MakeErrorLabel(this, "lblError");
    grid->addWidget(lblError, 4, 0, 1, 3);

    connect(optReNameType, &QButtonGroup::idClicked, this, &ucCommitDocumentWizard3::ChooseType);
    // activated fires only on the operator's choice, not on the setCurrentIndex call in
    // SettingVariable.
    connect(cboRenameType, &QComboBox::activated, this, [this](int) {
        reNameFormatString_ = cboRenameType->currentText().toStdString();
        emit changed();
    });
    connect(txtReNameFormat, &QLineEdit::textChanged, this, [this] {
        lblError->clear();
        emit changed();
    });
    // ChooseType(0) also disables the format field and reads the still-empty rule text.
    optReNameType->button(0)->setChecked(true);
    ChooseType(0);
}

void ucCommitDocumentWizard3::ChooseType(int type) {
    reNameType_ = type;
    // The button is checked here as well because SettingVariable calls this method too, not only a
    // click.
    optReNameType->button(type)->setChecked(true);
    txtReNameFormat->setEnabled(type == quire::kReNameUserDefined);
    ReadChoice();
    emit changed();
}

void ucCommitDocumentWizard3::ReadChoice() {
    // The text always comes from the control of the chosen type: a format
    // refused earlier must not stay behind as the system rule's text.
    if (reNameType_ == quire::kReNameUserDefined) {
        // Blanks are trimmed from the typed format before it is used.
        reNameFormatString_ = quire::TrimBlanks(txtReNameFormat->text().toStdString());
    } else {
        reNameFormatString_ = cboRenameType->currentText().toStdString();
    }
}

void ucCommitDocumentWizard3::InitWizard(const std::vector<std::string>& collection) {
    collection_ = collection;
}

void ucCommitDocumentWizard3::SettingVariable(int reNameType, const std::string& text) {
    try {
        // Any type other than user-defined shows the system rule. ChooseType's ReadChoice
        // overwrites the text, so the saved text is assigned again after it.
        ChooseType(reNameType == quire::kReNameUserDefined ? 1 : 0);
        reNameFormatString_ = text;
        if (reNameType_ == quire::kReNameUserDefined) {
            txtReNameFormat->setText(QString::fromStdString(text));
        } else {
            // findText gives -1 for a text that is not in the list, and that leaves no rule
            // selected.
            cboRenameType->setCurrentIndex(cboRenameType->findText(QString::fromStdString(text)));
        }
    } catch (...) {
        quire::MsgBox("初始化导出文档包参数出错! Error-" + quire::DescribeCurrentException(),
                      DeskGlobals::kAppTitle, quire::MsgIcon::Error);
    }
}

void ucCommitDocumentWizard3::MakeNewDocumentNames() {
    ReadChoice();
    newDocumentNames_ = quire::MakeNewDocumentNames(reNameType_, reNameFormatString_, collection_,
                                                    DeskGlobals::GetCurrentBatchName());
}

bool ucCommitDocumentWizard3::CheckRight() {
    lblError->clear();
    ReadChoice();
    const quire::NamingCheck check = quire::CheckNaming(
        reNameType_, reNameFormatString_, collection_, DeskGlobals::GetCurrentBatchName());
    // The names are stored even when the check fails.
    newDocumentNames_ = check.names;
    if (check.ok) return true;
    lblError->setText(QString::fromStdString(check.message));
    QApplication::beep();
    return false;
}

bool ucCommitDocumentWizard3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtReNameFormat && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only a single ASCII keystroke is checked; other input passes to the field unchanged.
        if (text.size() == 1 && text[0].unicode() < 128) {
            lblError->clear();
            // A result of 0 from CheckInvalidChar swallows the key, so the character never reaches
            // the field.
            if (DeskFileHelpers::CheckInvalidChar(text[0].unicode(), kFormatPrompt) == 0) {
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
