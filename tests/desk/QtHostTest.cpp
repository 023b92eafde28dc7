/*
 * Tests QtHost, the Qt implementation of message boxes, the busy pointer and event pumping.
 * ShowMessage blocks in the box's modal loop, so its box is answered from a zero-delay timer.
 * MsgBoxLater returns at once, so its box is answered directly by the test. The last test queues
 * input and timers before calling DoEvents and checks that only painting happened.
 */
#include "scan/viewing/QtHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "scan/store/Host.h"

namespace {

// What the box displayed; the button captions are joined with semicolons in the box's button
// order.
struct Seen {
    QString title, text, buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows one box through the host and presses the button captioned `press`.
quire::MsgResult ShowAndPress(const quire::MessageRequest& request, const QString& press,
                              Seen& seen) {
    // The single shot fires inside ShowMessage's modal loop, so capturing by reference is sound
    // there. It records the box and clicks the button captioned press. A failing ASSERT only
    // returns from the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(), box->text(), {}, box->icon()};
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons += b->text() + ";";
            if (b->text() == press) b->click();
        }
    });
    QtHost host;
    return host.ShowMessage(request);
}

// A Yes/No box lists yes then no and answers No. Carriage returns in the text become line feeds,
// and the Error icon maps to Critical.
TEST(QtHost, ShowsTheBoxAsAskedAndAnswersWithTheButtonPressed) {
    Seen seen;
    EXPECT_EQ(ShowAndPress({"确认删除文档包[b1]?", "Folioria", quire::MsgIcon::None,
                            quire::MsgButtons::YesNo},
                           "否(&N)", seen),
              quire::MsgResult::No);
    EXPECT_EQ(seen.title, "Folioria");
    EXPECT_EQ(seen.text, "确认删除文档包[b1]?");
    EXPECT_EQ(seen.buttons, "是(&Y);否(&N);");

    EXPECT_EQ(ShowAndPress({"No such file\r/a/b.tif\r/c.tif", "FileCopy", quire::MsgIcon::Error,
                            quire::MsgButtons::YesNoCancel},
                           "取消", seen),
              quire::MsgResult::Cancel);
    EXPECT_EQ(seen.text, "No such file\n/a/b.tif\n/c.tif");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

// For each case, MsgBoxLater shows the box without waiting, and MessageShowing stays true until
// the callback has received its single answer. Deleting the box unanswered reports Cancel.
TEST(QtHost, AMessageShownLaterReturnsAtOnceAndCountsAsShowingTillAnswered) {
    QtHost host;
    // Installing the host routes the free MsgBoxLater and MessageShowing through it. It is
    // uninstalled at the end so that no later test reaches this stack object.
    quire::InstallHost(&host);
    struct Case {
        const char* press;  // nullptr: the box goes unanswered with its window
        quire::MsgResult answer;
    };
    for (const Case& c :
         {Case{"确定", quire::MsgResult::OK}, Case{"取消", quire::MsgResult::Cancel},
          Case{nullptr, quire::MsgResult::Cancel}}) {
        SCOPED_TRACE(c.press ? c.press : "closed");
        std::vector<quire::MsgResult> answers;
        quire::MsgBoxLater("正面扫描完成", "vu双面扫描", quire::MsgIcon::None,
                           quire::MsgButtons::OKCancel,
                           [&](quire::MsgResult r) { answers.push_back(r); });
        // Shown, not waited for: no loop of its own ran.
        EXPECT_TRUE(answers.empty());
        EXPECT_TRUE(quire::MessageShowing());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "正面扫描完成");
        if (c.press) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == c.press) b->click();
        } else {
            delete box;
        }
        QTRY_VERIFY(!quire::MessageShowing());
        EXPECT_EQ(answers, std::vector<quire::MsgResult>{c.answer});
    }
    quire::InstallHost(nullptr);
}

// Busy marks nest: the wait cursor goes only with the second false, and a further unmatched false
// leaves no override cursor.
TEST(QtHost, BusyPointerNestsAndIsRestored) {
    QtHost host;
    host.SetBusy(true);
    host.SetBusy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    host.SetBusy(false);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    host.SetBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    host.SetBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A widget that counts its paints.
class Painted : public QWidget {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// DoEvents must deliver a pending paint but none of a queued call, a due timer or a posted press
// and release. All three run afterwards from the normal loop, as the QTRY checks show.
TEST(QtHost, DoEventsRepaintsButRunsNoPendingCommand) {
    Painted widget;
    widget.resize(100, 100);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QTRY_VERIFY(widget.paints > 0);
    // The host repaints at most every few dozen milliseconds.
    QTest::qWait(60);
    const int before = widget.paints;
    // Everything that could start a command waits: a queued call, a timer
    // that is due, and an operator's click already posted to a button.
    QPushButton button("删除文档");
    button.resize(80, 30);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    bool commandRan = false, timerRan = false, clicked = false;
    QMetaObject::invokeMethod(
        &widget, [&] { commandRan = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &widget, [&] { timerRan = true; });
    QObject::connect(&button, &QPushButton::clicked, [&] { clicked = true; });
    const QPointF at(10, 10);
    QCoreApplication::postEvent(
        &button, new QMouseEvent(QEvent::MouseButtonPress, at, at, button.mapToGlobal(at),
                                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        &button, new QMouseEvent(QEvent::MouseButtonRelease, at, at, button.mapToGlobal(at),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    // The 5 ms sleep makes the zero-delay timer due before DoEvents runs.
    QTest::qSleep(5);
    // A pending update gives DoEvents a paint to deliver.
    widget.update();
    QtHost host;
    host.DoEvents();
    EXPECT_FALSE(commandRan);
    EXPECT_FALSE(timerRan);
    EXPECT_FALSE(clicked);
    EXPECT_GT(widget.paints, before);
    QTRY_VERIFY(commandRan);
    QTRY_VERIFY(timerRan);
    QTRY_VERIFY(clicked);
}

}  // namespace
