// QuireDesk start-up: resolve the home folder, install the Qt host and show
// the main window with no batch open.

#include <QApplication>

#include "desk/DeskGlobals.h"
#include "desk/FrmMain2.h"
#include "scan/store/HomeFolder.h"
#include "scan/store/Host.h"
#include "scan/viewing/QtHost.h"

int main(int argc, char** argv) {
    auto home = quire::TakeHomeOption(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(DeskGlobals::kAppTitle);
    QtHost host;
    quire::InstallHost(&host);
    try {
        quire::SetUpHomeFolder(home);
    } catch (const std::exception& e) {
        quire::MsgBox(e.what(), DeskGlobals::kAppTitle, quire::MsgIcon::Error);
        return 1;
    }
    FrmMain2 window;
    window.showMaximized();
    const int status = app.exec();
    quire::InstallHost(nullptr);
    return status;
}
