#pragma once
// The scan view the workstation embeds as ScanView1. For now it only shows
// the first page of a document, scaled into the control; the page viewer,
// the scan panel and the document commands replace this body later.

#include <QImage>
#include <QWidget>
#include <string>

class ScanView : public QWidget {
    Q_OBJECT
  public:
    explicit ScanView(QWidget* parent = nullptr);
    ~ScanView() override;

    // The folder holding the documents of the open batch: the library-wide
    // document root.
    std::string RootPath() const;
    void RootPath(const std::string& sRootPath);

    // Empties the view.
    void ClearAll();
    // Shows the document and makes it ImageFullPath.
    void LoadImage(const std::string& sFileName);
    // Ends use of the control: drops the shown picture.
    void Terminate();

    bool ShowToolbar() const { return showToolbar_; }
    void ShowToolbar(bool bShow) { showToolbar_ = bShow; }
    bool ShowThumb() const { return showThumb_; }
    void ShowThumb(bool bShow) { showThumb_ = bShow; }
    bool IsShowSingleEvenPageView() const { return singleEvenPageView_; }
    void IsShowSingleEvenPageView(bool bShow) { singleEvenPageView_ = bShow; }

    const std::string& ImageFullPath() const { return imageFullPath_; }
    // Pages of the shown document; 0 when nothing is shown.
    int PageCount() const { return pageCount_; }
    // The shown page: 1 while a document is shown, else 0.
    int SelectedPageNum() const { return page_.isNull() ? 0 : 1; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool showToolbar_ = false;
    bool showThumb_ = true;
    bool singleEvenPageView_ = false;
    std::string imageFullPath_;
    int pageCount_ = 0;
    QImage page_;
};
