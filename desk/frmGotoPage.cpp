/*
 * Asks for a page number: the owner calls InitForm with the page count and current page, shows the
 * dialog, then reads GotoPage. OK passes the typed text and page count to DecideGotoPage, shows
 * any message it returns and closes with accept even when the page is refused; Cancel sets -1 and
 * rejects.
 */
#include "desk/frmGotoPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desk/GotoPageRule.h"
#include "scan/store/Host.h"

frmGotoPage::frmGotoPage(QWidget* owner) : QDialog(owner) {
    setObjectName("frmGotoPage");
    setWindowTitle("跳转页");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* countLabel = new QLabel("总页数:", this);
    lblPageCount = new QLabel(this);
    lblPageCount->setObjectName("lblPageCount");
    lblPageCount->setStyleSheet("color: #800000;");
    auto* toLabel = new QLabel("转到", this);
    txtPage = new QLineEdit(this);
    txtPage->setObjectName("txtPage");
    txtPage->setAccessibleName(toLabel->text());
    toLabel->setBuddy(txtPage);
    auto* pageLabel = new QLabel("页", this);
    cmdOk = new QPushButton("确定", this);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);
    cmdCancle = new QPushButton("取消", this);
    cmdCancle->setObjectName("cmdCancle");

    auto* grid = new QGridLayout(this);
    grid->addWidget(countLabel, 0, 0);
    grid->addWidget(lblPageCount, 0, 1, 1, 2);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(txtPage, 1, 1);
    grid->addWidget(pageLabel, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancle);
    grid->addLayout(buttons, 2, 0, 1, 3);
    // Taken after every widget is laid out, so the fixed size fits them all.
    setFixedSize(sizeHint());

    connect(cmdOk, &QPushButton::clicked, this, &frmGotoPage::cmdOk_Click);
    connect(cmdCancle, &QPushButton::clicked, this, &frmGotoPage::cmdCancle_Click);
}

void frmGotoPage::InitForm(int iPageCount, int iSelectedPage) {
    pageCount_ = iPageCount;
    lblPageCount->setText(QString::number(iPageCount));
    txtPage->setText(QString::number(iSelectedPage));
    // Selecting the text lets typing replace the current page at once.
    txtPage->selectAll();
    // Clears the previous answer so a reused dialog starts fresh; call it before each showing.
    GotoPage = 0;
}

void frmGotoPage::cmdOk_Click() {
    const desk::GotoPageAnswer answer =
        desk::DecideGotoPage(txtPage->text().toStdString(), pageCount_);
    // GotoPage carries the whole outcome, because the dialog accepts whether or not the page was
    // taken.
    GotoPage = answer.GotoPage;
    if (!answer.message.empty()) {
        quire::MsgBox(answer.message, windowTitle().toStdString(), quire::MsgIcon::Error);
    }
    // The dialog accepts even after an error message, so the owner must judge by GotoPage, not by
    // the dialog's result code.
    accept();
}

void frmGotoPage::cmdCancle_Click() {
    // -1 marks cancellation, the same value a refused page gets.
    GotoPage = -1;
    reject();
}
