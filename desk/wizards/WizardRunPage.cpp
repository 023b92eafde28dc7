/*
 * Drives the run page from two sources: the job's queued stage, status and finished signals, and
 * the 30 ms timer that polls the job's counters. OnStage takes the bar's current value as the new
 * stage's start, and OnTick uses the counted mode only while the job's stage number matches the
 * one the signal carried.
 */
#include "desk/wizards/WizardRunPage.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace wizards {

WizardRunPage::WizardRunPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    pBar = new QProgressBar(this);
    pBar->setObjectName("pBar");
    pBar->setAccessibleName("进度");
    pBar->setRange(0, 100);
    pBar->setValue(0);
    pBar->setVisible(false);
    layout->addWidget(pBar);
    lblDesc = new QLabel(this);
    lblDesc->setObjectName("lblDesc");
    lblDesc->setAlignment(Qt::AlignCenter);
    lblDesc->setWordWrap(true);
    layout->addWidget(lblDesc);
    layout->addStretch(1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(30);
    connect(Timer1, &QTimer::timeout, this, &WizardRunPage::OnTick);
    connect(&job_, &WizardJob::stage, this, &WizardRunPage::OnStage);
    connect(&job_, &WizardJob::status, lblDesc, &QLabel::setText);
    connect(&job_, &WizardJob::finished, this, &WizardRunPage::OnFinished);
}

void WizardRunPage::Run(const QString& firstStatus, int firstTarget, WizardJob::Body body) {
    pBar->setValue(0);
    Timer1->start();
    pBar->setVisible(true);
    // The first stage is shown before the job starts, so the bar creeps toward firstTarget before
    // the body reports anything.
    OnStage(firstStatus, firstTarget, 0);
    job_.Start(std::move(body));
}

void WizardRunPage::OnStage(const QString& status, int target, int countedStage) {
    lblDesc->setText(status);
    target_ = target;
    stage_ = {pBar->value(), target, countedStage > 0};
    countedStage_ = countedStage;
}

void WizardRunPage::OnTick() {
    const JobProgress& p = job_.Progress();
    // A different stage number means the job began another counted stage whose signal is still
    // queued; the bar then creeps rather than read the new counts against the old target.
    const bool current = countedStage_ > 0 && p.Stage() == countedStage_;
    BarStage stage = stage_;
    stage.counted = current;
    pBar->setValue(NextBarValue(pBar->value(), stage, p.Done(), p.Total()));
}

void WizardRunPage::OnFinished(bool ok) {
    if (ok) pBar->setValue(pBar->maximum());
    Timer1->stop();
    pBar->setVisible(false);
    emit finished(ok);
}

}  // namespace wizards
