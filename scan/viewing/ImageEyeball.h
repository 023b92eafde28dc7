#pragma once
// A surface that shows one picture: a file fitted into it, or a bitmap at
// its own size. Its one image pane, Img, always fills it. Failures are
// logged under the library's title with the name the host gave the
// control; nothing is shown.

#include <QWidget>
#include <string>

#include "barcode/DibHandle.h"
#include "scan/viewing/PageCache.h"

class ImagePane;

class ImageEyeball : public QWidget {
    Q_OBJECT
  public:
    explicit ImageEyeball(QWidget* parent = nullptr);
    ~ImageEyeball() override;

    // Loads the file's first page and fits it whole into the surface.
    void ShowEyeBallFromImage(const std::string& sFileName);
    // Shows a copy of the bitmap; the zoom is left as it is (100 % on a new
    // surface). The handle stays the caller's.
    void ShowEyeBallFromDIB(DibHandle lhDIB);

    ImagePane* Img = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LogFailure();

    // Decoded pages for Img; Img goes first (see the destructor).
    quire::viewing::PageCache cache_{1};
};
