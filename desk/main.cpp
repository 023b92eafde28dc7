// QuireDesk start-up. The main window arrives with the batch workspace; until
// then the program opens an empty window with the application title.

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include "scan/store/HomeFolder.h"

int main(int argc, char** argv) {
    auto home = quire::TakeHomeOption(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Folioria");
    try {
        quire::SetUpHomeFolder(home);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "Folioria", QString::fromStdString(e.what()));
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle("Folioria");
    window.show();
    return app.exec();
}
