/*
 * Hosts one ImagePane that fills the widget and gives it either a file's first page or a bitmap
 * record converted to a leptonica picture. Both show methods catch every exception and log it
 * under the widget's object name, so callers never see a failure. The pane reads from the widget's
 * one-page cache and is deleted in the destructor, before that cache is destroyed.
 */
#include "scan/viewing/ImageEyeball.h"

#include <cstring>
#include <stdexcept>

#include "barcode/BarcodeGuard.h"
#include "scan/imaging/PixPtr.h"
#include "scan/store/WriteLog.h"
#include "scan/viewing/ImagePane.h"
#include "scan/viewing/PageList.h"

namespace {

// The bitmap record's picture as a leptonica picture of the same depth
// (32-bit records lose their unused byte).
quire::viewing::PagePix PixOfDib(const DibRecord& record) {
    const int bpp = record.bitsPerPixel;
    // Rejects records whose lines are shorter than the width needs, or whose pixel buffer holds
    // fewer than height lines. For example, a width of 10 at 1 bit needs at least 2 bytes per
    // line.
    if (record.width <= 0 || record.height <= 0 ||
        (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) ||
        record.bytesPerLine < (record.width * bpp + 7) / 8 ||
        record.pixels.size() < static_cast<std::size_t>(record.bytesPerLine) * record.height) {
        throw std::invalid_argument("malformed bitmap");
    }
    quire::imaging::PixPtr pix = quire::imaging::TakePix(
        pixCreate(record.width, record.height, bpp >= 24 ? 32 : bpp), "out of memory");
    for (int y = 0; y < record.height; ++y) {
        const std::uint8_t* src =
            record.pixels.data() + static_cast<std::size_t>(y) * record.bytesPerLine;
        l_uint32* line =
            pixGetData(pix.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(pix.get());
        if (bpp == 1) {
            std::memcpy(line, src, static_cast<std::size_t>(record.width + 7) / 8);
            continue;
        }
        for (int x = 0; x < record.width; ++x) {
            if (bpp == 8) {
                SET_DATA_BYTE(line, x, src[x]);
            } else {
                const std::uint8_t* p = src + static_cast<std::ptrdiff_t>(x) * (bpp / 8);
                // The first three bytes of each pixel go into the top three bytes of the word, and
                // the low byte stays zero. The fourth byte of a 32-bit record is dropped.
                line[x] = (l_uint32{p[0]} << 24) | (l_uint32{p[1]} << 16) | (l_uint32{p[2]} << 8);
            }
        }
    }
    // Bitmap rows are bytes in reading order; leptonica keeps 32-bit words.
    if (bpp == 1) pixEndianByteSwap(pix.get());
    // Marks the 32-bit picture as three samples per pixel, with no alpha.
    if (bpp >= 24) pixSetSpp(pix.get(), 3);
    pixSetResolution(pix.get(), record.xResolution, record.yResolution);
    return quire::viewing::PagePix(pix.release(), [](PIX* p) { pixDestroy(&p); });
}

}  // namespace

ImageEyeball::ImageEyeball(QWidget* parent) : QWidget(parent) {
    setObjectName("ImageEyeball");
    setAccessibleName(QStringLiteral("区域放大影像"));
    Img = new ImagePane(0, cache_, this);
    Img->setObjectName("Img");
    Img->setGeometry(0, 0, width(), height());
}

ImageEyeball::~ImageEyeball() {
    // The pane uses the page cache, which goes before the children would.
    delete Img;
}

void ImageEyeball::resizeEvent(QResizeEvent*) { Img->setGeometry(0, 0, width(), height()); }

void ImageEyeball::ShowEyeBallFromImage(const std::string& sFileName) {
    try {
        // The page number is set first because SetFileName loads the page at whatever page number
        // is current.
        Img->SetPageNumber(1);
        Img->SetFileName(sFileName);
        Img->ZoomToFit(ZOOMFIT_BEST);
    } catch (...) {
        LogFailure();
    }
}

void ImageEyeball::ShowEyeBallFromDIB(DibHandle lhDIB) {
    try {
        const DibRecord* record = DibGet(lhDIB);
        if (!record) throw std::invalid_argument("empty bitmap handle");
        Img->ShowPicture(PixOfDib(*record));
    } catch (...) {
        LogFailure();
    }
}

void ImageEyeball::LogFailure() {
    WriteLog(objectName().toStdString() + "-" + quire::kScanTitle + "-" +
                 quire::DescribeCurrentException(),
             quire::kScanTitle);
}
