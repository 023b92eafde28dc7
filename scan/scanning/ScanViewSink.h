#pragma once
// Where a scan view's scans put their pages: the embedded viewer, which
// appends, inserts and shows them as the scan session asks.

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
    bool AppendPage(const std::string& file) override { return view_.ImageView1->AppendPage(file); }
    bool InsertIntoPage(const std::string& file) override {
        return view_.ImageView1->InsertIntoPage(file);
    }
    void SelectNextPage() override { view_.ImageView1->NextPage(); }
    void SelectPreviousPage() override { view_.ImageView1->PrePage(); }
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
    void ClearAll() override { view_.ImageView1->ClearAll(); }
    // While a new document was scanned the viewer showed single pages and
    // holds no thumbnails: it takes the finished document first.
    bool SaveAsFirstImageThumb(const std::string& target) override {
        const std::string& document = view_.session_->ImageFullPath();
        if (!view_.ImageView1->CurrentDocument() || view_.ImageView1->CurrentFile() != document)
            view_.ShowScannedDocument(document, 1);
        return view_.ImageView1->SaveAsFirstImageThumb(target);
    }

  private:
    ScanView& view_;
};
