#pragma once
// "跳转页": asks for the page to go to. The owner reads GotoPage once the
// dialog has hidden: the page, 0 when nothing usable was typed, -1 when the
// page was refused or the dialog cancelled.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class frmGotoPage : public QDialog {
    Q_OBJECT
  public:
    explicit frmGotoPage(QWidget* owner = nullptr);

    // Shows the page count and the selected page, and resets GotoPage.
    void InitForm(int iPageCount, int iSelectedPage);
    int GotoPage = 0;

    QLabel* lblPageCount;
    QLineEdit* txtPage;
    QPushButton* cmdOk;
    QPushButton* cmdCancle;

  public slots:
    void cmdOk_Click();
    void cmdCancle_Click();

  private:
    int pageCount_ = 0;
};
