#pragma once
// "打印设置": which pages a print command prints. The caller shows it with
// InitForm and reads mPrintType and mPrintPages after it closes.

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmPrintSetting : public QDialog {
    Q_OBJECT
  public:
    explicit frmPrintSetting(QWidget* owner = nullptr);

    // Completes the frame caption with the page count and shows the dialog
    // modally.
    void InitForm(int iPageCount);
    // The caption and page count without showing (InitForm's first half).
    void Prepare(int iPageCount);

    // 0 current page, 1 listed pages, 2 all pages, -1 cancelled.
    std::int16_t mPrintType = 0;
    // The page list with type 1; empty otherwise.
    std::string mPrintPages;

    QGroupBox* FramePrint = nullptr;
    std::array<QRadioButton*, 3> optPrintType{};
    QLineEdit* txtPrintPages = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancle = nullptr;

  protected:
    // Closing the window counts as cancelling.
    void reject() override;

  private:
    void OnOK();

    int pageCount_ = 0;
};
