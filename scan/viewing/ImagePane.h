#pragma once
// One visible image pane of the viewer: shows one page of a file at a zoom
// factor or a fit, with scroll bars, a background colour, rotation of the
// shown page, pointer tools on one mouse button, and a rubber band. Mouse
// events go out with the pane's index and positions in twips. Pages come
// decoded from the viewer's page cache; the pane only turns them into
// screen pixels (area-averaged grey for reduced bitonal pages, smooth
// scaling for grey and colour, device pixels on high-density screens).

#include <QAbstractScrollArea>
#include <QColor>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "barcode/DibHandle.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/viewing/PageCache.h"

class ImagePane : public QAbstractScrollArea {
    Q_OBJECT
  public:
    // Pointer tools a mouse button can carry.
    enum Tool {
        ToolNone = 0,
        ToolZoomIn = 1,
        ToolZoomOut = 2,
        ToolZoomRect = 3,
        ToolHand = 4,
        ToolMagnifier = 5
    };

    ImagePane(int index, quire::viewing::PageCache& cache, QWidget* parent = nullptr);
    ~ImagePane() override;

    int Index() const { return index_; }

    // ---- The page shown

    const std::string& FileName() const { return fileName_; }
    // A non-empty name loads page PageNumber() of the file (throws when it
    // cannot be read; the pane then shows nothing); an empty name drops the
    // picture. A page that takes long to decode (a large colour scan) and is
    // not decoded yet is decoded on a worker: the pane shows nothing until
    // it is ready (Pending), and a failure is logged instead of thrown.
    void SetFileName(const std::string& path);
    // True while the page named is being decoded or scaled for the screen
    // on a worker.
    bool Pending() const { return decoding_ || reducing_; }
    int PageNumber() const { return pageNumber_; }
    void SetPageNumber(int page) { pageNumber_ = page; }
    const QString& Tag() const { return tag_; }
    void SetTag(const QString& tag) { tag_ = tag; }

    bool HasImage() const { return shown_ != nullptr; }
    // Size of the shown picture in its own pixels (after rotation).
    QSize ImageSize() const;
    // 1, 8 or 24; 0 without a picture.
    int BitsPerPixel() const;

    // Work on the shown picture; the file is not touched. Each throws
    // ImagingError when the work cannot apply, and the picture stays as it
    // was. Rotate: degrees, positive anticlockwise. Deskew, Despeckle and
    // RemoveBlackBorder are the imaging instance's operations of those names.
    void Rotate(double degrees);
    void Deskew();
    void Despeckle();
    void RemoveBlackBorder(float blackRate, int mode);
    // Turns the picture upright by its text where the orientation is clear;
    // pages with little or no text stay as they are.
    void TurnUpright();

    // Loads the shown page from its file into `image` and repeats there the
    // work done on it here since, so that `image` holds the picture shown
    // and names the file and page it belongs to, ready to be saved back.
    // False, with the instance's error, without a file or when a step fails.
    bool LoadEdited(ImageInstance& image) const;

    // Shows a picture held in memory, with no file behind it; the zoom
    // factor is not changed.
    void ShowPicture(quire::viewing::PagePix pix);

    // ---- Zoom and view

    // Screen pixels per picture pixel (1.0 is 100 %).
    float ZoomFactor() const { return zoom_; }
    // Any positive factor, held between 1 % and 6,400 %; the pane keeps it
    // until the next zoom or fit.
    void SetZoomFactor(float factor);
    // 0 fits the width, 1 the height, 2 the whole page. The fit is kept
    // across resizes of the pane until a zoom factor is set.
    void ZoomToFit(int fit);
    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& colour);
    QPoint ScrollPosition() const;
    void ScrollTo(const QPoint& position);

    // ---- Mouse

    // Assigns a pointer tool to a mouse button (1 left, 2 right, 4 middle)
    // with modifier keys (1 shift, 2 control, 4 alt).
    void SetPointerTool(int tool, int button = 1, int modifier = 0);
    int PointerTool() const { return tool_; }
    // The three drawing switches, set together.
    void SetDrawingSwitches(bool on) { drawing_ = on; }
    bool DrawingSwitches() const { return drawing_; }

    // Rubber band in pane pixels: on or off, starting at a point; extended
    // to a point; its rectangle (left, top, width, height).
    void RubberBand(bool on, int x = 0, int y = 0, bool constrain = false);
    void RubberBandExtend(int x, int y);
    bool RubberBandOn() const { return bandOn_; }
    QRect RubberBandRect() const;
    // A new bitmap of the picture under the band (the caller frees it with
    // DibFree); 0 without a band over the picture.
    DibHandle CopyRubberbandDib() const;

    // Where a pane pixel lies on the shown picture, in picture pixels.
    QPointF PaneToImage(const QPointF& panePoint) const;

  signals:
    // `button` is the button pressed or released, `buttons` those held;
    // positions are twips of the pane.
    void MouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                   QPointF twips);
    void MouseMove(int index, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                   QPointF twips);
    void MouseUp(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF twips);
    void Click(int index);
    // The pane zoomed itself (pointer tool or control+wheel).
    void ZoomChanged(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QSizeF ContentSize() const;
    QPointF Origin() const;
    void UpdateScrollBars();
    void ZoomAround(float factor, const QPointF& panePoint);
    void DropScreenImages();
    // Decodes the page on a worker and shows it when done.
    void StartDecode();
    // Scales the shown picture for the screen on a worker; paint uses the
    // last screen copy, stretched, meanwhile.
    void StartReduce(double scale);
    // Asks for a screen copy at the present zoom when the picture is one
    // scaled on a worker and the copy at hand is of another zoom.
    void RequestScreenCopy();
    // Whether scaling the shown picture takes long enough to be done on a
    // worker.
    bool Costly() const;
    // Shows a picture made from the shown one and keeps the fit.
    void Show(quire::viewing::PagePix pix);
    // The picture's pixels in `source` (picture pixels) as a screen image.
    QImage Part(const QRectF& source) const;
    QPointF ToTwips(const QPointF& pixels) const;
    bool ToolButton(const QMouseEvent* event) const;

    const int index_;
    quire::viewing::PageCache& cache_;
    std::string fileName_;
    int pageNumber_ = 1;
    QString tag_;
    quire::viewing::PagePix source_;
    quire::viewing::PagePix shown_;
    // The work done on the shown picture since it was loaded, in order.
    std::vector<std::function<bool(ImageInstance&)>> edits_;
    float zoom_ = 1.0f;
    std::optional<int> fit_;
    QColor backColor_ = QColor(192, 192, 192);
    int tool_ = ToolNone;
    int toolButton_ = 1;
    int toolModifier_ = 0;
    bool drawing_ = false;

    bool bandOn_ = false;
    QPoint bandStart_;
    QPoint bandEnd_;

    // What the pointer tool is doing while its button is held.
    enum class Drag { None, Rect, Hand, Magnifier };
    Drag drag_ = Drag::None;
    QPoint dragStart_;
    QPoint dragNow_;
    QPoint scrollAtStart_;

    // Pictures made for the screen, dropped when the page, the rotation or
    // the scale changes.
    mutable QImage reduced_;
    mutable double reducedScale_ = 0;

    // Work on workers for pictures too big for the window thread. A
    // result is taken only when its generation is still the pane's.
    int generation_ = 0;
    bool decoding_ = false;
    bool reducing_ = false;
    double reducingScale_ = 0;
    // The decoded page, or why it could not be decoded.
    QFutureWatcher<std::pair<quire::viewing::PagePix, std::string>> decodeWatcher_;
    QFutureWatcher<QImage> reduceWatcher_;
};
