#pragma once
// What the scan view decides, without a window: its toolbar keys and their
// enabled state, the scan panel's button states, the lines describing a
// scan profile, the layout in twips and the answer of the image file
// dialog.

#include <string>
#include <vector>

#include "scan/scanning/ScannerSetting.h"

namespace quire::scanview {

// One button of the document toolbar tlDoc, in toolbar order.
struct DocToolbarKey {
    const char* key;
    const char* tooltip;
    bool alwaysEnabled;  // enabled whether or not a document is shown
};
const std::vector<DocToolbarKey>& DocToolbarKeys();

// Whether the toolbar button `key` is enabled: the scanner keys always,
// the others exactly when the viewer holds at least one page. No button
// while a scan runs.
bool DocToolbarKeyEnabled(const std::string& key, int pageCount, bool scanning);

struct ScanButtonStates {
    bool newDocument = false;
    bool append = false;
    bool insert = false;
};

// The panel's three scan buttons: none while a scan runs or without a
// usable scanner; otherwise a new document as the host allows, append and
// insert when there is a page to put the scanned pages beside.
ScanButtonStates PanelScanButtons(bool scannerAvailable, bool canScanNewDocument, int pageCount,
                                  bool scanning);

// The eight lines describing a profile in lstScanProfileDesc.
std::vector<std::string> ProfileDescription(const ScannerSetting& setting);

struct TwipsBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ScanViewLayout {
    TwipsBox toolbar;  // empty when the toolbar is hidden
    TwipsBox panel;    // the panel frame; empty when the panel is hidden
    TwipsBox viewer;
};

// Width of the scan panel and the gap between it and the viewer.
inline constexpr int kPanelWidthTwips = 3300;
inline constexpr int kPanelGapTwips = 80;
// Gap below the toolbar and the viewer's top without one.
inline constexpr int kToolbarGapTwips = 10;
inline constexpr int kTopWithoutToolbarTwips = 5;

// The layout of a control `width` x `height` twips. No size comes out
// negative.
ScanViewLayout LayoutScanView(int width, int height, bool showToolbar, int toolbarHeight,
                              bool showPanel);

// The image file dialog: its title, its filters in Qt's form, and the
// answer as a path (trimmed, NULs removed; empty means cancelled).
inline constexpr const char* kImportDialogTitle = "导入图像文件";
std::string ImportDialogFilter();
std::string CleanDialogAnswer(const std::string& answer);

// Text of the panel's page counter.
std::string ScanCounterText(int pages, bool running);

}  // namespace quire::scanview
