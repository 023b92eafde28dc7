#pragma once
// Where the scan view and the document list go inside the main window's
// area between toolbar and status bar, in pixels.

namespace desk {

struct AreaRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct MainAreaLayout {
    AreaRect scanView;
    AreaRect list;
};

// The list keeps its width at the right edge and the full height; the scan
// view takes the rest at the left, `gap` short of the list. A window too
// small for them (minimised) gives empty sizes, never negative ones.
MainAreaLayout LayOutMainArea(int innerWidth, int innerHeight, int listWidth, int gap);

}  // namespace desk
