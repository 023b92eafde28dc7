#pragma once
// Made separator sheets for the patch-code tests and benchmark: an A4 page
// with a patch near its top edge, bars drawn as exact rectangles turned by
// the sheet's skew about the page's centre, then turned by quarter turns as
// a sheet fed another way round lies.

#include <leptonica/allheaders.h>

#include <cmath>
#include <string>

#include "BarcodePages.h"
#include "barcode/PatchCode.h"

namespace patchsheets {

using barcodepages::MmToPx;
using barcodepages::PixPtr;

// Wide (1) and narrow (0) bars from the edge inward.
inline unsigned PatternOf(PatchType type) {
    switch (type) {
        case PatchType::Patch1:
            return 0b1100;
        case PatchType::Patch2:
            return 0b1001;
        case PatchType::Patch3:
            return 0b1010;
        case PatchType::Patch4:
            return 0b0110;
        case PatchType::Patch6:
            return 0b0011;
        case PatchType::PatchT:
            return 0b0101;
    }
    return 0;
}

// Fills the rectangle [x0,x1) x [y0,y1) (page pixels, unturned) turned by
// `degrees` clockwise about the page's centre.
inline void FillTurned(PIX* page, double x0, double y0, double x1, double y1, double degrees,
                       int ink) {
    const double cx = pixGetWidth(page) / 2.0, cy = pixGetHeight(page) / 2.0;
    const double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (double x : {x0, x1}) {
        for (double y : {y0, y1}) {
            const double tx = cx + (x - cx) * c - (y - cy) * s;
            const double ty = cy + (x - cx) * s + (y - cy) * c;
            minX = std::min(minX, tx), maxX = std::max(maxX, tx);
            minY = std::min(minY, ty), maxY = std::max(maxY, ty);
        }
    }
    const int w = pixGetWidth(page), h = pixGetHeight(page);
    for (int y = std::max(0, int(minY)); y <= std::min(h - 1, int(maxY)); ++y) {
        for (int x = std::max(0, int(minX)); x <= std::min(w - 1, int(maxX)); ++x) {
            // Back into the unturned sheet.
            const double ux = cx + (x + 0.5 - cx) * c + (y + 0.5 - cy) * s;
            const double uy = cy - (x + 0.5 - cx) * s + (y + 0.5 - cy) * c;
            if (ux >= x0 && ux < x1 && uy >= y0 && uy < y1) pixSetPixel(page, x, y, ink);
        }
    }
}

// Draws four bars along the top edge: `bits` wide (1) or narrow (0) from
// the edge inward, starting `fromEdgeMm` below the edge and `alongMm` from
// the left, `lengthMm` long; narrow bars and spaces `unitMm` deep.
inline void DrawBars(PIX* page, unsigned bits, int dpi, double fromEdgeMm, double alongMm,
                     double lengthMm, double degrees = 0, double unitMm = 2.032,
                     double wideUnits = 2.5, double spaceUnits = 1.0, int bars = 4, int ink = 0) {
    const double unit = unitMm * dpi / 25.4;
    double y = fromEdgeMm * dpi / 25.4;
    const double x0 = alongMm * dpi / 25.4, x1 = x0 + lengthMm * dpi / 25.4;
    for (int i = 0; i < bars; ++i) {
        const bool wide = (bits >> (bars - 1 - i)) & 1;
        const double depth = unit * (wide ? wideUnits : 1.0);
        FillTurned(page, x0, y, x1, y + depth, degrees, ink);
        y += depth + unit * spaceUnits;
    }
}

// A grey A4 separator sheet: a Patch of `type` near the top edge and a line
// of text-like marks further down, as printed separator sheets carry.
inline PixPtr MakeSheet(PatchType type, int dpi, double degrees = 0, double alongMm = 60,
                        double lengthMm = 64, double fromEdgeMm = 8) {
    PixPtr page(pixCreate(MmToPx(210, dpi), MmToPx(297, dpi), 8));
    pixSetAllArbitrary(page.get(), 255);
    pixSetResolution(page.get(), dpi, dpi);
    DrawBars(page.get(), PatternOf(type), dpi, fromEdgeMm, alongMm, lengthMm, degrees);
    for (int i = 0; i < 12; ++i) {
        FillTurned(page.get(), MmToPx(70 + i * 6, dpi), MmToPx(60, dpi), MmToPx(74 + i * 6, dpi),
                   MmToPx(66, dpi), degrees, 30);
    }
    return page;
}

}  // namespace patchsheets
