// The scan view's decisions without a window: toolbar and panel button
// states, profile description lines, layout and the file dialog's answer.

#include <gtest/gtest.h>

#include "scan/scanning/ScanViewRules.h"

using namespace quire::scanview;

namespace {

// Checks the toolbar's keys in table order and its enabled rule: with no pages only SelectScanner
// and ScannerConfig are enabled, with 3 pages every key is, and during a scan none is.
TEST(DocToolbar, ScannerKeysStayEnabledAndTheOthersNeedAPage) {
    std::vector<std::string> keys;
    for (const auto& entry : DocToolbarKeys()) keys.push_back(entry.key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"SelectScanner", "ScannerConfig", "AppendPageFromScan",
                                        "InsertPageFromScan", "AppendPageFromFile",
                                        "InsertPageFromFile", "DeletePage", "Print"}));
    for (const auto& key : keys) {
        // Only these two keys must be enabled with zero pages; the other six need a page.
        const bool scannerKey = key == "SelectScanner" || key == "ScannerConfig";
        EXPECT_EQ(DocToolbarKeyEnabled(key, 0, false), scannerKey) << key;
        EXPECT_TRUE(DocToolbarKeyEnabled(key, 3, false)) << key;
        // A running scan owns the document and the scanner.
        EXPECT_FALSE(DocToolbarKeyEnabled(key, 3, true)) << key;
    }
    // A key outside the table is never enabled, even when pages exist.
    EXPECT_FALSE(DocToolbarKeyEnabled("NoSuchKey", 3, false));
}

// The first four fields are the inputs to PanelScanButtons, in call order; newDoc, append and
// insert are the expected states.
struct ButtonCase {
    bool available, canNew;
    int pages;
    bool scanning;
    bool newDoc, append, insert;
};

TEST(PanelScanButtons, FollowTheScannerTheHostAndTheShownDocument) {
    // With no pages only new-document is on, since append and insert need pages. A false canNew
    // turns off only new-document. An unavailable scanner or a running scan turns off all three.
    const ButtonCase cases[] = {
        {true, true, 0, false, true, false, false}, {true, true, 2, false, true, true, true},
        {true, false, 2, false, false, true, true}, {false, true, 2, false, false, false, false},
        {true, true, 2, true, false, false, false},
    };
    for (const auto& c : cases) {
        const auto s = PanelScanButtons(c.available, c.canNew, c.pages, c.scanning);
        EXPECT_EQ(s.newDocument, c.newDoc);
        EXPECT_EQ(s.append, c.append);
        EXPECT_EQ(s.insert, c.insert);
    }
}

// The crop margins come out as top/bottom then left/right, as 0/2 and 5/7 here. Deskew set gives
// 是, and the unset black-border option gives 否.
TEST(ProfileDescription, GivesEightLinesWithMarginsAndSplitOptions) {
    ScannerSetting s;
    s.ImageProcess_AutoRotate = "向右旋转90度";
    s.ImageProcess_AutoDeskew = true;
    s.ImageProcess_AutoCrop_Used = true;
    s.ImageProcess_AutoCrop_Left = 5;
    s.ImageProcess_AutoCrop_Up = 0;
    s.ImageProcess_AutoCrop_Right = 7;
    s.ImageProcess_AutoCrop_Bottom = 2;
    s.ImageProcess_AutoSplitPage_Used = true;
    s.ImageProcess_AutoSplitPage_Num = 3;
    s.ImageProcess_AutoSplitPage_Direction = 1;
    EXPECT_EQ(ProfileDescription(s), (std::vector<std::string>{
                                         "自动旋转  : 向右旋转90度",
                                         "自动纠正  : 是",
                                         "自动去黑边: 否",
                                         "自动切除边距(厘米):是",
                                         "     上:0 下:2",
                                         "     左:5 右:7",
                                         "页分割选项: 是",
                                         "  分割成3页 方向:垂直分割",
                                     }));
    // Direction 1 reads as vertical and 0 as horizontal; only the last line changes.
    s.ImageProcess_AutoSplitPage_Direction = 0;
    EXPECT_EQ(ProfileDescription(s).back(), "  分割成3页 方向:水平分割");
}

struct LayoutCase {
    const char* name;
    int width, height;
    bool toolbar, panel;
    TwipsBox panelBox, viewer;
};

// With a 400-twip bar, the viewer starts at 410 and loses that much height (9000 - 410 = 8590).
// The panel takes 3300 and the viewer starts at 3380 (12000 - 3380 = 8620). In the too-small
// window, the sizes that would go negative come out as 0, and the panel's width is cut to the
// window's 2000.
TEST(LayoutScanView, PlacesToolbarPanelAndViewerInTwips) {
    constexpr int bar = 400;
    const LayoutCase cases[] = {
        {"Viewer alone", 12000, 9000, false, false, {}, {0, 5, 12000, 9000}},
        {"Toolbar", 12000, 9000, true, false, {}, {0, 410, 12000, 8590}},
        {"Panel", 12000, 9000, false, true, {0, 5, 3300, 9000}, {3380, 5, 8620, 9000}},
        {"Both", 12000, 9000, true, true, {0, 410, 3300, 8590}, {3380, 410, 8620, 8590}},
        {"Too small", 2000, 300, true, true, {0, 410, 2000, 0}, {3380, 410, 0, 0}},
    };
    for (const auto& c : cases) {
        const ScanViewLayout l = LayoutScanView(c.width, c.height, c.toolbar, bar, c.panel);
        // All four fields are compared one by one.
        const auto same = [](const TwipsBox& a, const TwipsBox& b) {
            return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
        };
        EXPECT_TRUE(same(l.viewer, c.viewer))
            << c.name << ": viewer " << l.viewer.left << "," << l.viewer.top << " "
            << l.viewer.width << "x" << l.viewer.height;
        EXPECT_TRUE(same(l.panel, c.panelBox))
            << c.name << ": panel " << l.panel.left << "," << l.panel.top << " " << l.panel.width
            << "x" << l.panel.height;
        // The toolbar height is the bar height only when the toolbar is shown, otherwise 0.
        EXPECT_EQ(l.toolbar.height, c.toolbar ? bar : 0) << c.name;
    }
}

// The filter must match exactly. Each answer loses surrounding spaces, trailing NULs and a
// trailing newline, while a space inside the path is kept.
TEST(ImportDialog, OffersTheImageTypesAndCleansTheAnswer) {
    EXPECT_EQ(ImportDialogFilter(),
              "所支持的文件类型 (*.bmp *.gif *.jpg *.png *.tiff *.tif *.jpeg);;BMP (*.bmp);;"
              "GIF (*.gif);;JPG/JPEG (*.jpg *.jpeg);;PNG (*.PNG);;TIF/TIFF (*.tif *.tiff)");
    // The length-taking string constructor keeps the embedded NULs, which a plain C-string literal
    // would cut off at the first one.
    const std::pair<std::string, std::string> answers[] = {
        {"", ""},
        {"   ", ""},
        {std::string("\0\0", 2), ""},
        {" /a/b.tif ", "/a/b.tif"},
        {std::string("/a/b.tif\0\0", 10), "/a/b.tif"},
        {"/a/页 1.png\n", "/a/页 1.png"},
    };
    for (const auto& [given, expected] : answers) EXPECT_EQ(CleanDialogAnswer(given), expected);
}

}  // namespace
