// QuireDesk start-up: resolve the home folder, install the Qt host and show
// the main window, with no batch open unless the start options name one.

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include "desk/DeskGlobals.h"
#include "desk/FrmMain2.h"
#include "desk/StartOptions.h"
#include "scan/store/HomeFolder.h"
#include "scan/store/Host.h"
#include "scan/viewing/QtHost.h"

int main(int argc, char** argv) {
    auto home = quire::TakeHomeOption(argc, argv);
    const desk::StartOptions options = desk::TakeStartOptions(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(DeskGlobals::kAppTitle);
    QApplication::setWindowIcon(
        QIcon(QString::fromStdString((quire::ProgramFolder() / "folioria.png").string())));
    QtHost host;
    quire::InstallHost(&host);
    try {
        quire::SetUpHomeFolder(home);
    } catch (const std::exception& e) {
        quire::MsgBox(e.what(), DeskGlobals::kAppTitle, quire::MsgIcon::Error);
        return 1;
    }
    FrmMain2 window;
    // Without a window manager (a bare X server) maximising does nothing:
    // take the screen's working area first.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.setGeometry(screen->availableGeometry());
    }
    window.showMaximized();
    // Once the window shows, so that a message about the options has it as
    // its owner and the window stays usable afterwards.
    QTimer::singleShot(0, &window, [&window, &options] { window.ApplyStartOptions(options); });
    const int status = app.exec();
    DeskGlobals::SetCurrentBatch("");
    quire::InstallHost(nullptr);
    return status;
}
