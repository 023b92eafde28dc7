#pragma once
// "扫描设置": the scanner options of the configuration file, with a preview
// scan. Opened modally by the scan view. The scanner is asked what it can do
// when the dialog opens; the preview scan runs on a worker thread and each
// page it delivers replaces the preview picture.

#include <QDialog>
#include <QImage>
#include <array>
#include <memory>
#include <string>
#include <thread>

#include "scan/scanning/Scanner.h"
#include "scan/scanning/ScannerConfigForms.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quire {
class ScannerConfigFile;
}

class frmScannerSetting : public QDialog {
    Q_OBJECT
  public:
    // Works with a scanner of its own on the first device found.
    explicit frmScannerSetting(QWidget* owner = nullptr);
    // Works with the caller's scanner (its selected device), whose session
    // it closes and opens as it asks the device.
    explicit frmScannerSetting(quire::Scanner& scanner, QWidget* owner = nullptr);
    ~frmScannerSetting() override;

    // Reads the file and asks the scanner, then shows the dialog modally.
    // Rejected at once, after the message, when the file cannot be read.
    int exec() override;
    // What exec does before showing: false (after its message) when the
    // dialog cannot open.
    bool Form_Load();

    bool IsPreviewRunning() const { return worker_.joinable(); }
    // Pages the current or last preview delivered.
    int PreviewPages() const { return previewPages_; }
    // The last preview page as scanned (before fitting).
    const QImage& PreviewImage() const { return preview_; }

    QCheckBox* chkShowScanDlg = nullptr;
    QFrame* FrameScannerPer = nullptr;
    QComboBox* cboResolution = nullptr;
    QComboBox* cboPixel = nullptr;
    QCheckBox* chkDuplex = nullptr;
    QCheckBox* chkADF = nullptr;
    QComboBox* cboPageSize = nullptr;
    QGroupBox* FrameScanArea = nullptr;
    QLineEdit* txtLeft = nullptr;
    QLineEdit* txtTop = nullptr;
    QLineEdit* txtRight = nullptr;
    QLineEdit* txtBottom = nullptr;
    QPushButton* btnTestScan = nullptr;
    QLabel* picPreview = nullptr;
    QPushButton* btnAllSave = nullptr;
    QPushButton* btnExit = nullptr;

  signals:
    // A preview scan ended (after its last page was shown).
    void PreviewFinished();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

  private:
    void Build();
    void InitScannerProFile();
    void LoadScannerProFile();
    void OnPageSize(int row);
    void OnTestScan();
    void SetCapabilities();
    void OnPreviewPage(int run, const QImage& page);
    void OnPreviewDone(int run, const quire::ScanOutcome& outcome);
    void StopPreview();
    void ShowPreview();
    void OnAllSave();
    std::array<QLineEdit*, 4> FrameBoxes() const;
    quire::ScannerOptionsForm Form() const;

    std::unique_ptr<quire::Scanner> ownScanner_;
    quire::Scanner& scanner_;
    std::unique_ptr<quire::ScannerConfigFile> file_;
    std::array<std::string, 4> customFrame_;
    std::thread worker_;
    bool restoreShowUI_ = false;
    int previewPages_ = 0;
    // Counts preview scans started and stopped.
    int run_ = 0;
    QImage preview_;
    bool loaded_ = false;
};
