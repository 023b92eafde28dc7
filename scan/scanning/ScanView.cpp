#include "scan/scanning/ScanView.h"

#include <QResizeEvent>
#include <algorithm>

#include "scan/store/DocumentRoot.h"
#include "scan/viewing/ImageView.h"

// The panel, the toolbar and the scan and file commands are not built yet:
// until they are, those members do nothing and the view is the viewer alone.

ScanView::ScanView(QWidget* parent) : QWidget(parent) {
    setObjectName("ScanView1");
    setAccessibleName(QStringLiteral("扫描视图"));
    ImageView1 = new ImageView(this);
    ImageView1->setObjectName("ImageView1");
    connect(ImageView1, &ImageView::SelectedPageNumEvent, this, &ScanView::SelectedPageNumEvent);
}

ScanView::~ScanView() = default;

std::string ScanView::RootPath() const { return quire::GetDocumentRoot(); }

void ScanView::RootPath(const std::string& sRootPath) { quire::SetDocumentRoot(sRootPath); }

bool ScanView::ImportDocument() { return false; }
void ScanView::ViewDocument(const std::string& sFilePath) { ImageView1->LoadImage(sFilePath); }

void ScanView::LoadImage(const std::string& sFileName) {
    imageFullPath_ = sFileName;
    ImageView1->LoadImage(sFileName);
}

void ScanView::InsertPageFromFile() {}
void ScanView::AppendPageFromFile() {}
void ScanView::DeletePage() { ImageView1->DeletePage(); }
void ScanView::ClearAll() { ImageView1->ClearAll(); }
void ScanView::FristPage() { ImageView1->SelectPage(1); }
void ScanView::PrePage() { ImageView1->PrePage(); }
void ScanView::NextPage() { ImageView1->NextPage(); }
void ScanView::LastPage() { ImageView1->SelectPage(ImageView1->PageCount()); }
void ScanView::GotoPage(int iPageNum) { ImageView1->SelectPage(iPageNum); }
void ScanView::Rotate(int iRotateValue) { ImageView1->Rotate(iRotateValue); }
void ScanView::Deskew(bool bSave) { ImageView1->Deskew(bSave); }
void ScanView::Despeckle(bool bSave) { ImageView1->Despeckle(bSave); }
void ScanView::AutoClearBlack(bool bSave, double sBlackRate) {
    ImageView1->AutoClearBlack(bSave, sBlackRate);
}
void ScanView::ZoomToFit(int eType) { ImageView1->ZoomToFit(eType); }
void ScanView::ImagePrint() { ImageView1->PrintImage(); }
bool ScanView::SaveAsFirstImageThumb(const std::string& sSaveFilePath) {
    return ImageView1->SaveAsFirstImageThumb(sSaveFilePath);
}
void ScanView::Refresh() { ImageView1->Refresh(); }
void ScanView::ScannerConfig() {}
void ScanView::ScanForScanProfile() { ShowScanProfile(true); }

void ScanView::Terminate() {
    ImageView1->ClearAll();
    ImageView1->Terminate();
}

void ScanView::SelectScanner() {}
void ScanView::StartScan() {}
void ScanView::CloseScan() {}
bool ScanView::ScanNewDocument() { return false; }
void ScanView::AppendPageFromScan() {}
void ScanView::InsertPageFromScan() {}
void ScanView::ImagesProcess() {}

void ScanView::ShowToolbar(bool bShow) { showToolbar_ = bShow; }
void ScanView::ShowScanProfile(bool bShow) { showScanProfile_ = bShow; }
bool ScanView::ShowScanUI() const { return false; }
void ScanView::ShowScanUI(bool) {}

bool ScanView::WillSaveTifDB() const { return ImageView1->WillSaveTifDB; }
void ScanView::WillSaveTifDB(bool b) { ImageView1->WillSaveTifDB = b; }
bool ScanView::AnalyseBlankPageForTifDB() const { return ImageView1->AnalyseBlankPageForTifDB; }
void ScanView::AnalyseBlankPageForTifDB(bool b) { ImageView1->AnalyseBlankPageForTifDB = b; }
bool ScanView::AnalyseBarcodeForTifDB() const { return ImageView1->AnalyseBarcodeForTifDB; }
void ScanView::AnalyseBarcodeForTifDB(bool b) { ImageView1->AnalyseBarcodeForTifDB = b; }
bool ScanView::IsAppendAllPage() const { return ImageView1->IsAppendAllPage; }
void ScanView::IsAppendAllPage(bool b) { ImageView1->IsAppendAllPage = b; }
bool ScanView::IsInsertAllPage() const { return ImageView1->IsInsertAllPage; }
void ScanView::IsInsertAllPage(bool b) { ImageView1->IsInsertAllPage = b; }
bool ScanView::ShowThumb() const { return ImageView1->ShowThumb(); }
void ScanView::ShowThumb(bool bShow) { ImageView1->ShowThumb(bShow); }
float ScanView::ZoomFactor() const { return ImageView1->ZoomFactor(); }
void ScanView::ZoomFactor(float value) { ImageView1->ZoomFactor(value); }
bool ScanView::IsShowSingleEvenPageView() const { return ImageView1->IsShowSingleEvenPageView(); }
void ScanView::IsShowSingleEvenPageView(bool bShow) { ImageView1->IsShowSingleEvenPageView(bShow); }

int ScanView::PageCount() const { return ImageView1->PageCount(); }
int ScanView::SelectedPageNum() const { return std::max(0, ImageView1->SelectedPageNum()); }

void ScanView::resizeEvent(QResizeEvent*) { ImageView1->setGeometry(rect()); }
