#pragma once
// Export wizard, page 2: one file per page or one multi-page file, compressed
// or not, and the colour compression ratio.

#include <QWidget>

class QButtonGroup;
class QGroupBox;

class ucCommitDocumentWizard2 : public QWidget {
    Q_OBJECT
  public:
    explicit ucCommitDocumentWizard2(QWidget* parent = nullptr);

    QButtonGroup* optSaveType = nullptr;
    QButtonGroup* optCompressionType = nullptr;
    QGroupBox* fraCompressionRatios = nullptr;
    QButtonGroup* optCompressionRatios = nullptr;

    int SaveType() const;
    int CompressionType() const;
    int CompressionRatios() const;

    // JPEG holds one page per file: the multi-page option is cleared and
    // disabled and one file per page chosen; other kinds offer both.
    void InitWizard(int saveFileType);
    void SettingVariable(int saveType, int compressionType, int compressionRatios);

  private:
    void ChooseCompression(int compressionType);
};
