#pragma once
// Export wizard, page 2: one file per page or one multi-page file, compressed
// or not, and the colour compression ratio.

#include <QWidget>

#include <string>

class QButtonGroup;
class QCheckBox;
class QGroupBox;

class ucCommitDocumentWizard2 : public QWidget {
    Q_OBJECT
  public:
    explicit ucCommitDocumentWizard2(QWidget* parent = nullptr);

    QButtonGroup* optSaveType = nullptr;
    QButtonGroup* optCompressionType = nullptr;
    QGroupBox* fraCompressionRatios = nullptr;
    QButtonGroup* optCompressionRatios = nullptr;
    // PDF only: a text layer of the recognised text, the archival form.
    QCheckBox* chkSearchablePDF = nullptr;
    QCheckBox* chkPDFA = nullptr;

    int SaveType() const;
    int CompressionType() const;
    int CompressionRatios() const;
    // As checked, whatever the file kind (they are kept for PDF exports).
    bool IsOCR() const;
    bool IsPDFA() const;
    // The recognition languages, kept as the settings give them.
    const std::string& OCRLanguage() const { return ocrLanguage_; }

    // JPEG holds one page per file: the multi-page option is cleared and
    // disabled and one file per page chosen; other kinds offer both.
    void InitWizard(int saveFileType);
    void SettingVariable(int saveType, int compressionType, int compressionRatios);
    void SettingPdf(bool isOCR, bool isPDFA, const std::string& ocrLanguage);

  private:
    std::string ocrLanguage_ = "chi_sim+eng";
    void ChooseCompression(int compressionType);
};
