#pragma once
// Made pages for the barcode tests and benchmark: an A4 page at a given
// resolution with lines of text-like marks, a real barcode symbol (made by
// ZXing's writer) placed on it, turned and skewed like a scan, as a bitonal,
// grey or colour bitmap record.

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "barcode/DibHandle.h"
#include "barcode/ImageFile.h"

namespace barcodepages {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

enum class Depth { Bitonal, Grey, Colour };

inline int MmToPx(double mm, int dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

inline bool IsMatrix(ZXing::BarcodeFormat f) {
    return f == ZXing::BarcodeFormat::QRCode || f == ZXing::BarcodeFormat::DataMatrix ||
           f == ZXing::BarcodeFormat::PDF417 || f == ZXing::BarcodeFormat::Aztec;
}

// A grey symbol with its quiet zone: linear codes with modules of
// `moduleMm` and bars `heightMm` tall; 2-D codes with square modules of
// `moduleMm`. `ink` and `paper` are the grey levels of bars and spaces.
inline PixPtr MakeSymbol(ZXing::BarcodeFormat format, const std::string& text, int dpi,
                         double moduleMm = 0.33, double heightMm = 12, int ink = 0,
                         int paper = 255) {
    const auto matrix = ZXing::MultiFormatWriter(format)
                            .setEncoding(ZXing::CharacterSet::UTF8)
                            .setMargin(0)
                            .encode(text, 0, 0);
    const bool linear = !IsMatrix(format);
    const int module = std::max(1, MmToPx(moduleMm, dpi));
    const int quiet = module * 10;
    const int w = matrix.width() * module;
    const int h = linear ? MmToPx(heightMm, dpi) : matrix.height() * module;
    PixPtr pix(pixCreate(w + 2 * quiet, h + 2 * quiet, 8));
    pixSetAllArbitrary(pix.get(), paper);
    for (int my = 0; my < (linear ? 1 : matrix.height()); ++my) {
        for (int mx = 0; mx < matrix.width(); ++mx) {
            if (!matrix.get(mx, my)) continue;
            BOX* box = boxCreate(quiet + mx * module, quiet + (linear ? 0 : my * module), module,
                                 linear ? h : module);
            pixSetInRectArbitrary(pix.get(), box, ink);
            boxDestroy(&box);
        }
    }
    return pix;
}

// A white A4 page at `dpi` with grey text-like marks in its body.
inline PixPtr MakeA4Page(int dpi, int paper = 255) {
    const int w = MmToPx(210, dpi), h = MmToPx(297, dpi);
    PixPtr page(pixCreate(w, h, 8));
    pixSetAllArbitrary(page.get(), paper);
    const int line = MmToPx(6, dpi), glyph = MmToPx(2.2, dpi), gap = MmToPx(0.8, dpi);
    for (int y = MmToPx(60, dpi); y < h - MmToPx(30, dpi); y += line) {
        int x = MmToPx(25, dpi);
        for (int n = 0; x < w - MmToPx(25, dpi); ++n, x += glyph + gap) {
            if ((n * 7 + y) % 9 == 0) continue;  // word spaces
            BOX* box = boxCreate(x, y, glyph, glyph + (n % 3) * gap);
            pixSetInRectArbitrary(page.get(), box, 40);
            boxDestroy(&box);
        }
    }
    return page;
}

// Turns a symbol clockwise, the way a sheet lies skewed on the glass or a
// label is stuck on at an angle, on a canvas large enough to keep it whole.
inline PixPtr Skewed(const PIX* symbol, double degrees, int paper = 255) {
    if (degrees == 0) return PixPtr(pixCopy(nullptr, const_cast<PIX*>(symbol)));
    PixPtr turned(pixRotate(const_cast<PIX*>(symbol), static_cast<float>(degrees * M_PI / 180),
                            L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, pixGetWidth(symbol),
                            pixGetHeight(symbol)));
    if (paper != 255) {
        // Corners brought in white become paper-coloured.
        PixPtr mask(pixThresholdToBinary(turned.get(), 255));
        pixInvert(mask.get(), mask.get());
        pixSetMasked(turned.get(), mask.get(), paper);
    }
    return turned;
}

inline void Place(PIX* page, const PIX* symbol, int x, int y) {
    pixRasterop(page, x, y, pixGetWidth(symbol), pixGetHeight(symbol), PIX_SRC,
                const_cast<PIX*>(symbol), 0, 0);
}

// Places the symbol near the top-right corner, 10 mm from the edges.
inline void PlaceTopRight(PIX* page, const PIX* symbol, int dpi) {
    Place(page, symbol, pixGetWidth(page) - pixGetWidth(symbol) - MmToPx(10, dpi), MmToPx(10, dpi));
}

// The page as a bitmap record of the wanted depth, turned clockwise by
// `quarterTurns` quarters. Colour pages get cream paper and dark blue ink.
inline DibRecord ToRecord(const PIX* grey, Depth depth, int quarterTurns = 0) {
    PixPtr turned(pixRotateOrth(const_cast<PIX*>(grey), quarterTurns & 3));
    if (depth == Depth::Bitonal) {
        PixPtr bits(pixThresholdToBinary(turned.get(), 128));
        return DibFromPix(bits.get());
    }
    if (depth == Depth::Grey) return DibFromPix(turned.get());
    DibRecord r = DibFromPix(turned.get());
    DibRecord colour{r.width, r.height, 24, r.width * 3, r.xResolution, r.yResolution, {}};
    colour.pixels.resize(size_t(colour.bytesPerLine) * colour.height);
    const int paper[3] = {250, 244, 222}, ink[3] = {20, 30, 95};
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const int g = r.pixels[size_t(y) * r.bytesPerLine + x];
            for (int c = 0; c < 3; ++c) {
                colour.pixels[size_t(y) * colour.bytesPerLine + 3 * x + c] =
                    static_cast<std::uint8_t>(ink[c] + (paper[c] - ink[c]) * g / 255);
            }
        }
    }
    return colour;
}

}  // namespace barcodepages
