/*
 * Builds the shared wizard frame and keeps it in step with the WizardFlow. Button actions and
 * refreshes run through Guard, which shows the busy pointer and turns any exception into an error
 * box. RefreshWizardControl reads the flow's state to pick the page, its head band text and the
 * buttons. Pages must be added in state order, since state n sits at index n-1 of both the stack
 * and bands_. Escape, the title bar and 取消 all lead to Cancel, which refuses while a run is in
 * progress.
 */
#include "desk/wizards/WizardWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "desk/wizards/WizardWidgets.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"

namespace wizards {
namespace {

// The keyboard starts on the page's first control, not on the button row
// made before the pages.
void FocusFirstControl(QWidget* page) {
    // The first descendant, in the order findChildren returns them, that takes tab focus and is
    // enabled and not hidden gets the focus.
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && !child->isHidden()) {
            child->setFocus();
            return;
        }
    }
}

}  // namespace

WizardWindow::WizardWindow(QWidget* owner, const QString& title, int runState,
                           WizardFlow::Back back, bool withFinish)
    : QDialog(owner), errorTitle_(title), flow_(runState, back) {
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    auto* band = new QFrame(this);
    band->setObjectName("HeadBand");
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    band->setPalette(white);
    auto* bandLayout = new QVBoxLayout(band);
    lblCaption = MakeLabel(band, "lblCaption", QString());
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblDescription = MakeLabel(band, "lblDescription", QString());
    bandLayout->addWidget(lblCaption);
    bandLayout->addWidget(lblDescription);
    layout->addWidget(band);

    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cmdPre = MakeButton(this, "cmdPre", "< 上一步  ");
    cmdNext = MakeButton(this, "cmdNext", kCaptionNext);
    row->addWidget(cmdPre);
    row->addWidget(cmdNext);
    if (withFinish) {
        cmdFinish = MakeButton(this, "cmdFinish", "直接导出");
        row->addWidget(cmdFinish);
        // Guard wraps the action, so an exception from Finish is reported rather than escaping the
        // slot.
        connect(cmdFinish, &QPushButton::clicked, this, [this] { Guard([this] { Finish(); }); });
    }
    cmdCancle = MakeButton(this, "cmdCancle", "取消");
    row->addWidget(cmdCancle);
    row->addSpacing(8);
    layout->addLayout(row);
    cmdNext->setDefault(true);

    connect(cmdNext, &QPushButton::clicked, this, [this] { Guard([this] { Next(); }); });
    connect(cmdPre, &QPushButton::clicked, this, [this] { Guard([this] { Previous(); }); });
    // Cancel does not run through Guard, so it shows no busy pointer.
    connect(cmdCancle, &QPushButton::clicked, this, [this] { Cancel(); });
}

void WizardWindow::AddPage(QWidget* page, const QString& caption, const QString& description) {
    pages_->addWidget(page);
    bands_.push_back({caption, description});
}

template <class Action>
void WizardWindow::Guard(Action&& action) {
    quire::BusyPointer busy;
    try {
        action();
    } catch (...) {
        // Every guarded action reports under this same prefix, whichever button raised the error.
        quire::MsgBox("RefreshWizardControl Error-" + quire::DescribeCurrentException(),
                      errorTitle_.toStdString(), quire::MsgIcon::Error);
    }
}

void WizardWindow::RefreshWizardControl() {
    Guard([this] {
        const int index = flow_.State() - 1;
        for (int i = 0; i < pages_->count(); ++i) pages_->widget(i)->setVisible(i == index);
        pages_->setCurrentIndex(index);
        // bands_.at throws for a state that has no page, and Guard turns that into the error box.
        lblCaption->setText(bands_.at(static_cast<std::size_t>(index)).caption);
        lblDescription->setText(bands_.at(static_cast<std::size_t>(index)).description);
        const WizardButtons b = flow_.Buttons();
        cmdPre->setEnabled(b.preEnabled);
        cmdNext->setEnabled(b.nextEnabled);
        cmdNext->setText(QString::fromStdString(b.nextCaption));
        cmdNext->setAccessibleName(cmdNext->text());
        cmdCancle->setEnabled(b.cancelEnabled);
        if (cmdFinish) cmdFinish->setEnabled(b.finishEnabled);
        FocusFirstControl(pages_->widget(index));
    });
}

void WizardWindow::RunStarted() {
    flow_.RunStarted();
    RefreshWizardControl();
}

void WizardWindow::RunEnded() {
    flow_.RunEnded();
    RefreshWizardControl();
}

void WizardWindow::Previous() {
    flow_.GoBack();
    RefreshWizardControl();
}

void WizardWindow::Cancel() {
    if (RefuseWhileRunning()) return;
    // QDialog::reject is called directly, since this class's reject override leads back to Cancel.
    QDialog::reject();
}

bool WizardWindow::RefuseWhileRunning() {
    if (flow_.CanClose()) return false;
    quire::MsgBox(kMsgRunInProgress, errorTitle_.toStdString(), quire::MsgIcon::Information);
    return true;
}

void WizardWindow::reject() { Cancel(); }

void WizardWindow::closeEvent(QCloseEvent* event) {
    if (!flow_.CanClose()) {
        event->ignore();
        RefuseWhileRunning();
        return;
    }
    // The event is ignored in both branches: a close that is allowed goes through Cancel, as 取消
    // would.
    Cancel();
    event->ignore();
}

}  // namespace wizards
