#include "scan/scanning/ScanView.h"

#include <QResizeEvent>
#include <algorithm>

#include "scan/store/DocumentRoot.h"
#include "scan/viewing/ImageView.h"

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

void ScanView::ClearAll() { ImageView1->ClearAll(); }

void ScanView::LoadImage(const std::string& sFileName) {
    imageFullPath_ = sFileName;
    ImageView1->LoadImage(sFileName);
}

void ScanView::Terminate() {
    ImageView1->ClearAll();
    ImageView1->Terminate();
}

bool ScanView::ShowThumb() const { return ImageView1->ShowThumb(); }
void ScanView::ShowThumb(bool bShow) { ImageView1->ShowThumb(bShow); }

bool ScanView::IsShowSingleEvenPageView() const { return ImageView1->IsShowSingleEvenPageView(); }
void ScanView::IsShowSingleEvenPageView(bool bShow) { ImageView1->IsShowSingleEvenPageView(bShow); }

int ScanView::PageCount() const { return ImageView1->PageCount(); }
int ScanView::SelectedPageNum() const { return std::max(0, ImageView1->SelectedPageNum()); }

void ScanView::resizeEvent(QResizeEvent*) { ImageView1->setGeometry(rect()); }
