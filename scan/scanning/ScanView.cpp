#include "scan/scanning/ScanView.h"

#include <leptonica/allheaders.h>

#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "scan/store/DocumentRoot.h"
#include "scan/store/Guard.h"

namespace {

constexpr int kMaxShownSide = 2000;

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

int CountPages(const std::string& path) {
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(path.c_str(), &format) != 0) return 0;
    const bool tiff = (format >= IFF_TIFF && format <= IFF_TIFF_ZIP) || format == IFF_TIFF_JPEG;
    if (!tiff) return 1;
    std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "rb"));
    l_int32 pages = 0;
    if (!f || tiffGetCount(f.get(), &pages) != 0) return 0;
    return pages;
}

QImage ReadFirstPage(const std::string& path) {
    PixPtr pix(pixRead(path.c_str()));
    if (!pix) throw std::runtime_error("cannot read the image " + path);
    PixPtr rgb(pixConvertTo32(pix.get()));
    if (!rgb) throw std::runtime_error("cannot convert the image " + path);
    // A screen never needs a full scan resolution page.
    const int longest = std::max(pixGetWidth(rgb.get()), pixGetHeight(rgb.get()));
    if (longest > kMaxShownSide) {
        const float f = static_cast<float>(kMaxShownSide) / static_cast<float>(longest);
        rgb.reset(pixScale(rgb.get(), f, f));
        if (!rgb) throw std::runtime_error("cannot scale the image " + path);
    }
    const int w = pixGetWidth(rgb.get());
    const int h = pixGetHeight(rgb.get());
    const int wpl = pixGetWpl(rgb.get());
    const l_uint32* data = pixGetData(rgb.get());
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            l_int32 r, g, b;
            extractRGBValues(line[x], &r, &g, &b);
            out[x] = qRgb(r, g, b);
        }
    }
    return image;
}

const std::string kControl = "ScanView";

}  // namespace

ScanView::ScanView(QWidget* parent) : QWidget(parent) {
    setObjectName("ScanView1");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(p);
}

ScanView::~ScanView() = default;

std::string ScanView::RootPath() const { return quire::GetDocumentRoot(); }

void ScanView::RootPath(const std::string& sRootPath) { quire::SetDocumentRoot(sRootPath); }

void ScanView::ClearAll() {
    page_ = QImage();
    pageCount_ = 0;
    update();
}

void ScanView::LoadImage(const std::string& sFileName) {
    quire::ControlGuarded(kControl, "LoadImage", false, [&] {
        imageFullPath_ = sFileName;
        page_ = QImage();
        pageCount_ = 0;
        update();
        page_ = ReadFirstPage(sFileName);
        pageCount_ = CountPages(sFileName);
        return true;
    });
}

void ScanView::Terminate() { ClearAll(); }

void ScanView::paintEvent(QPaintEvent*) {
    if (page_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = page_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.drawImage(target, page_);
}
