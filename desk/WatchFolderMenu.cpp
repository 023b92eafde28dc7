/*
 * Wires the watched folder into the main window: a runner, a hidden status-bar count label fed by
 * the runner's signal, and a 系统管理 menu item whose dialog saves the choice and restarts the
 * watching. The saved choice is read at install time and started when enabled, and it is read
 * again each time the dialog opens.
 */
#include "desk/WatchFolderMenu.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>

#include "desk/WatchFolderRunner.h"
#include "desk/frmWatchFolder.h"
#include "scan/export/IniFile.h"
#include "scan/store/Host.h"

namespace desk {
namespace {

void ShowCounts(QLabel* label, int imported, int failed) {
    QString text = QString("已导入: %1").arg(imported);
    // The failure count appears only after some file has failed.
    if (failed > 0) text += QString("  失败: %1").arg(failed);
    label->setText(text);
}

// Starts the watching as chosen; the status bar's count shows while it runs.
void Apply(WatchFolderRunner* runner, QLabel* label, const WatchFolderChoice& choice) {
    const std::string error = runner->Start(choice);
    // The label shows only while the worker thread runs, so a refused or disabled choice hides it.
    label->setVisible(runner->Running());
    ShowCounts(label, runner->Imported(), runner->Failed());
    if (!error.empty())
        quire::MsgBox("监视文件夹无法启动：" + error, "监视文件夹", quire::MsgIcon::Error);
}

}  // namespace

void InstallWatchFolder(QMainWindow* window) {
    auto* runner = new WatchFolderRunner(window);
    auto* label = new QLabel(window->statusBar());
    label->setObjectName("lblWatchCount");
    label->setAccessibleName("监视文件夹已导入的文件数");
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setVisible(false);
    window->statusBar()->addPermanentWidget(label);
    QObject::connect(runner, &WatchFolderRunner::CountsChanged, label,
                     [label](int imported, int failed) { ShowCounts(label, imported, failed); });

    auto* action = new QAction("监视文件夹...", window);
    action->setObjectName("mnuWatchFolder");
    if (auto* system = window->findChild<QMenu*>("mnuSystem")) {
        const auto actions = system->actions();
        // The item goes before the last item, or is appended when the menu is empty; without that
        // menu the action is listed nowhere.
        system->insertAction(actions.isEmpty() ? nullptr : actions.back(), action);
    }
    // The dialog is window-modal without a loop of its own: its answer
    // arrives as a signal.
    QObject::connect(action, &QAction::triggered, window, [window, runner, label] {
        auto* dialog = new frmWatchFolder(window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->SetChoice(LoadWatchFolderChoice());
        QObject::connect(dialog, &QDialog::accepted, runner, [dialog, runner, label] {
            const WatchFolderChoice choice = dialog->Choice();
            try {
                SaveWatchFolderChoice(choice);
            } catch (const quire::IniError& e) {
                quire::MsgBox(std::string("监视文件夹的设置无法保存：") + e.what(), "监视文件夹",
                              quire::MsgIcon::Error);
            }
            // A save failure is reported, but the chosen watching still starts, so it can differ
            // from data.ini until the next successful save.
            Apply(runner, label, choice);
        });
        dialog->open();
    });
    const WatchFolderChoice saved = LoadWatchFolderChoice();
    if (saved.enabled) Apply(runner, label, saved);
}

}  // namespace desk
