#pragma once
// The viewer's layout in twips (1/1440 inch), and the conversions between
// twips and screen pixels at the screen's resolution.

namespace quire::viewing {

struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ViewLayout {
    TwipsRect strip;  // the thumbnail strip, in the control
    TwipsRect frame;  // the frame holding the panes, in the control
    TwipsRect pane0;  // the panes, in the frame
    TwipsRect pane1;
    bool pane1Visible = false;
};

// Width of the thumbnail strip while it is shown, and the gap after it.
inline constexpr int kStripWidthTwips = 2000;
inline constexpr int kFrameGapTwips = 20;

// The layout of a control of the given size whose toolbar row ends at
// `toolbarBottom`. The two-pane layout (view mode 2) splits the frame in
// halves side by side; any other mode gives pane 0 the whole frame. No
// size comes out negative.
ViewLayout LayoutView(int controlWidth, int controlHeight, int toolbarBottom, bool showThumb,
                      int viewMode);

// Twips per screen pixel at `dotsPerInch` (15 at 96 dpi).
double TwipsPerPixel(double dotsPerInch);
int TwipsToPixels(double twips, double dotsPerInch);
double PixelsToTwips(double pixels, double dotsPerInch);

}  // namespace quire::viewing
