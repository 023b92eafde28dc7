/*
 * Builds the split-rule page: five radio options whose ids 0 to 4 index the headings and help
 * texts, a page count edit filtered to digits, a barcode-naming checkbox and separator patch
 * checkboxes. Choose keeps splitType_ and the description in step with the chosen option.
 * TakeNumber keeps pageSplitNum_ from the edit, and CheckRight tests the chosen rule's own
 * settings.
 */
#include "desk/wizards/ucSplitDocumentWizard1.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "desk/wizards/WizardWidgets.h"

using namespace wizards;

namespace {

// The order here is the order of the options and must match the indexes used by Heading and Help.
const char* const kOptions[] = {"空白页分割", "页数分割", "条形码分割", "手动分割", "分隔页分割"};

}  // namespace

ucSplitDocumentWizard1::ucSplitDocumentWizard1(QWidget* parent) : QWidget(parent) {
    setObjectName("ucSplitDocumentWizard1");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(this, "lblQuestion", "要使用什么方式分割文档?"));
    optSplitType = new QButtonGroup(this);
    optSplitType->setObjectName("optSplitType");
    auto* grid = new QGridLayout;
    for (const char* caption : kOptions) {
        // The row is the count of buttons added so far, giving one option per row.
        const int row = static_cast<int>(optSplitType->buttons().size());
        grid->addWidget(AddOption(optSplitType, this, QString::fromUtf8(caption)), row, 0);
    }
    auto* lblNum = MakeLabel(this, "lblNum", "页数:");
    txtNum = MakeEdit(this, "txtNum", lblNum->text());
    txtNum->setText("0");
    // Five digits can exceed the 16-bit range, such as 40000, which CheckRight refuses.
    txtNum->setMaxLength(5);
    // Only key presses are filtered, so text set any other way reaches TakeNumber unfiltered and
    // CheckRight still tests it.
    txtNum->installEventFilter(this);
    grid->addWidget(lblNum, 1, 1);
    grid->addWidget(txtNum, 1, 2);
    chkBarcodeName = MakeCheck(this, "chkBarcodeName", "是否以条形码值作为文档名");
    grid->addWidget(chkBarcodeName, 2, 1, 1, 2);
    // Patch T and Patch 2 separate documents, Patch 3 batches: all three
    // start a new document unless the operator says otherwise.
    auto* separators = new QHBoxLayout;
    chkPatchT = MakeCheck(this, "chkPatchT", "Patch T");
    chkPatch2 = MakeCheck(this, "chkPatch2", "Patch 2");
    chkPatch3 = MakeCheck(this, "chkPatch3", "Patch 3");
    chkRemoveSeparator = MakeCheck(this, "chkRemoveSeparator", "去除分隔页");
    for (QCheckBox* check : {chkPatchT, chkPatch2, chkPatch3}) {
        check->setChecked(true);
        separators->addWidget(check);
    }
    separators->addWidget(chkRemoveSeparator);
    grid->addLayout(separators, 4, 1, 1, 2);
    layout->addLayout(grid);
    lblSplitTitle = MakeLabel(this, "lblSplitTitle", QString());
    lblSplitDesc = MakeLabel(this, "lblSplitDesc", QString());
    lblError = MakeErrorLabel(this, "lblError");
    layout->addWidget(lblSplitTitle);
    layout->addWidget(lblSplitDesc);
    layout->addWidget(lblError);
    layout->addStretch(1);

    connect(optSplitType, &QButtonGroup::idClicked, this, &ucSplitDocumentWizard1::Choose);
    connect(txtNum, &QLineEdit::textChanged, this, &ucSplitDocumentWizard1::TakeNumber);
    // setChecked emits no idClicked, so Choose runs by hand to fill splitType_ and the
    // description.
    optSplitType->button(0)->setChecked(true);
    Choose(0);
}

QString ucSplitDocumentWizard1::Heading(int rule) {
    static const char* const kHeadings[] = {"空白页分割描述：", "页数分割描述：",
                                            "条形码分割描述：", "手动分割描述：",
                                            "分隔页分割描述："};
    // Any rule outside 0 to 4 gives an empty heading.
    return rule >= 0 && rule < 5 ? QString::fromUtf8(kHeadings[rule]) : QString();
}

QString ucSplitDocumentWizard1::Help(int rule) {
    switch (rule) {
        case 0:
            return QStringLiteral(
                "按顺序遍历影像文档的所有页，当遇到空白页时，就把空白页之前的所有页作为一个文档；"
                "然后从空白页之后的第一页重新遍历分割文档。例如影像文档A（所有页是：非空白页、"
                "空白页、非空白页、"
                "非空白页），分割结果后是(文档A1:非空白页；文档A2:非空白页、非空白页）。");
        case 1:
            return QStringLiteral(
                "按用户设置的页数分割影像文档。"
                "例如影像文档A（所有页是：A、B、C、"
                "D），分割页数设置为2,那么分割结果后是(文档A1: A、B；文档A2: C、D）。");
        case 2:
            return QStringLiteral(
                "按顺序遍历影像文档的所有页，当遇到有条形码的页时，就把条形码页之前的所有页作为一个"
                "文档；"
                "然后把条形码页作为第一页重新遍历分割文档。例如影像文档A（所有页是：非条形码页、"
                "条形码页、非条形码页、"
                "非条形码页），分割结果后是(文档A1:非条形码页；文档A2:条形码页、非条形码页、"
                "非条形码页）。");
        case 3:
            return QStringLiteral(
                "用户可以手动指定把影像文档分割成多少个新文档，并可以指定每个新文档包含的页。");
        case 4:
            return QStringLiteral(
                "按顺序遍历影像文档的所有页，当遇到印有所选分隔码（Patch T、Patch 2、Patch 3）的"
                "分隔页时，就把分隔页之前的所有页作为一个文档；然后从分隔页开始重新遍历分割文档。"
                "选中“去除分隔页”时，分隔页不放入任何文档。");
        default:
            return QString();
    }
}

void ucSplitDocumentWizard1::Choose(int rule) {
    splitType_ = rule;
    lblSplitTitle->setText(Heading(rule));
    lblSplitDesc->setText(Help(rule));
}

bool ucSplitDocumentWizard1::IsBarcodeReName() const { return chkBarcodeName->isChecked(); }

std::string ucSplitDocumentWizard1::SeparatorPatches() const {
    std::string patches;
    // One letter per checked patch in a fixed order: T and 3 checked give T3, and none checked
    // gives an empty string.
    if (chkPatchT->isChecked()) patches += "T";
    if (chkPatch2->isChecked()) patches += "2";
    if (chkPatch3->isChecked()) patches += "3";
    return patches;
}

bool ucSplitDocumentWizard1::IsRemoveSeparator() const { return chkRemoveSeparator->isChecked(); }

void ucSplitDocumentWizard1::ShowBarcodeSplit(bool show) {
    optSplitType->button(2)->setVisible(show);
    chkBarcodeName->setVisible(show);
    // Hiding the barcode option while it is chosen falls back to rule 0, so a hidden rule is never
    // left as the choice.
    if (!show && splitType_ == 2) {
        optSplitType->button(0)->setChecked(true);
        Choose(0);
    }
}

void ucSplitDocumentWizard1::TakeNumber(const QString& text) {
    bool ok = false;
    // A text that does not parse, such as an empty one or 40000, leaves pageSplitNum_ at its last
    // good value; CheckRight catches both by testing the text itself.
    const short value = text.toShort(&ok);
    if (ok) pageSplitNum_ = value;
}

bool ucSplitDocumentWizard1::CheckRight() {
    lblError->clear();
    const QString number = txtNum->text().trimmed();
    QString refusal;
    // The branches are exclusive, so only the chosen rule's own setting is tested; the page count
    // matters only for rule 1.
    if (splitType_ < 0 || splitType_ > 4) {
        refusal = kMsgNoSplitType;
    } else if (splitType_ == 4 && SeparatorPatches().empty()) {
        refusal = kMsgNoSeparator;
    } else if (splitType_ == 1) {
        bool fits = false;
        number.toShort(&fits);
        // For example, 0 parses but is below 1, and -3 set without the key filter parses to -3;
        // both are refused as a bad count.
        if (number.isEmpty() || pageSplitNum_ < 1) {
            refusal = kMsgBadPageNum;
        } else if (!fits) {
            // A count past the 16-bit range would otherwise split by the
            // last number that fitted, not by the one shown.
            refusal = kMsgPageNumTooLarge;
        }
    }
    lblError->setText(refusal);
    // An empty refusal clears the label and means the page can go on.
    return refusal.isEmpty();
}

bool ucSplitDocumentWizard1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtNum && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool digit = text.size() == 1 && text[0] >= '0' && text[0] <= '9';
        static const int kEditingKeys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Tab,
                                           Qt::Key_Backtab,   Qt::Key_Return, Qt::Key_Enter,
                                           Qt::Key_Escape};
        // Keys with no text, such as arrows and modifiers, pass, and so do the listed editing
        // keys; anything else beeps and is consumed by returning true.
        const bool editing =
            text.isEmpty() || std::find(std::begin(kEditingKeys), std::end(kEditingKeys),
                                        key->key()) != std::end(kEditingKeys);
        if (!digit && !editing) {
            QApplication::beep();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
