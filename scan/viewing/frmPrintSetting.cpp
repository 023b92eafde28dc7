/*
 * Modal dialog that asks which pages to print: the current page, a typed list of pages, or all
 * pages. The three options sit in one button group with ids 0 to 2, and the checked id becomes
 * mPrintType when OK is accepted; cancelling or closing stores -1 instead. OK checks a typed list
 * with ParsePageList against the page count that Prepare or InitForm last stored, so one of them
 * must run before the dialog is shown.
 */
#include "scan/viewing/frmPrintSetting.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "scan/imaging/PrintPlan.h"
#include "scan/store/Host.h"

namespace {

// Used both as the window title and as the caption of the message box OnOK shows.
const char* const kCaption = "打印设置";

}  // namespace

frmPrintSetting::frmPrintSetting(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName("frmPrintSetting");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    FramePrint = new QGroupBox(QStringLiteral("打印图像"), this);
    FramePrint->setObjectName("FramePrint");
    layout->addWidget(FramePrint);
    auto* options = new QVBoxLayout(FramePrint);
    auto* group = new QButtonGroup(this);
    // The text box is added right after the second option, so it sits under the choice it belongs
    // to.
    const char* captions[] = {"当前页", "指定页码(页码间用逗号分割)", "所有页"};
    for (int i = 0; i < 3; ++i) {
        optPrintType[i] = new QRadioButton(QString::fromUtf8(captions[i]), FramePrint);
        optPrintType[i]->setObjectName(QStringLiteral("optPrintType%1").arg(i));
        group->addButton(optPrintType[i], i);
        options->addWidget(optPrintType[i]);
        if (i == 1) {
            txtPrintPages = new QLineEdit(FramePrint);
            txtPrintPages->setObjectName("txtPrintPages");
            txtPrintPages->setAccessibleName(QStringLiteral("页码"));
            options->addWidget(txtPrintPages);
        }
    }
    // Current page is the choice when the dialog opens, and the button group keeps the three
    // options exclusive.
    optPrintType[0]->setChecked(true);
    // Typing a page list chooses the listed pages.
    connect(txtPrintPages, &QLineEdit::textEdited, this,
            [this] { optPrintType[1]->setChecked(true); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancle = new QPushButton(QStringLiteral("取消"), this);
    cmdCancle->setObjectName("cmdCancle");
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancle);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmPrintSetting::OnOK);
    connect(cmdCancle, &QPushButton::clicked, this, &frmPrintSetting::reject);
}

void frmPrintSetting::Prepare(int iPageCount) {
    pageCount_ = iPageCount;
    // For example, 12 pages gives the frame the caption 打印图像(总页数:12).
    FramePrint->setTitle(QStringLiteral("打印图像(总页数:%1)").arg(iPageCount));
}

void frmPrintSetting::InitForm(int iPageCount) {
    Prepare(iPageCount);
    exec();
}

// A list that names no page of the document is refused like an empty one:
// the dialog stays open with the text box focused.
void frmPrintSetting::OnOK() {
    const QString text = txtPrintPages->text().trimmed();
    // If no option is checked, 0 (current page) stands.
    int chosen = 0;
    for (int i = 0; i < 3; ++i) {
        if (optPrintType[i]->isChecked()) chosen = i;
    }
    if (chosen == 1) {
        bool valid = !text.isEmpty();
        if (valid) {
            try {
                // Only whether this throws matters: the parsed pages are dropped, and the text
                // itself is what gets stored below.
                quire::imaging::ParsePageList(text.toStdString(), pageCount_);
            } catch (const std::invalid_argument&) {
                valid = false;
            }
        }
        if (!valid) {
            quire::MsgBox("打印方式选择为<指定页码>时，请输入要打印的相关页码(页码间用逗号分割)!",
                          kCaption, quire::MsgIcon::Information);
            txtPrintPages->setFocus();
            txtPrintPages->selectAll();
            return;
        }
    }
    mPrintType = static_cast<std::int16_t>(chosen);
    // The trimmed text is kept, so a list typed as " 1,3 " is stored as "1,3".
    mPrintPages = chosen == 1 ? text.toStdString() : std::string();
    accept();
}

void frmPrintSetting::reject() {
    // Runs for the Cancel button and for every other way QDialog rejects, such as Escape.
    mPrintType = -1;
    mPrintPages.clear();
    QDialog::reject();
}
