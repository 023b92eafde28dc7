#pragma once
// Export wizard, page 3: how exported documents are named, by one of the two
// system rules or by a format such as [合同][YYYY][MM][DD][####]; checks the
// choice and builds the names in document order.

#include <QWidget>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class ucCommitDocumentWizard3 : public QWidget {
    Q_OBJECT
  public:
    explicit ucCommitDocumentWizard3(QWidget* parent = nullptr);

    QButtonGroup* optReNameType = nullptr;
    QComboBox* cboRenameType = nullptr;
    QLineEdit* txtReNameFormat = nullptr;
    QPlainTextEdit* txtNameDesc = nullptr;
    QLabel* lblError = nullptr;

    // The documents' names in list order.
    void InitWizard(const std::vector<std::string>& collection);
    // Shows a saved choice: the type and its text (the rule's list text or
    // the format).
    void SettingVariable(int reNameType, const std::string& text);
    // Validates the choice and builds NewDocumentNames; tells in red why it
    // refuses.
    bool CheckRight();
    // Builds the names by the chosen type; the documents' own names on an
    // error.
    void MakeNewDocumentNames();

    int ReNameType() const { return reNameType_; }
    const std::string& ReNameFormatString() const { return reNameFormatString_; }
    const std::vector<std::string>& NewDocumentNames() const { return newDocumentNames_; }

  signals:
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ChooseType(int type);
    void ReadChoice();

    std::vector<std::string> collection_;
    int reNameType_ = 0;
    std::string reNameFormatString_;
    std::vector<std::string> newDocumentNames_;
};

namespace wizards {
inline constexpr const char* kFormatPrompt = "以下符号不能作为命名格式!";
}  // namespace wizards
