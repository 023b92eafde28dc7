/*
 * Every batch helper arms its dialog handler before it triggers the window command, because the
 * command opens the dialog modally and returns only once the dialog is closed. Listed reads the
 * document list's row texts back for comparison.
 */
#pragma once
// Driving the main window's batch dialogs the way the operator does.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "DeskFixtures.h"
#include "desk/FrmMain2.h"
#include "desk/frmNewBatch.h"
#include "desk/frmOpenBatch.h"

namespace desk::test {

// Acts on the next modal dialog once its event loop runs.
template <class Dialog>
void WhenShown(std::function<void(Dialog&)> act) {
    // The timer lives on the heap and deletes itself once the expected dialog is active. It polls
    // every 10 ms from inside the dialog's own modal loop, and keeps polling while some other
    // modal widget is active.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

inline void NewBatchNamed(FrmMain2& window, const QString& name) {
    WhenShown<frmNewBatch>([name](frmNewBatch& dialog) {
        TypeText(dialog.txtNewBatchName, name);
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
        // If OK left the dialog open, for example after a refused name, cancelling it lets the
        // command return so the test does not hang.
        if (dialog.isVisible()) dialog.cmdCancel_Click();
    });
    window.Command("NewBatch")->trigger();
}

inline void OpenBatchNamed(FrmMain2& window, const QString& name) {
    WhenShown<frmOpenBatch>([name](frmOpenBatch& dialog) {
        // A name that is not listed cancels the dialog, and tests use this to exercise the cancel
        // path.
        const auto found = dialog.ListBatch->findItems(name, Qt::MatchExactly);
        if (found.isEmpty()) {
            dialog.CancelButton_Click();
            return;
        }
        dialog.ListBatch->setCurrentItem(found.front());
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    });
    window.Command("mnuOpenBatch")->trigger();
}

inline QStringList Listed(const FrmMain2& window) {
    QStringList names;
    for (int i = 0; i < window.lstView->count(); ++i) names << window.lstView->item(i)->text();
    return names;
}

}  // namespace desk::test
