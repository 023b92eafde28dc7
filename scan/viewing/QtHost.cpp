/*
 * The Qt side of the host's message boxes, busy pointer and event pumping. ButtonsFor turns a
 * button set into Qt buttons with their texts and results. AnswerOf maps the clicked button back,
 * falling back to UnansweredResult when the box was closed without one. ShowMessage waits in the
 * box's own loop, while ShowMessageLater returns at once and answers through a callback. DoEvents
 * lets only posted update requests through, throttled by one static timer.
 */
#include "scan/viewing/QtHost.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <memory>
#include <utility>
#include <vector>

namespace {

using quire::MsgButtons;
using quire::MsgIcon;
using quire::MsgResult;

// DoEvents sends pending repaints at most once per interval, about 25 times a second.
constexpr qint64 kRepaintEveryMs = 40;

QMessageBox::Icon ToQt(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    // MsgIcon::None, and any value outside the enumeration, shows no icon.
    return QMessageBox::NoIcon;
}

struct ButtonChoice {
    QMessageBox::StandardButton button;
    MsgResult result;
    const char* text;
};

std::vector<ButtonChoice> ButtonsFor(MsgButtons buttons) {
    const ButtonChoice ok{QMessageBox::Ok, MsgResult::OK, "确定"};
    const ButtonChoice cancel{QMessageBox::Cancel, MsgResult::Cancel, "取消"};
    const ButtonChoice yes{QMessageBox::Yes, MsgResult::Yes, "是(&Y)"};
    const ButtonChoice no{QMessageBox::No, MsgResult::No, "否(&N)"};
    const ButtonChoice retry{QMessageBox::Retry, MsgResult::Retry, "重试(&R)"};
    const ButtonChoice abort{QMessageBox::Abort, MsgResult::Abort, "中止(&A)"};
    const ButtonChoice ignore{QMessageBox::Ignore, MsgResult::Ignore, "忽略(&I)"};
    switch (buttons) {
        case MsgButtons::OK:
            return {ok};
        case MsgButtons::OKCancel:
            return {ok, cancel};
        case MsgButtons::YesNo:
            return {yes, no};
        case MsgButtons::YesNoCancel:
            return {yes, no, cancel};
        case MsgButtons::RetryCancel:
            return {retry, cancel};
        case MsgButtons::AbortRetryIgnore:
            return {abort, retry, ignore};
    }
    // A value outside the enumeration gets a single OK button.
    return {ok};
}

// Lines of the core's messages are broken with "\r" or "\r\n".
QString ToDisplayText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

void AddButtons(QMessageBox& box, const std::vector<ButtonChoice>& choices) {
    for (const auto& choice : choices) {
        // Standard buttons keep their roles; only the label changes, with & marking the keyboard
        // mnemonic.
        box.addButton(choice.button)->setText(QString::fromUtf8(choice.text));
    }
    // Every set from ButtonsFor has at least one choice, and the first becomes the default: OK,
    // Yes, Retry or Abort.
    box.setDefaultButton(choices.front().button);
}

// Closed with Escape or the title bar: the cancelling answer.
MsgResult UnansweredResult(const std::vector<ButtonChoice>& choices) {
    for (const auto& choice : choices) {
        if (choice.result == MsgResult::Cancel) return MsgResult::Cancel;
    }
    // A single-button box answers with that button (OK); YesNo and AbortRetryIgnore, having no
    // Cancel, answer No.
    return choices.size() == 1 ? choices.front().result : MsgResult::No;
}

MsgResult AnswerOf(const QMessageBox& box, const std::vector<ButtonChoice>& choices) {
    // clickedButton is null when no button was clicked, which matches no choice and gives the
    // unanswered result.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& choice : choices) {
        if (choice.button == clicked) return choice.result;
    }
    return UnansweredResult(choices);
}

}  // namespace

void QtHost::ShowMessageLater(const quire::MessageRequest& request,
                              std::function<void(MsgResult)> answered) {
    auto* box = new QMessageBox(ToQt(request.icon), QString::fromStdString(request.title),
                                ToDisplayText(request.text), QMessageBox::NoButton,
                                QApplication::activeWindow());
    // The box deletes itself when closed. The two connections below answer from its finished
    // signal, or from its destruction if it goes without finishing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    const auto choices = ButtonsFor(request.buttons);
    AddButtons(*box, choices);
    // Answered once, however it goes (a button, or with its window).
    auto answer = std::make_shared<std::function<void(MsgResult)>>(std::move(answered));
    QObject::connect(box, &QDialog::finished, box, [box, choices, answer] {
        // Whichever handler runs first takes the callback and leaves null behind, so the other
        // does nothing.
        const auto give = std::exchange(*answer, nullptr);
        if (give) give(AnswerOf(*box, choices));
    });
    // There is no context object, so this runs even as the box dies; it therefore touches only the
    // copied choices, not box.
    QObject::connect(box, &QObject::destroyed, [choices, answer] {
        const auto give = std::exchange(*answer, nullptr);
        if (give) give(UnansweredResult(choices));
    });
    box->show();
}

MsgResult QtHost::ShowMessage(const quire::MessageRequest& request) {
    QMessageBox box(ToQt(request.icon), QString::fromStdString(request.title),
                    ToDisplayText(request.text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    const auto choices = ButtonsFor(request.buttons);
    AddButtons(box, choices);
    // A box shown during long work gets the ordinary pointer back.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // An arrow cursor is pushed over the busy one for the box's life and popped afterwards,
    // leaving the busy pointer in place.
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    // Runs its own event loop until the box closes.
    box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    return AnswerOf(box, choices);
}

void QtHost::SetBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

void QtHost::DoEvents() {
    // Only the window's pending repaints run, at most every few dozen
    // milliseconds. Update requests end in paint events, which draw and
    // start nothing; clicks, keys, timers and queued calls stay queued until
    // the command ends, so no command, scan placement or edit can start
    // inside another through here (QtHostTest checks a queued call).
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    // One timer for every call; it starts invalid, so the first call always sends.
    static QElapsedTimer sincePaint;
    if (sincePaint.isValid() && sincePaint.elapsed() < kRepaintEveryMs) return;
    sincePaint.start();
    // Only UpdateRequest events are delivered, to any receiver; everything else stays queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}
