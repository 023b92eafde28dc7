/*
 * Checks the pure helpers of the page list and the view geometry through tables of cases. They
 * cover which pages a view lists, type codes from file extensions, clamping of the selection, the
 * previous and next buttons and steps, and pairing pages for two panes. They also cover which page
 * an edit may touch, the order after a drop, zoom limits and texts, and parsing of typed entries.
 * The last checks lay out the control in twips and convert twips to pixels.
 */
#include "scan/viewing/PageList.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "scan/viewing/ViewGeometry.h"

using namespace quire::viewing;

namespace {

// fileType 4 is what FileTypeCode gives for .tif and 8 what it gives for .JPG. With 8, the odd and
// even views list nothing, while the all view still lists every page. A count of 0 gives an empty
// list.
TEST(PageList, ViewsListTheirPagesAndOnlyTiffsHaveOddAndEvenViews) {
    struct Case {
        PageView view;
        int count;
        int fileType;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {PageView::All, 3, 4, {1, 2, 3}}, {PageView::All, 2, 8, {1, 2}},
        {PageView::All, 0, 4, {}},        {PageView::Odd, 5, 4, {1, 3, 5}},
        {PageView::Even, 5, 4, {2, 4}},   {PageView::Even, 3, 4, {2}},
        {PageView::Even, 1, 4, {}},       {PageView::Odd, 1, 4, {1}},
        {PageView::Odd, 5, 8, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PagesOfView(c.view, c.count, c.fileType), c.pages)
            << static_cast<int>(c.view) << " of " << c.count;
    }
}

// Only the extension decides, and case is ignored: .jpeg gives 4, not the 8 of .JPG. A dot in a
// folder name is not an extension, so "/b.d/a" gets 4.
TEST(PageList, FileTypeCodesFollowTheExtensionOnly) {
    EXPECT_EQ(FileTypeCode("/b/a.JPG"), 8);
    EXPECT_EQ(FileTypeCode("/b/a.bmp"), 5);
    EXPECT_EQ(FileTypeCode("/b/a.gif"), 3);
    EXPECT_EQ(FileTypeCode("/b/a.jpeg"), 4);
    EXPECT_EQ(FileTypeCode("/b/a.tif"), 4);
    EXPECT_EQ(FileTypeCode("/b.d/a"), 4);
}

// Clamped to 1..count, except that an empty document still gives 1, not 0.
TEST(PageList, SelectionClampsToTheDocument) {
    EXPECT_EQ(ClampSelection(12, 7), 7);
    EXPECT_EQ(ClampSelection(0, 7), 1);
    EXPECT_EQ(ClampSelection(-3, 7), 1);
    EXPECT_EQ(ClampSelection(4, 7), 4);
    EXPECT_EQ(ClampSelection(3, 0), 1);
}

// position is a 0-based place in a list of `length` pages. Previous is off only at place 0, and
// next is off at the last place unless the list holds one page. A place of -1 enables both.
TEST(PageList, PreviousAndNextButtonStates) {
    struct Case {
        int position, length;
        bool pre, next;
    };
    const Case cases[] = {
        {0, 7, false, true}, {6, 7, true, false},
        {3, 7, true, true},  {0, 1, false, true},  // one page: NextPage stays usable
        {-1, 3, true, true},                       // a typed page not in the list
    };
    for (const Case& c : cases) {
        const NavButtons b = NavButtonStates(c.position, c.length);
        EXPECT_EQ(b.prePage, c.pre) << c.position << "/" << c.length;
        EXPECT_EQ(b.nextPage, c.next) << c.position << "/" << c.length;
    }
}

// eTwoView steps by two and eOneView by one. Both stop at the ends: from 5 of 7 the step lands on
// 6, and back from 1 it lands on 0. From -1, next goes to the first place. With an empty list the
// result tests false.
TEST(PageList, NextAndPreviousStepByEntryOrByPairWithinTheList) {
    EXPECT_EQ(NextPosition(0, 7, eOneView), 1);
    EXPECT_EQ(NextPosition(6, 7, eOneView), 6);
    EXPECT_EQ(NextPosition(0, 7, eTwoView), 2);
    EXPECT_EQ(NextPosition(5, 7, eTwoView), 6);
    EXPECT_EQ(NextPosition(-1, 3, eOneView), 0);
    EXPECT_EQ(PrePosition(3, 7, eTwoView), 1);
    EXPECT_EQ(PrePosition(1, 7, eTwoView), 0);
    EXPECT_EQ(PrePosition(0, 7, eOneView), 0);
    EXPECT_FALSE(NextPosition(0, 0, eOneView));
    EXPECT_FALSE(PrePosition(0, 0, eOneView));
}

// Places 2k and 2k+1 share the pair (list[2k], list[2k+1]), and activePane is 0 on the even place
// and 1 on the odd one. The seventh page has no partner, so right is 0. Places outside the list
// give no pair.
TEST(PageList, TwoPaneLayoutOfASevenPageDocument) {
    const std::vector<int> pages = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        int position, left, right, active;
    };
    const Case cases[] = {
        {0, 1, 2, 0}, {1, 1, 2, 1}, {2, 3, 4, 0}, {3, 3, 4, 1}, {6, 7, 0, 0},
    };
    for (const Case& c : cases) {
        const auto pair = PairForPosition(pages, c.position, 7);
        ASSERT_TRUE(pair) << c.position;
        EXPECT_EQ(pair->left, c.left) << c.position;
        EXPECT_EQ(pair->right, c.right) << c.position;
        EXPECT_EQ(pair->activePane, c.active) << c.position;
    }
    EXPECT_FALSE(PairForPosition(pages, -1, 7));
    EXPECT_FALSE(PairForPosition(pages, 7, 7));
    EXPECT_FALSE(PairForPosition({}, 0, 0));
}

// Pairs follow places in the list, not page numbers, so in the odd view page 1 sits beside page 3
// and page 5 stands alone.
TEST(PageList, TwoPaneLayoutOfOddPagesAndOfOnePage) {
    const auto first = PairForPosition({1, 3, 5}, 0, 5);
    EXPECT_EQ(first->left, 1);
    EXPECT_EQ(first->right, 3);
    const auto last = PairForPosition({1, 3, 5}, 2, 5);
    EXPECT_EQ(last->left, 5);
    EXPECT_EQ(last->right, 0);
    const auto only = PairForPosition({1}, 0, 1);
    EXPECT_EQ(only->left, 1);
    EXPECT_EQ(only->right, 0);
    EXPECT_EQ(only->activePane, 0);
}

// A selected page the list lacks is shown alone on the left with pane 0 active. A listed page gets
// its list pair, as page 4 does beside page 2 in pane 1.
TEST(PageList, APageTheViewDoesNotListIsShownAloneOnTheLeft) {
    struct Case {
        std::vector<int> pages;
        int selected;
        int left, right, active;
    };
    const Case cases[] = {
        {{2, 4, 6}, 4, 2, 4, 1},  // listed: its pair
        {{2, 4, 6}, 1, 1, 0, 0},  // page 1 in the even view
        {{1, 3, 5}, 6, 6, 0, 0},  // page 6 in the odd view
        {{1, 3, 5}, 5, 5, 0, 0},
    };
    for (const Case& c : cases) {
        const PagePair pair = PairForPage(c.pages, c.selected, 6);
        EXPECT_EQ(pair.left, c.left) << c.selected;
        EXPECT_EQ(pair.right, c.right) << c.selected;
        EXPECT_EQ(pair.activePane, c.active) << c.selected;
    }
}

// ShownPages is {panes, active pane, selected page}. The target is the selected page only when it
// sits in the active pane, and 0 otherwise. An active pane of 2 matches no pane, so it gives 0.
TEST(PageList, AnEditActsOnlyOnTheSelectedPageShownInTheActivePane) {
    struct Case {
        ShownPages shown;
        int target;
    };
    const Case cases[] = {
        {{{3, 4}, 0, 3}, 3}, {{{3, 4}, 1, 4}, 4},
        {{{3, 4}, 1, 3}, 0},                        // right pane active, page 3 selected: refused
        {{{5, 0}, 1, 5}, 0},                        // the empty pane is active
        {{{5, 0}, 0, 5}, 5}, {{{0, 0}, 0, -1}, 0},  // nothing loaded
        {{{3, 4}, 2, 3}, 0},                        // no active pane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditTarget(c.shown), c.target)
            << c.shown.panes[0] << "|" << c.shown.panes[1] << " active " << c.shown.activePane
            << " selected " << c.shown.selected;
    }
}

// The dragged pages, repeats removed, are taken out and put back in ascending order before
// `before`; a `before` of count + 1 means the end. When `before` is itself dragged, they go before
// the next page not dragged. Example {5, {1, 3}, 3}: 2, 4, 5 remain; page 3 is dragged, so both go
// before 4, giving 2, 1, 3, 4, 5.
TEST(PageList, OrderAfterDroppingSeveralPages) {
    struct Case {
        int count;
        std::vector<int> dragged;
        int before;
        std::vector<int> order;
    };
    const Case cases[] = {
        {6, {2, 3}, 6, {1, 4, 5, 2, 3, 6}},
        {6, {4, 5}, 6, {1, 2, 3, 4, 5, 6}},  // already in front of 6
        {6, {5, 6}, 1, {5, 6, 1, 2, 3, 4}},
        {6, {6, 5}, 1, {5, 6, 1, 2, 3, 4}},  // the selection order does not matter
        {5, {1, 2}, 5, {3, 4, 1, 2, 5}},
        {5, {1, 3}, 3, {2, 1, 3, 4, 5}},  // onto a dragged page: before the next one
        {5, {2, 4}, 6, {1, 3, 5, 2, 4}},  // to the end
        {5, {4, 5}, 5, {1, 2, 3, 4, 5}},  // onto itself at the end
        {5, {2}, 5, {1, 3, 4, 2, 5}},
        {5, {4}, 2, {1, 4, 2, 3, 5}},
        {5, {3}, 3, {1, 2, 3, 4, 5}},
        {5, {3}, 4, {1, 2, 3, 4, 5}},
        {5, {2, 2, 5}, 1, {2, 5, 1, 3, 4}},  // repeats count once
        {3, {}, 2, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrderAfterDrop(c.count, c.dragged, c.before), c.order)
            << "before " << c.before << ", first dragged "
            << (c.dragged.empty() ? 0 : c.dragged.front());
    }
    // Dragged pages must lie in 1..count and `before` in 1..count + 1; anything else throws
    // out_of_range.
    EXPECT_THROW(OrderAfterDrop(5, {6}, 1), std::out_of_range);
    EXPECT_THROW(OrderAfterDrop(5, {0}, 1), std::out_of_range);
    EXPECT_THROW(OrderAfterDrop(5, {2}, 7), std::out_of_range);
    EXPECT_THROW(OrderAfterDrop(5, {2}, 0), std::out_of_range);
}

// The zoom factor is held between 0.01 and 64.
TEST(PageList, ZoomStaysBetweenOnePercentAndSixtyFourTimes) {
    EXPECT_EQ(ClampZoom(1e12f), 64.0f);
    EXPECT_EQ(ClampZoom(0.0001f), 0.01f);
    EXPECT_EQ(ClampZoom(1.5f), 1.5f);
    EXPECT_EQ(ClampZoom(64.0f), 64.0f);
}

// Four zoom-ins of 4/3 give 256/81, about 3.16049, shown as 316.05%. Texts are percentages with
// two decimals, and below 1% there is no leading zero.
TEST(PageList, ZoomTexts) {
    float fourZoomIns = 1.0f;
    for (int i = 0; i < 4; ++i) fourZoomIns = fourZoomIns * 4.0f / 3.0f;
    EXPECT_EQ(ZoomText(fourZoomIns), "316.05%");
    EXPECT_EQ(ZoomText(1.0f), "100.00%");
    EXPECT_EQ(ZoomText(0.25f), "25.00%");
    EXPECT_EQ(ZoomText(0.005f), ".50%");
    EXPECT_EQ(ZoomText(1.5f), "150.00%");
}

// Page entries allow surrounding spaces but no trailing letters, and spaces alone count as Empty.
// Zoom entries may end in %, with or without a space, and may have decimals. A bare % is Invalid.
TEST(PageList, BoxEntries) {
    struct Case {
        const char* text;
        bool zoom;
        EntryKind kind;
        double value;
    };
    const Case cases[] = {
        {"3", false, EntryKind::Number, 3},     {" 3 ", false, EntryKind::Number, 3},
        {"   ", false, EntryKind::Empty, 0},    {"abc", false, EntryKind::Invalid, 0},
        {"3a", false, EntryKind::Invalid, 0},   {"150", true, EntryKind::Number, 150},
        {"150%", true, EntryKind::Number, 150}, {"150 %", true, EntryKind::Number, 150},
        {"abc", true, EntryKind::Invalid, 0},   {"%", true, EntryKind::Invalid, 0},
        {"", true, EntryKind::Empty, 0},        {"12.5", true, EntryKind::Number, 12.5},
    };
    for (const Case& c : cases) {
        const Entry e = c.zoom ? ParseZoomEntry(c.text) : ParsePageEntry(c.text);
        EXPECT_EQ(e.kind, c.kind) << "'" << c.text << "'";
        if (c.kind == EntryKind::Number) {
            EXPECT_DOUBLE_EQ(e.value, c.value) << c.text;
        }
    }
}

// Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The limit is 32767, the largest
// signed 16-bit value, and 40000 throws overflow_error.
TEST(PageList, PageEntriesRoundHalfToEvenWithinSixteenBits) {
    EXPECT_EQ(PageNumberOfEntry(2.5), 2);
    EXPECT_EQ(PageNumberOfEntry(3.5), 4);
    EXPECT_EQ(PageNumberOfEntry(32767), 32767);
    EXPECT_THROW(PageNumberOfEntry(40000), std::overflow_error);
}

TEST(ViewGeometry, LayoutsInTwips) {
    // A 9000 x 6000 twips control whose toolbar ends at 400 twips.
    const ViewLayout one = LayoutView(9000, 6000, 400, false, 1);
    EXPECT_EQ(one.strip.width, 0);
    EXPECT_EQ(one.frame.left, 20);
    EXPECT_EQ(one.frame.top, 400);
    EXPECT_EQ(one.frame.width, 8980);
    EXPECT_EQ(one.frame.height, 5600);
    EXPECT_EQ(one.pane0.width, 8980);
    EXPECT_EQ(one.pane0.height, 5580);
    EXPECT_FALSE(one.pane1Visible);

    // With the strip, 2000 twips go to it and the frame starts at 2020. Each pane takes half of
    // 9000 - 2020, which is 3490. pane1 begins at 3490, so pane positions are relative to the
    // frame.
    const ViewLayout two = LayoutView(9000, 6000, 400, true, 2);
    EXPECT_EQ(two.strip.width, 2000);
    EXPECT_EQ(two.strip.height, 5600);
    EXPECT_EQ(two.frame.left, 2020);
    EXPECT_EQ(two.pane0.width, 3490);
    EXPECT_EQ(two.pane1.left, 3490);
    EXPECT_EQ(two.pane1.width, 3490);
    EXPECT_TRUE(two.pane1Visible);

    // A control smaller than the toolbar gives zero sizes rather than negative ones.
    const ViewLayout tiny = LayoutView(100, 100, 400, true, 2);
    EXPECT_EQ(tiny.frame.width, 0);
    EXPECT_EQ(tiny.pane0.height, 0);
}

TEST(ViewGeometry, TwipsFollowTheScreenResolution) {
    // Twips per pixel is 1440 / dpi, so 96 dpi gives 15 and 1500 twips are 100 pixels.
    EXPECT_DOUBLE_EQ(TwipsPerPixel(96), 15.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixel(144), 10.0);
    EXPECT_EQ(TwipsToPixels(1500, 96), 100);
    EXPECT_EQ(TwipsToPixels(1500, 144), 150);
    EXPECT_DOUBLE_EQ(PixelsToTwips(100, 96), 1500.0);
}

}  // namespace
