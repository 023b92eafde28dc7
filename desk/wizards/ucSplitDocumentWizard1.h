#pragma once
// Split wizard, page 1: the split rule (blank pages, every N pages, barcode
// pages, by hand), the page count of the second rule and whether documents
// take their barcode text as name.

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

class ucSplitDocumentWizard1 : public QWidget {
    Q_OBJECT
  public:
    explicit ucSplitDocumentWizard1(QWidget* parent = nullptr);

    QButtonGroup* optSplitType = nullptr;
    QLineEdit* txtNum = nullptr;
    QCheckBox* chkBarcodeName = nullptr;
    QLabel* lblSplitTitle = nullptr;
    QLabel* lblSplitDesc = nullptr;
    QLabel* lblError = nullptr;

    // The chosen rule: 0 blank pages, 1 page count, 2 barcode, 3 by hand;
    // -1 when none is chosen.
    int SplitType() const { return splitType_; }
    int PageSplitNum() const { return pageSplitNum_; }
    bool IsBarcodeReName() const;
    // Shows or hides the barcode rule together with its check box.
    void ShowBarcodeSplit(bool show);
    // Tells in red why the choice cannot go on; true when it can.
    bool CheckRight();

    static QString Heading(int rule);
    static QString Help(int rule);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Choose(int rule);
    void TakeNumber(const QString& text);

    int splitType_ = 0;
    int pageSplitNum_ = 0;
};

namespace wizards {
inline constexpr const char* kMsgNoSplitType = "请选择分割类型!";
inline constexpr const char* kMsgBadPageNum = "选用页数分割时，页数不能为空或少于1!";
inline constexpr const char* kMsgPageNumTooLarge = "页数不能大于32767!";
}  // namespace wizards
