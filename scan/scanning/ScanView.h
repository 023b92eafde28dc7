#pragma once
// The scan view the workstation embeds as ScanView1: the page viewer
// ImageView1, the document toolbar tlDoc and the scan panel, with the
// document and scan commands the host calls.

#include <QWidget>
#include <string>

class ImageView;

class ScanView : public QWidget {
    Q_OBJECT
  public:
    explicit ScanView(QWidget* parent = nullptr);
    ~ScanView() override;

    // The folder holding the documents of the open batch: the library-wide
    // document root.
    std::string RootPath() const;
    void RootPath(const std::string& sRootPath);

    // Document commands.
    bool ImportDocument();
    void ViewDocument(const std::string& sFilePath);
    // Shows the document from its first page and makes it ImageFullPath.
    void LoadImage(const std::string& sFileName);
    void InsertPageFromFile();
    void AppendPageFromFile();
    void DeletePage();
    // Empties the view.
    void ClearAll();
    void FristPage();
    void PrePage();
    void NextPage();
    void LastPage();
    void GotoPage(int iPageNum);
    void Rotate(int iRotateValue);
    void Deskew(bool bSave);
    void Despeckle(bool bSave);
    void AutoClearBlack(bool bSave, double sBlackRate = 0.9);
    void ZoomToFit(int eType);
    void ImagePrint();
    bool SaveAsFirstImageThumb(const std::string& sSaveFilePath);
    void Refresh();
    void ScannerConfig();
    void ScanForScanProfile();
    // Ends use of the control: empties and releases the viewer.
    void Terminate();

    // Scan commands.
    void SelectScanner();
    void StartScan();
    void CloseScan();
    bool ScanNewDocument();
    void AppendPageFromScan();
    void InsertPageFromScan();
    void ImagesProcess();

    bool ShowToolbar() const { return showToolbar_; }
    void ShowToolbar(bool bShow);
    bool ShowScanProfile() const { return showScanProfile_; }
    void ShowScanProfile(bool bShow);
    bool ShowScanUI() const;
    void ShowScanUI(bool bShow);
    bool CanScanNewDocument() const { return canScanNewDocument_; }
    void CanScanNewDocument(bool bCan) { canScanNewDocument_ = bCan; }
    bool CreateImageThumb() const { return createImageThumb_; }
    void CreateImageThumb(bool bCreate) { createImageThumb_ = bCreate; }
    bool IsShowScanResult = false;

    // Passed straight to and from the viewer.
    bool WillSaveTifDB() const;
    void WillSaveTifDB(bool b);
    bool AnalyseBlankPageForTifDB() const;
    void AnalyseBlankPageForTifDB(bool b);
    bool AnalyseBarcodeForTifDB() const;
    void AnalyseBarcodeForTifDB(bool b);
    bool IsAppendAllPage() const;
    void IsAppendAllPage(bool b);
    bool IsInsertAllPage() const;
    void IsInsertAllPage(bool b);
    bool ShowThumb() const;
    void ShowThumb(bool bShow);
    float ZoomFactor() const;
    void ZoomFactor(float value);
    bool IsShowSingleEvenPageView() const;
    void IsShowSingleEvenPageView(bool bShow);

    const std::string& DocumentID() const { return documentId_; }
    const std::string& ImageFullPath() const { return imageFullPath_; }
    // The viewer's page count, and its selected page or 0 while nothing is
    // selected (the workstation's "no page").
    int PageCount() const;
    int SelectedPageNum() const;

    ImageView* ImageView1 = nullptr;

  signals:
    // Raised whenever the viewer raises its own.
    void SelectedPageNumEvent();
    void ScanedNewDocumentEvent();
    void AppendPageScanedEvent();
    void InsertPageScanedEvent();
    // The panel's close button was pressed.
    void CloseScanProfile();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool showToolbar_ = false;
    bool showScanProfile_ = false;
    bool canScanNewDocument_ = true;
    bool createImageThumb_ = false;
    std::string documentId_;
    std::string imageFullPath_;
};
