/*
 * Window-free rules for the scan view: which document toolbar keys and panel scan buttons are
 * enabled, the lines that describe a profile and the page counter, the twip layout of toolbar,
 * panel and viewer, and the cleanup of the file dialog's answer. The only state is the static key
 * table, so the view passes its current state in and applies each result to its widgets.
 */
#include "scan/scanning/ScanViewRules.h"

#include <algorithm>

namespace quire::scanview {

namespace {

int NonNegative(int value) { return std::max(0, value); }

const char* YesNo(bool on) { return on ? "是" : "否"; }

}  // namespace

// A function-local static built once on first call; the returned reference stays valid for the
// program's life.
const std::vector<DocToolbarKey>& DocToolbarKeys() {
    static const std::vector<DocToolbarKey> keys = {
        {"SelectScanner", "选择扫描仪", true},
        {"ScannerConfig", "扫描预设置", true},
        {"AppendPageFromScan", "从扫描仪中追加页", false},
        {"InsertPageFromScan", "从扫描仪中插入页", false},
        {"AppendPageFromFile", "从本地中追加页", false},
        {"InsertPageFromFile", "从本地中插入页", false},
        {"DeletePage", "删除页", false},
        {"Print", "打印文档", false},
    };
    return keys;
}

// While scanning, every key is off, and an unknown key is off too. For example, "DeletePage" with
// 0 pages gives false, while "SelectScanner" gives true.
bool DocToolbarKeyEnabled(const std::string& key, int pageCount, bool scanning) {
    if (scanning) return false;
    for (const auto& entry : DocToolbarKeys())
        if (key == entry.key) return entry.alwaysEnabled || pageCount > 0;
    return false;
}

ScanButtonStates PanelScanButtons(bool scannerAvailable, bool canScanNewDocument, int pageCount,
                                  bool scanning) {
    // Empty braces leave all three flags false.
    if (scanning || !scannerAvailable) return {};
    return {canScanNewDocument, pageCount > 0, pageCount > 0};
}

// A split direction of 0 shows the first direction text, and any other value shows the second.
std::vector<std::string> ProfileDescription(const ScannerSetting& s) {
    const auto n = [](int value) { return std::to_string(value); };
    return {
        "自动旋转  : " + s.ImageProcess_AutoRotate,
        std::string("自动纠正  : ") + YesNo(s.ImageProcess_AutoDeskew),
        std::string("自动去黑边: ") + YesNo(s.ImageProcess_AutoClearBlack),
        std::string("自动切除边距(厘米):") + YesNo(s.ImageProcess_AutoCrop_Used),
        "     上:" + n(s.ImageProcess_AutoCrop_Up) + " 下:" + n(s.ImageProcess_AutoCrop_Bottom),
        "     左:" + n(s.ImageProcess_AutoCrop_Left) + " 右:" + n(s.ImageProcess_AutoCrop_Right),
        std::string("页分割选项: ") + YesNo(s.ImageProcess_AutoSplitPage_Used),
        "  分割成" + n(s.ImageProcess_AutoSplitPage_Num) +
            "页 方向:" + (s.ImageProcess_AutoSplitPage_Direction == 0 ? "水平分割" : "垂直分割"),
    };
}

// Example with 5000 x 4000, toolbar 400, both shown: toolbar {0,0,5000,400}, viewer top 410 and
// height 3590, panel {0,410,3300,3590}, viewer left 3380 and width 1620. The viewer's left uses
// the full panel width even when the panel is capped, so a narrow control gives the viewer width
// 0.
ScanViewLayout LayoutScanView(int width, int height, bool showToolbar, int toolbarHeight,
                              bool showPanel) {
    ScanViewLayout l;
    width = NonNegative(width);
    height = NonNegative(height);
    if (showToolbar) {
        l.toolbar = {0, 0, width, NonNegative(toolbarHeight)};
        l.viewer.top = l.toolbar.height + kToolbarGapTwips;
        l.viewer.height = NonNegative(height - l.viewer.top);
    } else {
        l.viewer.top = kTopWithoutToolbarTwips;
        l.viewer.height = height;
    }
    if (showPanel) {
        l.panel = {0, l.viewer.top, std::min(kPanelWidthTwips, width), l.viewer.height};
        l.viewer.left = l.panel.left + kPanelWidthTwips + kPanelGapTwips;
    }
    l.viewer.width = NonNegative(width - l.viewer.left);
    return l;
}

std::string ImportDialogFilter() {
    return "所支持的文件类型 (*.bmp *.gif *.jpg *.png *.tiff *.tif *.jpeg);;"
           "BMP (*.bmp);;GIF (*.gif);;JPG/JPEG (*.jpg *.jpeg);;PNG (*.PNG);;"
           "TIF/TIFF (*.tif *.tiff)";
}

// Removes every NUL, then trims spaces, tabs, CR and LF from both ends. For an answer that is all
// whitespace, first meets end and last meets begin, so the result is empty.
std::string CleanDialogAnswer(const std::string& answer) {
    std::string s;
    std::copy_if(answer.begin(), answer.end(), std::back_inserter(s),
                 [](char c) { return c != '\0'; });
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto first = std::find_if_not(s.begin(), s.end(), space);
    const auto last = std::find_if_not(s.rbegin(), s.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

// Shows the running text or the finished text, each followed by the page count.
std::string ScanCounterText(int pages, bool running) {
    return (running ? "正在扫描：已扫描 " : "扫描结束：共 ") + std::to_string(pages) + " 页";
}

}  // namespace quire::scanview
