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
            view_.ImageView1->LoadScaningCurrentImage(document, page);
        } else {
            view_.ImageView1->LoadImage(document, page);
            view_.imageFullPath_ = document;
        }
    }
    void ClearAll() override { view_.ImageView1->ClearAll(); }
    bool SaveAsFirstImageThumb(const std::string& target) override {
        return view_.ImageView1->SaveAsFirstImageThumb(target);
    }

  private:
    ScanView& view_;
};
