#pragma once
// How a scan view shows the pages its scans put into a document: through
// the embedded viewer, which shows what the scan session placed.

#include "scan/scanning/ScanSession.h"
#include "scan/scanning/ScanView.h"
#include "scan/viewing/ImageView.h"

class ScanView::PageSink : public quire::ScanPageSink {
  public:
    explicit PageSink(ScanView& view) : view_(view) {}

    std::string DocumentFile() const override {
        return view_.ImageView1->CurrentDocument() ? view_.ImageView1->CurrentFile() : "";
    }
    bool IsAppendAllPage() const override { return view_.ImageView1->IsAppendAllPage; }
    bool IsInsertAllPage() const override { return view_.ImageView1->IsInsertAllPage; }
    int SelectedPage() const override {
        return view_.ImageView1->CurrentDocument() ? view_.SelectedPageNum() : 0;
    }
    void ShowDocument(const std::string& document, int page, bool scanning) override {
        if (scanning && !view_.IsShowScanResult) {
            view_.ShowScanningPage(document, page);
        } else if (scanning) {
            view_.ImageView1->LoadImage(document, page);
            view_.imageFullPath_ = document;
        } else {
            view_.ShowScannedDocument(document, page);
        }
    }
    void ShowPlacedPage(const std::string& document, int page) override {
        view_.ShowGrowingDocument(document, page);
    }
    void ClearAll() override { view_.ImageView1->ClearAll(); }
    // While a new document was scanned the viewer showed single pages and
    // holds no thumbnails: it takes the finished document first.
    bool SaveAsFirstImageThumb(const std::string& target) override {
        const std::string& document = view_.session_->ImageFullPath();
        if (!view_.ImageView1->CurrentDocument() || view_.ImageView1->CurrentFile() != document) {
            view_.ImageView1->LoadImage(document, 1);
            view_.imageFullPath_ = document;
        }
        return view_.ImageView1->SaveAsFirstImageThumb(target);
    }

  private:
    ScanView& view_;
};
