#pragma once
// The corrections a scanned page gets, as plain values in pixels and
// degrees. The scanning layer fills them from a scan profile; the imaging
// code knows nothing of profiles.

#include <functional>
#include <string>

#include "barcode/DibHandle.h"

struct ScanPageCorrections {
    // Degrees, positive anticlockwise; 0 leaves the page unturned.
    double rotateDegrees = 0;
    bool deskew = false;
    // Turns the straightened page upright: gives the clockwise quarter turns
    // (0 to 3) the page behind the handle needs. Empty leaves pages as fed.
    // The scanning layer fills it, as reading which way text runs is no
    // pixel operation.
    std::function<int(DibHandle)> uprightQuarterTurns;
    // A fixed margin cut from each side, in pixels of the turned and
    // straightened page.
    bool crop = false;
    int cropLeft = 0;
    int cropTop = 0;
    int cropRight = 0;
    int cropBottom = 0;
    // Black-border removal: an edge line counts as border while at least
    // `blackScale` of its pixels are dark. With `cropBlankFirst` the white
    // margin outside the border (the scanner lid) goes first.
    bool clearBlack = false;
    float blackScale = 0.9f;
    bool cropBlankFirst = false;
};
