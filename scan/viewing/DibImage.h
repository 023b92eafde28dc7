#pragma once
// A bitmap record as a QImage of the same pixels: bitonal pages as a
// two-colour image (ink black), grey as 8-bit grey, colour as RGB. The image
// holds its own copy.

#include <QImage>
#include <cstring>

#include "barcode/DibHandle.h"

inline QImage DibToQImage(const DibRecord& dib) {
    QImage::Format format = QImage::Format_RGB888;
    if (dib.bitsPerPixel == 1) format = QImage::Format_Mono;
    if (dib.bitsPerPixel == 8) format = QImage::Format_Grayscale8;
    if (dib.bitsPerPixel == 32) format = QImage::Format_RGBX8888;
    QImage image(dib.width, dib.height, format);
    if (image.isNull()) return image;
    if (format == QImage::Format_Mono) image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int bytes = std::min<int>(dib.bytesPerLine, static_cast<int>(image.bytesPerLine()));
    for (int y = 0; y < dib.height; ++y) {
        std::memcpy(image.scanLine(y),
                    dib.pixels.data() + static_cast<size_t>(y) * dib.bytesPerLine,
                    static_cast<size_t>(bytes));
    }
    if (dib.xResolution > 0) image.setDotsPerMeterX(qRound(dib.xResolution / 0.0254));
    if (dib.yResolution > 0) image.setDotsPerMeterY(qRound(dib.yResolution / 0.0254));
    return image;
}
