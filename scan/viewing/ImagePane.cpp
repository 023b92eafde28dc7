/*
 * Shows one page picture in a scroll area, with zoom, fit modes, pointer tools, a rubber band and
 * in-place edits. Pictures come from the shared page cache by file and page, or are handed in
 * directly. Pages over kCostlyBytes are decoded on a pool thread, and big pictures drawn below 1:1
 * are reduced on another pool thread. generation_ goes up with each new picture so that late
 * worker results are dropped. shown_ is what gets drawn, and edits_ lets LoadEdited replay the
 * edits on an ImageInstance. Mouse events are passed on as signals, with positions in twips.
 */
#include "scan/viewing/ImagePane.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "barcode/ImageFile.h"
#include "scan/imaging/ImagingError.h"
#include "scan/imaging/PixelOps.h"
#include "scan/imaging/ScreenImage.h"
#include "scan/ocr/PageOrientation.h"
#include "scan/store/Host.h"
#include "scan/viewing/ImageViewSupport.h"
#include "scan/viewing/PageList.h"
#include "scan/viewing/ViewGeometry.h"

using quire::viewing::PagePix;

namespace {

// One step of the click-zoom tools, the same as the toolbar's zoom buttons.
constexpr float kZoomStep = 4.0f / 3.0f;
// The magnifier shows this many pane pixels across at twice the zoom.
constexpr int kMagnifierSide = 200;
// A drag shorter than this is a click, not a rectangle.
constexpr int kLeastRectangle = 4;
// Decoding or scaling a picture of more bytes than this takes tens of
// milliseconds: it is done on a worker so that the window never waits.
constexpr std::uint64_t kCostlyBytes = std::uint64_t{24} << 20;

// Work done for the pane on a pool thread gives way to the window thread:
// on a busy machine a decoding at the same priority takes the processor
// from the very thread that is to stay responsive.
void GiveWayToTheWindow() {
    // This runs once per pool thread: the first pane job raises that thread's nice value to 10,
    // and it stays raised.
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    // gettid names the calling thread, so only this pool thread is lowered, not the whole process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

// Hands the owned picture to a shared pointer that frees it with pixDestroy.
PagePix Share(quire::imaging::PixPtr pix) {
    return PagePix(pix.release(), [](PIX* p) { pixDestroy(&p); });
}

// The picture's pixels as a QImage of the same size: bitonal pages as a
// two-colour image (ink black), grey as 8-bit grey, colour as RGB.
QImage ToQImage(PIX* pix) {
    const int w = pixGetWidth(pix);
    const int h = pixGetHeight(pix);
    const int wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    switch (pixGetDepth(pix)) {
        case 1: {
            QImage image(w, h, QImage::Format_Mono);
            // Index 0 is white and index 1 is black, matching leptonica's convention that a set
            // bit is ink.
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            const int bytes = (w + 7) / 8;
            for (int y = 0; y < h; ++y) {
                const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
                uchar* out = image.scanLine(y);
                for (int b = 0; b < bytes; ++b) {
                    // Leptonica stores each row as 32-bit words, with the first pixels in the most
                    // significant byte. Byte b comes from word b / 4 at shift 24, 16, 8 or 0. For
                    // example, byte 5 is bits 16–23 of word 1.
                    out[b] = static_cast<uchar>(line[b / 4] >> (24 - 8 * (b % 4)));
                }
            }
            return image;
        }
        case 8: {
            QImage image(w, h, QImage::Format_Grayscale8);
            for (int y = 0; y < h; ++y) {
                const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
                uchar* out = image.scanLine(y);
                // GET_DATA_BYTE handles the byte order inside each word.
                for (int x = 0; x < w; ++x) out[x] = static_cast<uchar>(GET_DATA_BYTE(line, x));
            }
            return image;
        }
        default: {
            QImage image(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y) {
                const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
                // Leptonica's 32-bit pixels hold red in the top byte. Shifting right by 8 gives
                // 0x00RRGGBB, and alpha is forced to opaque.
                for (int x = 0; x < w; ++x) out[x] = 0xff000000u | (line[x] >> 8);
            }
            return image;
        }
    }
}

// Converts a mouse button to a bit code (left 1, right 2, middle 4) for comparison with the button
// set by SetPointerTool. Any other button gives 0.
int ButtonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

// Modifier codes combine by OR; for example, Shift+Alt is 5.
int ModifierCode(Qt::KeyboardModifiers modifiers) {
    int code = 0;
    if (modifiers & Qt::ShiftModifier) code |= 1;
    if (modifiers & Qt::ControlModifier) code |= 2;
    if (modifiers & Qt::AltModifier) code |= 4;
    return code;
}

}  // namespace

ImagePane::ImagePane(int index, quire::viewing::PageCache& cache, QWidget* parent)
    : QAbstractScrollArea(parent), index_(index), cache_(cache) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With tracking off, moves arrive only while a button is held, so MouseMove is emitted only
    // during drags.
    viewport()->setMouseTracking(false);
    setAccessibleName(QStringLiteral("影像窗格 %1").arg(index));
    horizontalScrollBar()->setAccessibleName(QStringLiteral("水平滚动条"));
    verticalScrollBar()->setAccessibleName(QStringLiteral("垂直滚动条"));
}

ImagePane::~ImagePane() {
    // The decoding uses the viewer's page cache, which outlives the pane
    // only until the viewer goes.
    decodeWatcher_.disconnect();
    reduceWatcher_.disconnect();
    // Waits for both workers so that neither is still using the cache after the pane is gone. The
    // handlers were disconnected first, so a finish during destruction runs no pane code.
    decodeWatcher_.waitForFinished();
    reduceWatcher_.waitForFinished();
}

void ImagePane::SetFileName(const std::string& path) {
    // Bumping the generation makes any decode or reduction still running for the previous picture
    // be ignored when it finishes.
    ++generation_;
    // Clearing these flags lets a new decode or reduction start at once; the old futures run on
    // until they are done.
    decoding_ = false;
    reducing_ = false;
    fileName_.clear();
    source_.reset();
    shown_.reset();
    edits_.clear();
    DropScreenImages();
    RubberBand(false);
    if (!path.empty()) {
        // The name is kept even when the page cannot be read, as an imaging
        // instance keeps the file it was pointed at.
        fileName_ = path;
        // The page is decoded inline when it is already cached or small. Only an uncached page
        // that decodes to more than kCostlyBytes (24 MiB) goes to a worker, and shown_ stays empty
        // meanwhile.
        if (!cache_.IsReady(path, pageNumber_) &&
            quire::imaging::DecodedBytesOfPage(path, pageNumber_) > kCostlyBytes) {
            StartDecode();
        } else {
            source_ = cache_.Get(path, pageNumber_);
            shown_ = source_;
        }
    }
    UpdateScrollBars();
    viewport()->update();
}

void ImagePane::StartDecode() {
    decoding_ = true;
    // The generation is captured by value so the handler can tell whether SetFileName or Show has
    // moved on since this decode started.
    const int generation = generation_;
    const std::string path = fileName_;
    const int page = pageNumber_;
    // The worker holds the cache by reference; the destructor waits for the worker before the
    // cache can go.
    quire::viewing::PageCache& cache = cache_;
    // Removes the handler of an earlier decode, so only this decode's finish is acted on.
    decodeWatcher_.disconnect();
    connect(&decodeWatcher_, &QFutureWatcherBase::finished, this, [this, generation] {
        if (generation != generation_) return;
        decoding_ = false;
        // An empty picture means the cache threw or returned nothing. In that case the error text
        // is logged, and it may be empty.
        auto [pix, error] = decodeWatcher_.result();
        if (pix) {
            source_ = std::move(pix);
            shown_ = source_;
        } else {
            WriteLog("LoadImagePage Err：-" + error, quire::viewing::ViewerTag());
        }
        DropScreenImages();
        // The fit mode is applied again now that the picture's size is known.
        if (fit_) ZoomToFit(*fit_);
        UpdateScrollBars();
        RequestScreenCopy();
        viewport()->update();
        // Listeners are told because a fit may have changed the zoom.
        emit ZoomChanged(index_);
    });
    decodeWatcher_.setFuture(QtConcurrent::run([&cache, path, page] {
        // Marks this pool thread as a worker for the length of the job.
        quire::WorkerThreadScope scope;
        GiveWayToTheWindow();
        std::pair<PagePix, std::string> result;
        try {
            result.first = cache.Get(path, page);
        } catch (...) {
            result.second = quire::DescribeCurrentException();
        }
        return result;
    }));
}

void ImagePane::RequestScreenCopy() {
    // Only costly pictures drawn below one device pixel per picture pixel are reduced on a worker;
    // paintEvent reduces the rest itself. For example, zoom 0.5 on a screen with ratio 2.0 gives a
    // scale of 1.0, so no reduction happens.
    if (!Costly()) return;
    const double scale = static_cast<double>(zoom_) * devicePixelRatioF();
    // Nothing is started when a copy at this exact scale already exists.
    if (scale < 1.0 && scale != reducedScale_) StartReduce(scale);
}

bool ImagePane::Costly() const {
    if (!shown_) return false;
    const std::uint64_t pixels = static_cast<std::uint64_t>(pixGetWidth(shown_.get())) *
                                 static_cast<std::uint64_t>(pixGetHeight(shown_.get()));
    // Estimates the bytes of the screen image: one bit per pixel for bitonal pictures, four bytes
    // otherwise. For example, a 5000×7000 colour page is 140,000,000 bytes, well over 24 MiB,
    // while the same page in bitonal is 4,375,000 bytes.
    return (pixGetDepth(shown_.get()) == 1 ? pixels / 8 : pixels * 4) > kCostlyBytes;
}

void ImagePane::StartReduce(double scale) {
    // Only one reduction runs at a time. A request at another scale is dropped here, and the
    // running job's finish handler asks again through RequestScreenCopy.
    if (reducing_ && reducingScale_ == scale) return;
    if (reducing_) {
        // The one under way finishes first; the paint after it asks again.
        return;
    }
    reducing_ = true;
    reducingScale_ = scale;
    const int generation = generation_;
    // The picture is shared with the worker, so replacing shown_ does not free it while the worker
    // is still reading it.
    const quire::viewing::PagePix pix = shown_;
    const double dpr = devicePixelRatioF();
    reduceWatcher_.disconnect();
    connect(&reduceWatcher_, &QFutureWatcherBase::finished, this, [this, generation, pix, scale] {
        // The flag is cleared before the staleness check, so a later request can start even when
        // this result is thrown away.
        reducing_ = false;
        // The result is dropped when a newer picture came in: ShowPicture, SetFileName and the
        // edits all change the generation or shown_.
        if (generation != generation_ || pix != shown_) return;
        QImage image = reduceWatcher_.result();
        if (!image.isNull()) {
            reduced_ = std::move(image);
            reducedScale_ = scale;
        }
        // The zoom may have moved on while this one was made.
        RequestScreenCopy();
        viewport()->update();
    });
    reduceWatcher_.setFuture(QtConcurrent::run([pix, scale, dpr] {
        quire::WorkerThreadScope scope;
        GiveWayToTheWindow();
        try {
            // Any exception becomes a null image, which the handler ignores, so the previous copy
            // stays.
            QImage image = ToQImage(quire::imaging::ReduceForScreen(pix.get(), scale).get());
            // With the device pixel ratio set, drawImage at the origin paints the copy at its
            // logical size.
            image.setDevicePixelRatio(dpr);
            return image;
        } catch (...) {
            return QImage();
        }
    }));
}

QSize ImagePane::ImageSize() const {
    if (!shown_) return {};
    return {pixGetWidth(shown_.get()), pixGetHeight(shown_.get())};
}

int ImagePane::BitsPerPixel() const {
    if (!shown_) return 0;
    const int depth = pixGetDepth(shown_.get());
    // 32-bit pictures carry three samples, so they are reported as 24 bits per pixel.
    return depth == 32 ? 24 : depth;
}

void ImagePane::Rotate(double degrees) {
    if (!shown_) return;
    Show(Share(quire::imaging::RotatePix(shown_.get(), degrees)));
    // Each edit changes shown_ at once and is also recorded, so LoadEdited can repeat it on a
    // fresh ImageInstance.
    edits_.push_back([degrees](ImageInstance& i) { return i.Rotate(degrees); });
}

void ImagePane::Deskew() {
    if (!shown_) return;
    double angle = 0;
    quire::imaging::PixPtr straight = quire::imaging::DeskewPix(shown_.get(), 0.0, &angle);
    // A page found straight (angle 0) keeps its picture, but the deskew is still recorded for
    // LoadEdited.
    if (angle != 0) Show(Share(std::move(straight)));
    edits_.push_back([](ImageInstance& i) { return i.Deskew(0.0); });
}

void ImagePane::TurnUpright() {
    if (!shown_) return;
    int turn = 0;
    try {
        // Orientation is detected on a bitmap made from the shown picture. Any std::exception is
        // rethrown as an ImagingError with kImagInternal.
        turn = quire::UprightTurn(quire::DetectPageOrientation(DibFromPix(shown_.get())));
    } catch (const std::exception& e) {
        throw quire::imaging::ImagingError(kImagInternal, e.what());
    }
    if (turn == 0) return;
    // Turning by the negated amount goes through Rotate, which records the edit. A turn of 0 adds
    // nothing to edits_.
    Rotate(-turn);
}

void ImagePane::Despeckle() {
    if (!shown_) return;
    Show(Share(quire::imaging::DespecklePix(shown_.get())));
    edits_.push_back([](ImageInstance& i) { return i.Despeckle(); });
}

void ImagePane::RemoveBlackBorder(float blackRate, int mode) {
    if (!shown_) return;
    Show(Share(quire::imaging::RemoveBlackBorderPix(shown_.get(), blackRate, mode)));
    edits_.push_back(
        [blackRate, mode](ImageInstance& i) { return i.RemoveBlackBorder(blackRate, mode); });
}

void ImagePane::Show(PagePix pix) {
    // An edited picture gets a new generation, so a reduction of the previous picture is ignored
    // when it ends. source_ and edits_ stay as they are.
    ++generation_;
    reducing_ = false;
    shown_ = std::move(pix);
    DropScreenImages();
    if (fit_) ZoomToFit(*fit_);
    UpdateScrollBars();
    viewport()->update();
}

bool ImagePane::LoadEdited(ImageInstance& image) const {
    // The instance is released first, so it holds nothing when false is returned. Edits replay in
    // the order they were made, and the first one that fails stops the replay.
    image.Release();
    if (fileName_.empty() || !image.LoadPage(fileName_, pageNumber_)) return false;
    for (const auto& edit : edits_) {
        if (!edit(image)) return false;
    }
    return true;
}

void ImagePane::ShowPicture(PagePix pix) {
    // Clears the file, source and edits first. The picture then stands alone, and no fit is
    // applied again, so the zoom stays as it was.
    SetFileName("");
    ++generation_;
    shown_ = std::move(pix);
    UpdateScrollBars();
    viewport()->update();
}

void ImagePane::SetZoomFactor(float factor) {
    // Rejects zero, negative values and NaN, since the negated comparison is true for NaN. Setting
    // a factor ends fit mode, so later resizes no longer refit.
    if (!(factor > 0.0f)) return;
    fit_.reset();
    zoom_ = quire::viewing::ClampZoom(factor);
    UpdateScrollBars();
    RequestScreenCopy();
    viewport()->update();
}

void ImagePane::ZoomToFit(int fit) {
    fit_ = fit;
    if (shown_) {
        // maximumViewportSize is the area with no scroll bars shown.
        const QSize area = maximumViewportSize();
        const double w = std::max(1, area.width());
        const double h = std::max(1, area.height());
        const double iw = pixGetWidth(shown_.get());
        const double ih = pixGetHeight(shown_.get());
        const int vBar = verticalScrollBar()->sizeHint().width();
        const int hBar = horizontalScrollBar()->sizeHint().height();
        double f = 1.0;
        // Mode 0 fits the width. If the fitted height then overflows, a vertical bar will appear,
        // so the width left beside the bar is used. For example, in an 800×600 area with a
        // 1000×2000 page, f starts at 0.8; the height of 1600 overflows, so f becomes (800 - 16) /
        // 1000 = 0.784 with a 16-pixel bar.
        if (fit == 0) {
            f = w / iw;
            if (ih * f > h) f = std::max(1.0, w - vBar) / iw;
        } else if (fit == 1) {
            f = h / ih;
            if (iw * f > w) f = std::max(1.0, h - hBar) / ih;
        } else {
            f = std::min(w / iw, h / ih);
        }
        zoom_ = quire::viewing::ClampZoom(static_cast<float>(f));
    }
    UpdateScrollBars();
    RequestScreenCopy();
    viewport()->update();
}

void ImagePane::SetBackColor(const QColor& colour) {
    backColor_ = colour;
    viewport()->update();
}

QPoint ImagePane::ScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void ImagePane::ScrollTo(const QPoint& position) {
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void ImagePane::SetPointerTool(int tool, int button, int modifier) {
    // The tool is clamped to 0–5. Button and modifier are codes in the form produced by ButtonCode
    // and ModifierCode.
    tool_ = std::clamp(tool, 0, 5);
    toolButton_ = button;
    toolModifier_ = modifier;
    switch (tool_) {
        case ToolHand:
            viewport()->setCursor(Qt::OpenHandCursor);
            break;
        case ToolZoomIn:
        case ToolZoomOut:
        case ToolZoomRect:
        case ToolMagnifier:
            viewport()->setCursor(Qt::CrossCursor);
            break;
        default:
            viewport()->unsetCursor();
    }
}

void ImagePane::RubberBand(bool on, int x, int y, bool) {
    bandOn_ = on;
    // Turning the band on or off puts both corners at (x, y), so a new band is empty until it is
    // extended.
    bandStart_ = bandEnd_ = QPoint(x, y);
    viewport()->update();
}

void ImagePane::RubberBandExtend(int x, int y) {
    if (!bandOn_) return;
    bandEnd_ = QPoint(x, y);
    viewport()->update();
}

QRect ImagePane::RubberBandRect() const {
    if (!bandOn_) return {};
    const int left = std::min(bandStart_.x(), bandEnd_.x());
    const int top = std::min(bandStart_.y(), bandEnd_.y());
    return {left, top, std::abs(bandEnd_.x() - bandStart_.x()),
            std::abs(bandEnd_.y() - bandStart_.y())};
}

DibHandle ImagePane::CopyRubberbandDib() const {
    const QRect band = RubberBandRect();
    if (!shown_ || band.width() <= 0 || band.height() <= 0) return 0;
    const QPointF a = PaneToImage(band.topLeft());
    // The far corner is the band's exclusive edge: floor and ceil take every picture pixel the
    // band touches, and ceil - 1 makes the corner inclusive. For example, at zoom 2 with origin 0,
    // a 4×4 band at (3,3) maps to 1.5–3.5 and takes pixels 1 to 3.
    const QPointF b = PaneToImage(QPointF(band.left() + band.width(), band.top() + band.height()));
    const QRect area =
        QRect(
            QPoint(static_cast<int>(std::floor(a.x())), static_cast<int>(std::floor(a.y()))),
            QPoint(static_cast<int>(std::ceil(b.x())) - 1, static_cast<int>(std::ceil(b.y())) - 1))
            .intersected(QRect(QPoint(0, 0), ImageSize()));
    // A band lying entirely off the picture returns handle 0.
    if (area.isEmpty()) return 0;
    BOX* box = boxCreate(area.x(), area.y(), area.width(), area.height());
    PIX* clipped = pixClipRectangle(shown_.get(), box, nullptr);
    boxDestroy(&box);
    if (!clipped) return 0;
    quire::imaging::PixPtr owned(clipped);
    // The caller gets a new handle made from a bitmap copy of the clip; owned frees the clip
    // afterwards.
    return DibCreate(DibFromPix(owned.get()));
}

QSizeF ImagePane::ContentSize() const {
    if (!shown_) return {};
    return {pixGetWidth(shown_.get()) * static_cast<double>(zoom_),
            pixGetHeight(shown_.get()) * static_cast<double>(zoom_)};
}

QPointF ImagePane::Origin() const {
    const QSizeF content = ContentSize();
    const QSize area = viewport()->size();
    // Content narrower than the viewport is centred and the scroll value is ignored; wider content
    // starts at minus the scroll value. For example, 600 pixels of content in an 800-pixel
    // viewport start at x = 100.
    const double x = content.width() < area.width() ? (area.width() - content.width()) / 2.0
                                                    : -horizontalScrollBar()->value();
    const double y = content.height() < area.height() ? (area.height() - content.height()) / 2.0
                                                      : -verticalScrollBar()->value();
    return {x, y};
}

QPointF ImagePane::PaneToImage(const QPointF& panePoint) const {
    // This is the inverse of Origin() + point × zoom.
    return (panePoint - Origin()) / static_cast<double>(zoom_);
}

void ImagePane::UpdateScrollBars() {
    // Decide both bars from the whole area, as the viewport may still have
    // the size of the previous page or zoom: a bar is needed when the
    // picture does not fit the area the other bar leaves.
    const QSizeF content = ContentSize();
    const QSize area = maximumViewportSize();
    // The 0.01 keeps floating-point error from adding a pixel: 800.004 becomes 800, not 801.
    const int w = static_cast<int>(std::ceil(content.width() - 0.01));
    const int h = static_cast<int>(std::ceil(content.height() - 0.01));
    const int vBar = verticalScrollBar()->sizeHint().width();
    const int hBar = horizontalScrollBar()->sizeHint().height();
    bool needH = w > area.width();
    bool needV = h > area.height();
    // One bar can make the other necessary. For example, in an 800×600 area with 16-pixel bars and
    // 810×590 content, the horizontal bar is needed, which leaves 584 rows, so the vertical bar is
    // needed too.
    if (needH && !needV) needV = h > area.height() - hBar;
    if (needV && !needH) needH = w > area.width() - vBar;
    const int viewW = area.width() - (needV ? vBar : 0);
    const int viewH = area.height() - (needH ? hBar : 0);
    // The range is the content that does not fit in the visible part; content that fits gives a
    // range of 0.
    horizontalScrollBar()->setRange(0, std::max(0, w - viewW));
    horizontalScrollBar()->setPageStep(viewW);
    // One arrow step moves a twentieth of the view, and never less than one pixel.
    horizontalScrollBar()->setSingleStep(std::max(1, viewW / 20));
    verticalScrollBar()->setRange(0, std::max(0, h - viewH));
    verticalScrollBar()->setPageStep(viewH);
    verticalScrollBar()->setSingleStep(std::max(1, viewH / 20));
}

void ImagePane::ZoomAround(float factor, const QPointF& panePoint) {
    if (!shown_ || !(factor > 0.0f)) return;
    const QPointF onImage = PaneToImage(panePoint);
    // SetZoomFactor also ends fit mode.
    SetZoomFactor(factor);
    // Keep the picture point under the pointer where it was.
    const QPointF now = Origin() + onImage * static_cast<double>(zoom_);
    const QPointF shift = now - panePoint;
    // Moving by the drift puts the point back under the pointer. The scroll bars clamp the value
    // at the ends, and a centred picture ignores it.
    ScrollTo(ScrollPosition() + shift.toPoint());
    emit ZoomChanged(index_);
}

void ImagePane::DropScreenImages() {
    reduced_ = QImage();
    // A scale of 0 never matches a real scale (zoom × ratio > 0), so the next paint makes a new
    // copy.
    reducedScale_ = 0;
}

QImage ImagePane::Part(const QRectF& source) const {
    if (!shown_) return {};
    // toAlignedRect rounds outward to whole pixels before the rectangle is clipped to the picture.
    const QRect area = source.toAlignedRect().intersected(QRect(QPoint(0, 0), ImageSize()));
    if (area.isEmpty()) return {};
    BOX* box = boxCreate(area.x(), area.y(), area.width(), area.height());
    quire::imaging::PixPtr clipped(pixClipRectangle(shown_.get(), box, nullptr));
    boxDestroy(&box);
    return clipped ? ToQImage(clipped.get()) : QImage();
}

void ImagePane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), backColor_);
    if (!shown_) return;
    const QPointF origin = Origin();
    const QSizeF content = ContentSize();
    const QRectF target(origin, content);
    const double dpr = devicePixelRatioF();
    const double scale = static_cast<double>(zoom_) * dpr;
    // Below one device pixel per picture pixel, the page is drawn from a reduced copy.
    if (scale < 1.0) {
        // Reduced pages are scaled once per zoom into device pixels; a big
        // page is scaled on a worker, and the last copy, stretched, stands
        // in for it meanwhile.
        if (reduced_.isNull() || reducedScale_ != scale) {
            if (Costly()) {
                StartReduce(scale);
            } else {
                reduced_ = ToQImage(quire::imaging::ReduceForScreen(shown_.get(), scale).get());
                reduced_.setDevicePixelRatio(dpr);
                reducedScale_ = scale;
            }
        }
        // At the exact scale the copy is drawn unscaled at the origin; its device pixel ratio
        // gives it the logical size.
        if (reducedScale_ == scale) {
            painter.drawImage(origin, reduced_);
        } else if (!reduced_.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, reduced_);
        }
    } else {
        // Enlarged pages: only the part in view is made into a screen image
        // and drawn, so the cost follows the window, not the page.
        const QRectF visible = target.intersected(QRectF(event->rect()));
        if (!visible.isEmpty()) {
            // Maps the visible area back to picture pixels, rounds it out, clips it, and maps it
            // forward again so the drawn part lines up with the page. For example, at zoom 4 with
            // origin (0,0), the visible area (10,10)–(50,50) becomes picture 2.5–12.5, then pixels
            // 2–12, drawn at (8,8) with size 44.
            const QRectF wanted((visible.topLeft() - origin) / static_cast<double>(zoom_),
                                visible.size() / static_cast<double>(zoom_));
            const QRect part = wanted.toAlignedRect().intersected(QRect(QPoint(0, 0), ImageSize()));
            const QRectF onScreen(origin + QPointF(part.topLeft()) * static_cast<double>(zoom_),
                                  QSizeF(part.size()) * static_cast<double>(zoom_));
            // Bitonal pages are enlarged without smoothing, so their pixels stay sharp.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, pixGetDepth(shown_.get()) != 1);
            painter.drawImage(onScreen, Part(part));
        }
    }
    if (drag_ == Drag::Rect) {
        painter.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(dragStart_, dragNow_).normalized());
    }
    if (drag_ == Drag::Magnifier) {
        const QRect lens(dragNow_.x() - kMagnifierSide / 2, dragNow_.y() - kMagnifierSide / 2,
                         kMagnifierSide, kMagnifierSide);
        // The lens shows the picture at twice the current zoom. At zoom 1, 100×100 picture pixels
        // around the pointer fill the 200-pixel lens.
        const double lensZoom = static_cast<double>(zoom_) * 2.0;
        const QPointF centre = PaneToImage(dragNow_);
        const QRectF source(centre.x() - kMagnifierSide / (2.0 * lensZoom),
                            centre.y() - kMagnifierSide / (2.0 * lensZoom),
                            kMagnifierSide / lensZoom, kMagnifierSide / lensZoom);
        painter.fillRect(lens, backColor_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRect part = source.toAlignedRect().intersected(QRect(QPoint(0, 0), ImageSize()));
        if (!part.isEmpty()) {
            // The aligned part may start before the source rectangle, so it is shifted by that
            // offset at lens zoom.
            const QRectF inLens(
                lens.topLeft() + (QPointF(part.topLeft()) - source.topLeft()) * lensZoom,
                QSizeF(part.size()) * lensZoom);
            // Clipping keeps the outward-rounded part from spilling past the lens frame.
            painter.setClipRect(lens);
            painter.drawImage(inLens, Part(part));
            painter.setClipping(false);
        }
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(lens);
    }
    if (bandOn_) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(RubberBandRect());
    }
}

void ImagePane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // In fit mode the page is fitted again to the new size; otherwise only the bars change.
    if (fit_) {
        ZoomToFit(*fit_);
    } else {
        UpdateScrollBars();
    }
}

// Origin reads the scroll values, so a repaint is all scrolling needs.
void ImagePane::scrollContentsBy(int, int) { viewport()->update(); }

QPointF ImagePane::ToTwips(const QPointF& pixels) const {
    return {quire::viewing::PixelsToTwips(pixels.x(), logicalDpiX()),
            quire::viewing::PixelsToTwips(pixels.y(), logicalDpiY())};
}

bool ImagePane::ToolButton(const QMouseEvent* event) const {
    return ButtonCode(event->button()) == toolButton_ &&
           ModifierCode(event->modifiers()) == toolModifier_;
}

void ImagePane::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Tools act only for the configured button and modifiers, and only when a picture is shown.
    // MouseDown is emitted either way.
    if (ToolButton(event) && shown_) {
        dragStart_ = dragNow_ = at;
        switch (tool_) {
            case ToolZoomIn:
                ZoomAround(zoom_ * kZoomStep, at);
                break;
            case ToolZoomOut:
                ZoomAround(zoom_ / kZoomStep, at);
                break;
            case ToolZoomRect:
                drag_ = Drag::Rect;
                break;
            case ToolHand:
                drag_ = Drag::Hand;
                scrollAtStart_ = ScrollPosition();
                viewport()->setCursor(Qt::ClosedHandCursor);
                break;
            case ToolMagnifier:
                drag_ = Drag::Magnifier;
                viewport()->update();
                break;
            default:
                break;
        }
    }
    emit MouseDown(index_, event->button(), event->modifiers(), ToTwips(event->position()));
}

void ImagePane::mouseMoveEvent(QMouseEvent* event) {
    dragNow_ = event->position().toPoint();
    if (drag_ == Drag::Hand) {
        // Dragging right moves the content right, so the scroll value decreases by the drag
        // distance.
        ScrollTo(scrollAtStart_ - (dragNow_ - dragStart_));
    } else if (drag_ != Drag::None) {
        viewport()->update();
    }
    emit MouseMove(index_, event->buttons(), event->modifiers(), ToTwips(event->position()));
}

void ImagePane::mouseReleaseEvent(QMouseEvent* event) {
    // A release of any other button leaves the current drag going.
    const Drag ended = ToolButton(event) ? drag_ : Drag::None;
    if (ended != Drag::None) {
        drag_ = Drag::None;
        dragNow_ = event->position().toPoint();
        if (ended == Drag::Hand) viewport()->setCursor(Qt::OpenHandCursor);
        if (ended == Drag::Rect) {
            const QRect rect = QRect(dragStart_, dragNow_).normalized();
            // A rectangle narrower or shorter than kLeastRectangle pixels is treated as a click
            // and does not zoom.
            if (rect.width() >= kLeastRectangle && rect.height() >= kLeastRectangle) {
                const QPointF topLeft = PaneToImage(rect.topLeft());
                const QSize area = viewport()->size();
                // The zoom grows until the rectangle fills the viewport on its tighter side. For
                // example, a 200×100 rectangle in an 800×600 viewport gives f = min(4, 6) = 4.
                const double f = std::min(area.width() / static_cast<double>(rect.width()),
                                          area.height() / static_cast<double>(rect.height()));
                SetZoomFactor(zoom_ * static_cast<float>(f));
                // Scrolls so the rectangle's top-left picture point lands at the viewport's corner
                // at the new zoom.
                ScrollTo((topLeft * static_cast<double>(zoom_)).toPoint());
                emit ZoomChanged(index_);
            }
        }
        viewport()->update();
    }
    emit MouseUp(index_, event->button(), event->modifiers(), ToTwips(event->position()));
    // Click follows every left-button release, including the end of a tool drag.
    if (event->button() == Qt::LeftButton) emit Click(index_);
}

void ImagePane::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120 units, and smaller deltas round to 0 and do nothing. For example,
        // two notches up multiply the zoom by (4/3)², about 1.78.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0 && shown_) {
            ZoomAround(zoom_ * static_cast<float>(std::pow(kZoomStep, steps)), event->position());
        }
        event->accept();
        return;
    }
    // Without Ctrl, the wheel scrolls as usual.
    QAbstractScrollArea::wheelEvent(event);
}

void ImagePane::keyPressEvent(QKeyEvent* event) {
    // Page keys and zoom keys belong to the viewer around the pane.
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Plus:
        case Qt::Key_Minus:
        case Qt::Key_Equal:
            // Ignored keys go on to the parent widget.
            event->ignore();
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}
