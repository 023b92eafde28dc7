/*
 * Works out the viewer's layout in twips from the control's size, and converts between twips and
 * pixels through the ratio 1440/dpi. LayoutView stacks everything under the toolbar row: the strip
 * at the left edge, then a gap, then the frame to the right edge. The panes sit inside the frame.
 */
#include "scan/viewing/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace quire::viewing {

ViewLayout LayoutView(int controlWidth, int controlHeight, int toolbarBottom, bool showThumb,
                      int viewMode) {
    ViewLayout l;
    l.strip.top = toolbarBottom;
    l.strip.left = 0;
    l.strip.width = showThumb ? kStripWidthTwips : 0;
    l.strip.height = std::max(0, controlHeight - l.strip.top);

    l.frame.top = toolbarBottom;
    l.frame.left = l.strip.width + kFrameGapTwips;
    l.frame.width = std::max(0, controlWidth - l.frame.left);
    l.frame.height = std::max(0, controlHeight - l.frame.top);

    const int paneHeight = std::max(0, l.frame.height - kFrameGapTwips);
    if (viewMode == 2) {
        // An odd frame width loses a twip: a 1001-twip frame gives two 500-twip panes, the second
        // starting at 500.
        l.pane0 = {0, 0, l.frame.width / 2, paneHeight};
        l.pane1 = {l.pane0.width, 0, l.pane0.width, paneHeight};
        l.pane1Visible = true;
    } else {
        l.pane0 = {0, 0, l.frame.width, paneHeight};
        l.pane1Visible = false;
    }
    return l;
}

double TwipsPerPixel(double dotsPerInch) { return 1440.0 / dotsPerInch; }

int TwipsToPixels(double twips, double dotsPerInch) {
    // Rounds to the nearest pixel: 30 twips at 96 dpi is 30 / 15 = 2 pixels.
    return static_cast<int>(std::lround(twips / TwipsPerPixel(dotsPerInch)));
}

double PixelsToTwips(double pixels, double dotsPerInch) {
    return pixels * TwipsPerPixel(dotsPerInch);
}

}  // namespace quire::viewing
