#pragma once
// "关于Folioria": the program's picture, its version and the libraries it
// is built on with their licences.

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* owner = nullptr);

    // "  版本号：" and the build's major, minor and revision numbers.
    static QString VersionLine();

    QLabel* picIcon;
    QLabel* lblVersion;
    QTextBrowser* txtLibraries;
    QPushButton* cmdOK;
};
