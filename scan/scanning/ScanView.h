#pragma once
// The scan view the workstation embeds as ScanView1. For now it shows
// documents through its page viewer ImageView1, which fills the control;
// the scan panel, the toolbar and the document commands come later.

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

    // Empties the view.
    void ClearAll();
    // Shows the document from its first page and makes it ImageFullPath.
    void LoadImage(const std::string& sFileName);
    // Ends use of the control: empties and releases the viewer.
    void Terminate();

    bool ShowToolbar() const { return showToolbar_; }
    void ShowToolbar(bool bShow) { showToolbar_ = bShow; }
    bool ShowThumb() const;
    void ShowThumb(bool bShow);
    bool IsShowSingleEvenPageView() const;
    void IsShowSingleEvenPageView(bool bShow);

    const std::string& ImageFullPath() const { return imageFullPath_; }
    // The viewer's page count, and its selected page or 0 while nothing is
    // selected (the workstation's "no page").
    int PageCount() const;
    int SelectedPageNum() const;

    ImageView* ImageView1 = nullptr;

  signals:
    // Raised whenever the viewer raises its own.
    void SelectedPageNumEvent();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool showToolbar_ = false;
    std::string imageFullPath_;
};
