#pragma once
// Export wizard, page 1: the file kind, TIFF, JPEG or PDF.

#include <QWidget>

class QButtonGroup;

class ucCommitDocumentWizard1 : public QWidget {
    Q_OBJECT
  public:
    explicit ucCommitDocumentWizard1(QWidget* parent = nullptr);

    QButtonGroup* optSaveFileType = nullptr;

    // 0 TIFF, 1 JPEG, 2 PDF.
    int SaveFileType() const;
    // 1 or 2 choose JPEG or PDF; any other value TIFF.
    void SettingVariable(int saveFileType);
};
