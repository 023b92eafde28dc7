#pragma once
// Split wizard, page 1: the split rule (blank pages, every N pages, barcode
// pages, by hand, separator sheets), the page count of the second rule,
// whether documents take their barcode text as name, and which patch codes
// separate and whether the separator sheets are left out.

#include <QWidget>
#include <string>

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
    QCheckBox* chkPatchT = nullptr;
    QCheckBox* chkPatch2 = nullptr;
    QCheckBox* chkPatch3 = nullptr;
    QCheckBox* chkRemoveSeparator = nullptr;
    QLabel* lblSplitTitle = nullptr;
    QLabel* lblSplitDesc = nullptr;
    QLabel* lblError = nullptr;

    // The chosen rule: 0 blank pages, 1 page count, 2 barcode, 3 by hand,
    // 4 separator sheets; -1 when none is chosen.
    int SplitType() const { return splitType_; }
    int PageSplitNum() const { return pageSplitNum_; }
    bool IsBarcodeReName() const;
    // The patch codes chosen as separators, as "T23".
    std::string SeparatorPatches() const;
    bool IsRemoveSeparator() const;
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
inline constexpr const char* kMsgNoSeparator = "选用分隔页分割时，请至少选择一种分隔页!";
}  // namespace wizards
