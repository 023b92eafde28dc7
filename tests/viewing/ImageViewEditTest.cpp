// Page edits made from the viewer: inserting, appending, deleting, moving
// by dropping thumbnails, rotating and correcting with saving, and how the
// file, the record, the page list and the strip follow them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <cmath>
#include <functional>
#include <numeric>

#include "ViewerFixture.h"
#include "scan/imaging/SkewDetect.h"
#include "scan/imaging/TiffFile.h"
#include "scan/store/DocumentIndex.h"
#include "scan/viewing/ThumbStrip.h"

namespace fs = std::filesystem;
using namespace viewing::test;
using quire::MsgIcon;
using quire::MsgResult;

namespace {

// Compared word for word with the message the viewer shows when an edit is refused in the odd and
// even page views.
constexpr const char* kRefusal = "在进行奇/偶页查看时，不允许进行该操作。";

// Group 4 pages of a source file, told from document pages by their height:
// page p is 60 + 10 * p wide and 200 high.
void WriteSource(const fs::path& path, int pages) {
    fs::remove(path);
    // Page 1 is written with "w" and later pages appended with "a", so the file holds pages 1 to
    // `pages` in order. Each page gets one black pixel at (10, 10).
    for (int p = 1; p <= pages; ++p) {
        quire::imaging::PixPtr pix(pixCreate(PageWidth(p), 200, 1));
        pixSetPixel(pix.get(), 10, 10, 1);
        ASSERT_EQ(pixWriteTiff(path.c_str(), pix.get(), IFF_TIFF_G4, p == 1 ? "w" : "a"), 0);
    }
}

// Writes page pictures as a Group 4 document, in order.
void WritePages(const fs::path& path, const std::vector<PIX*>& pages) {
    fs::remove(path);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The first picture starts the file and the rest are appended, keeping the vector's order.
        ASSERT_EQ(pixWriteTiff(path.c_str(), pages[i], IFF_TIFF_G4, i == 0 ? "w" : "a"), 0);
    }
}

// The brochure scan turned a quarter clockwise, as fed sideways.
quire::imaging::PixPtr SidewaysScan() {
    const quire::imaging::PixPtr scan(
        pixRead((std::string(QUIRE_TEST_DATA_DIR) + "/scans/linn.png").c_str()));
    return quire::imaging::PixPtr(pixRotateOrth(scan.get(), 1));
}

// A real printed page, bitonal, turned 3 degrees anticlockwise.
quire::imaging::PixPtr SkewedPage() {
    const fs::path scan = fs::path(QUIRE_TEST_DATA_DIR) / "scans" / "typewriter.png";
    const quire::imaging::PixPtr read(pixRead(scan.c_str()));
    // A threshold of 128 turns the scan into a 1-bit page.
    const quire::imaging::PixPtr page(pixConvertTo1(read.get(), 128));
    quire::imaging::PixPtr turned(
        pixRotate(page.get(), 3.0f * 3.14159265f / 180, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
    pixSetResolution(turned.get(), 300, 300);
    return turned;
}

// A white page framed by a black border 20 pixels wide.
quire::imaging::PixPtr FramedPage() {
    quire::imaging::PixPtr pix(pixCreate(300, 400, 1));
    // In a 1-bit pix, setting all pixels makes it black. Clearing the 260 x 360 box at (20, 20)
    // leaves a frame of 20 + 260 + 20 = 300 by 20 + 360 + 20 = 400, and the single pixel at (150,
    // 200) keeps the inside from being empty.
    pixSetAll(pix.get());
    BOX* inside = boxCreate(20, 20, 260, 360);
    pixClearInRect(pix.get(), inside);
    boxDestroy(&inside);
    pixSetPixel(pix.get(), 150, 200, 1);
    return pix;
}

// Each page's compressed data as the file holds it.
std::vector<std::vector<std::uint8_t>> RawPages(const std::string& path) {
    std::vector<std::vector<std::uint8_t>> pages;
    const int count = quire::imaging::CountPages(path);
    for (int p = 1; p <= count; ++p) {
        std::vector<std::uint8_t> bytes;
        // Joins each page's encoded chunks, so pages are compared byte for byte without being
        // decoded. An untouched page must compare equal.
        for (const auto& chunk : quire::imaging::ReadEncodedPage(path, p).chunks) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        pages.push_back(std::move(bytes));
    }
    return pages;
}

// The pages of a file as "width x height", in order.
QStringList Sizes(const std::string& path) {
    QStringList sizes;
    ImageInstance image;
    const int count = image.PageCount(path);
    for (int p = 1; p <= count; ++p) {
        // A failed load is reported without stopping, so each page still adds an entry.
        EXPECT_TRUE(image.LoadPage(path, p));
        sizes << QStringLiteral("%1x%2").arg(image.Width()).arg(image.Height());
    }
    return sizes;
}

// Document page p of WriteDocument, and source page p of WriteSource.
QString D(int p) { return QStringLiteral("%1x120").arg(PageWidth(p)); }
// Document pages are 120 high and source pages 200 high, so the height tells which file a page
// came from, and the width tells which page it was.
QString S(int p) { return QStringLiteral("%1x200").arg(PageWidth(p)); }

struct EditTest : ::testing::Test, ViewerFixture {
    ThumbStrip& Strip() { return *view.ImagThumb; }

    QStringList Captions() {
        QStringList captions;
        // Strip items are numbered from 1.
        for (int i = 1; i <= Strip().ItemCount(); ++i) captions << Strip().Caption(i);
        return captions;
    }
    // The page each strip item shows, checking it shows the current file.
    std::vector<int> ItemPages() {
        std::vector<int> pages;
        for (int i = 1; i <= Strip().ItemCount(); ++i) {
            // Every item must point at the file the viewer has open, not only at the right page
            // number.
            EXPECT_EQ(Strip().ItemFile(i), view.CurrentFile()) << i;
            pages.push_back(Strip().ItemPage(i));
        }
        return pages;
    }
    // Drags the items (selected in this order) and drops them in front of
    // item `before` (one past the last: after it).
    void Drop(const std::vector<int>& items, int before, ThumbStrip* into = nullptr) {
        ThumbStrip& from = Strip();
        ThumbStrip& target = into ? *into : from;
        // Clears the selection first, so only `items` are dragged, selected in the given order.
        from.ClearItemSelection();
        for (int item : items) from.SelectItem(item, true);
        std::unique_ptr<QMimeData> mime(from.DragMimeData());
        ASSERT_TRUE(mime);
        target.show();
        const int last = target.ItemCount();
        // The model rows start at 0, hence before - 1. Past the end, the last item's box is used
        // instead.
        const QRect box = target.visualRect(target.model()->index(std::min(before, last) - 1, 0));
        // One pixel inside an item's top edge drops in front of it; one pixel inside the last
        // item's bottom edge drops after it. For example, before 6 with 5 items uses item 5's
        // bottom.
        const QPoint at = before > last ? QPoint(box.center().x(), box.bottom() - 1)
                                        : QPoint(box.center().x(), box.top() + 1);
        // Enter, move and drop are sent in that order, as a real drag delivers them, to the
        // viewport that takes an item view's drag events.
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target.viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target.viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target.viewport(), &drop);
    }
};

TEST_F(EditTest, InsertAndAppendOneOrAllPages) {
    const fs::path source = root / "source.tif";
    WriteSource(source, 3);
    struct Case {
        const char* name;
        bool append, all;
        int selected;
        QStringList order;
    };
    // Inserting at selected page 2 puts the source pages in front of it and selects the first
    // inserted page, 2. Appending selects the first appended page, 5.
    const Case cases[] = {
        {"insert first page", false, false, 2, {D(1), S(1), D(2), D(3), D(4)}},
        {"insert all pages", false, true, 2, {D(1), S(1), S(2), S(3), D(2), D(3), D(4)}},
        {"append first page", true, false, 5, {D(1), D(2), D(3), D(4), S(1)}},
        {"append all pages", true, true, 5, {D(1), D(2), D(3), D(4), S(1), S(2), S(3)}},
    };
    for (const Case& c : cases) {
        const std::string doc = Document(4);
        view.LoadImage(doc, 2);
        // Both flags are set on every case, so an all-pages case never carries over to the next
        // one.
        view.IsInsertAllPage = !c.append && c.all;
        view.IsAppendAllPage = c.append && c.all;
        const bool done =
            c.append ? view.AppendPage(source.string()) : view.InsertIntoPage(source.string());
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(Sizes(doc), c.order) << c.name;
        EXPECT_EQ(view.SelectedPageNum(), c.selected) << c.name;
        // The pane must show the new selection, a 200-high source page.
        EXPECT_EQ(view.Pane(0)->ImageSize().height(), 200) << c.name;
        EXPECT_EQ(view.PageCount(), c.order.size()) << c.name;
        EXPECT_EQ(PageList().size(), c.order.size()) << c.name;
        EXPECT_EQ(Strip().ItemCount(), c.order.size()) << c.name;
        // The source file keeps its 3 pages.
        EXPECT_EQ(Sizes(source.string()).size(), 3) << c.name;
    }
    EXPECT_TRUE(host.Messages().empty());
    // busyDepth back at 0 means every busy state that was entered was also left.
    EXPECT_EQ(host.busyDepth, 0);
}

TEST_F(EditTest, InsertAndAppendFailures) {
    // Nothing loaded: inserting gives false without a word.
    EXPECT_FALSE(view.InsertIntoPage(Document(2, "src")));
    EXPECT_TRUE(host.Messages().empty());

    const std::string doc = Document(3);
    view.LoadImage(doc, 2);
    // The file snapshot shows that the failed insert and append leave the document untouched.
    const std::string before = quire::test::ReadFile(doc);
    const std::string missing = (root / "missing.tif").string();
    EXPECT_FALSE(view.InsertIntoPage(missing));
    EXPECT_FALSE(view.AppendPage(missing));
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Messages()[0].text, "插入页失败!");
    EXPECT_EQ(host.Messages()[1].text, "追加页失败!");
    for (const auto& m : host.Messages()) {
        EXPECT_EQ(m.title, "错误");
        EXPECT_EQ(m.icon, MsgIcon::Error);
    }
    // The failures leave the file, the selection and the strip as they were.
    EXPECT_EQ(quire::test::ReadFile(doc), before);
    EXPECT_EQ(view.SelectedPageNum(), 2);
    EXPECT_EQ(Strip().ItemCount(), 3);
}

TEST_F(EditTest, DeleteAfterAsking) {
    struct Case {
        int selected;
        QStringList order;
        int selectedAfter;
    };
    // Deleting page 4 of 4 selects the new last page, 3. Deleting page 2 keeps selection 2, which
    // now shows the old page 3.
    for (const Case& c : {Case{4, {D(1), D(2), D(3)}, 3}, Case{2, {D(1), D(3), D(4)}, 2}}) {
        const std::string doc = Document(4);
        view.LoadImage(doc, c.selected);
        host.Clear();
        host.Answer(MsgResult::Yes);
        EXPECT_TRUE(view.DeletePage()) << c.selected;
        ASSERT_EQ(host.Messages().size(), 1u);
        EXPECT_EQ(host.Last().text, "确认删除当前选定的页?");
        EXPECT_EQ(host.Last().title, "删除页");
        EXPECT_EQ(host.Last().buttons, quire::MsgButtons::YesNo);
        EXPECT_EQ(Sizes(doc), c.order) << c.selected;
        EXPECT_EQ(view.SelectedPageNum(), c.selectedAfter);
        // The expected width is read from the "WxH" entry of the page now selected.
        EXPECT_EQ(view.Pane(0)->ImageSize().width(),
                  c.order[c.selectedAfter - 1].section('x', 0, 0).toInt());
        // The page list, the captions and the item pages are renumbered 1 to 3 after a delete.
        EXPECT_EQ(PageList(), QStringList({"1", "2", "3"}));
        EXPECT_EQ(Captions(), QStringList({"1", "2", "3"}));
        EXPECT_EQ(ItemPages(), std::vector<int>({1, 2, 3}));
        EXPECT_EQ(view.CurrentDocument()->PageCount(), 3);
    }

    // Answering No changes nothing.
    const std::string doc = Document(4);
    view.LoadImage(doc, 2);
    const std::string before = quire::test::ReadFile(doc);
    host.Answer(MsgResult::No);
    EXPECT_FALSE(view.DeletePage());
    EXPECT_EQ(quire::test::ReadFile(doc), before);
}

TEST_F(EditTest, TheOnlyPageIsNotDeleted) {
    const std::string doc = Document(1);
    view.LoadImage(doc);
    const std::string before = quire::test::ReadFile(doc);
    host.Answer(MsgResult::Yes);
    EXPECT_FALSE(view.DeletePage());
    // Two messages: the question, answered Yes, and then the error that the last page cannot go.
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Last().text, "文档只有一页，因此不能删除!");
    EXPECT_EQ(host.Last().title, "删除页");
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    EXPECT_EQ(quire::test::ReadFile(doc), before);
}

TEST_F(EditTest, DroppedThumbnailsMovePages) {
    struct Case {
        std::vector<int> dragged;
        int before;
        std::vector<int> order;  // document pages, in the file's new order
        int selected;            // 0: the drop changed nothing
    };
    const Case cases[] = {
        {{2}, 5, {1, 3, 4, 2, 5}, 5},
        {{4}, 2, {1, 4, 2, 3, 5}, 2},
        {{2}, 6, {1, 3, 4, 5, 2}, 5},
        // Onto the dragged item or the one after it: nothing moves.
        {{3}, 3, {1, 2, 3, 4, 5}, 0},
        {{3}, 4, {1, 2, 3, 4, 5}, 0},
        // Several items land together, in their order, in front of the
        // page they were dropped on.
        {{1, 2}, 5, {3, 4, 1, 2, 5}, 5},
        {{4, 2}, 6, {1, 3, 5, 2, 4}, 5},
        {{4, 5}, 1, {4, 5, 1, 2, 3}, 1},
        // Dropped onto one of the dragged items: in front of the next one.
        {{1, 3}, 3, {2, 1, 3, 4, 5}, 3},
        {{3, 4}, 5, {1, 2, 3, 4, 5}, 0},
    };
    for (const Case& c : cases) {
        const std::string doc = Document(5);
        view.LoadImage(doc, 3);
        const std::string before = quire::test::ReadFile(doc);
        // `events` is the fixture's counter. It is reset so a drop that changes nothing can be
        // shown to raise none.
        events = 0;
        Drop(c.dragged, c.before);
        QStringList order;
        for (int p : c.order) order << D(p);
        const std::string label = "before " + std::to_string(c.before);
        EXPECT_EQ(Sizes(doc), order) << label;
        if (c.selected == 0) {
            EXPECT_EQ(quire::test::ReadFile(doc), before) << label;
            EXPECT_EQ(events, 0) << label;
        } else {
            EXPECT_EQ(view.SelectedPageNum(), c.selected) << label;
            // The pane shows the document page now at the selected position.
            EXPECT_EQ(view.Pane(0)->ImageSize().width(), PageWidth(c.order[c.selected - 1]));
        }
        // Whatever moved, the captions and item pages stay numbered 1 to 5 in strip order.
        EXPECT_EQ(Captions(), QStringList({"1", "2", "3", "4", "5"})) << label;
        EXPECT_EQ(ItemPages(), std::vector<int>({1, 2, 3, 4, 5})) << label;
    }
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_EQ(host.busyDepth, 0);
}

TEST_F(EditTest, ThumbnailsDoNotMoveBetweenViewers) {
    const std::string doc = Document(4);
    view.LoadImage(doc);
    ImageView other;
    const std::string otherDoc = Document(4, "D2");
    other.LoadImage(otherDoc);
    const std::string before = quire::test::ReadFile(doc);
    const std::string otherBefore = quire::test::ReadFile(otherDoc);
    // An item dragged from this viewer's strip is dropped into another viewer's strip. Neither
    // file may change, and no message is shown.
    Drop({1}, 4, other.ImagThumb);
    EXPECT_EQ(quire::test::ReadFile(doc), before);
    EXPECT_EQ(quire::test::ReadFile(otherDoc), otherBefore);
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(EditTest, TheOddAndEvenViewsRefuseEditsButNotCorrections) {
    // This enables the odd and even page views, whose buttons are triggered below.
    view.IsShowSingleEvenPageView(true);
    const quire::imaging::PixPtr plain(pixCreate(300, 400, 1));
    const quire::imaging::PixPtr skewed = SkewedPage();
    const std::string doc = (root / "D1.tif").string();
    // Page 2 is the skewed one, so in the even view the selected page is the one that deskew can
    // change.
    WritePages(doc, {plain.get(), skewed.get(), plain.get(), plain.get()});
    const std::string source = Document(1, "src");
    view.LoadImage(doc);
    Button("EvenPageView")->trigger();
    ASSERT_EQ(view.SelectedPageNum(), 2);
    const std::string before = quire::test::ReadFile(doc);
    // With saving checked, the rotation counts as a file edit and is refused. The Yes answer lets
    // a delete reach the point of being refused.
    view.chkRotateSave->setChecked(true);
    host.Answer(MsgResult::Yes);

    const std::pair<const char*, std::function<void()>> refused[] = {
        {"delete", [&] { EXPECT_FALSE(view.DeletePage()); }},
        {"insert", [&] { EXPECT_FALSE(view.InsertIntoPage(source)); }},
        {"append", [&] { EXPECT_FALSE(view.AppendPage(source)); }},
        {"saved rotation", [&] { Button("Left90")->trigger(); }},
        {"drop", [&] { Drop({2}, 1); }},
    };
    // Each refused edit shows exactly the one refusal message and leaves the file byte for byte.
    for (const auto& [name, edit] : refused) {
        host.Clear();
        edit();
        ASSERT_EQ(host.Messages().size(), 1u) << name;
        EXPECT_EQ(host.Last().text, kRefusal) << name;
        EXPECT_EQ(host.Last().title, "提醒") << name;
        EXPECT_EQ(host.Last().icon, MsgIcon::Information) << name;
        EXPECT_EQ(quire::test::ReadFile(doc), before) << name;
    }
    // The refused rotation still turned the pane.
    EXPECT_EQ(view.Pane(0)->ImageSize().width(), pixGetHeight(skewed.get()));

    view.SelectPage(2);
    host.Clear();
    const auto raw = RawPages(doc);
    EXPECT_TRUE(view.Deskew(true));
    const auto after = RawPages(doc);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NE(after[1], raw[1]);
    // A correction is allowed in the even view: only page 2's bytes change, with no message.
    for (int p : {0, 2, 3}) EXPECT_EQ(after[p], raw[p]) << p + 1;
    EXPECT_TRUE(host.Messages().empty());
    // The deskew leaves the viewer out of the all-pages view.
    EXPECT_FALSE(view.IsAllPagesView());
}

// Every edit acts on the page shown in the active pane, and making a pane
// active (any button) selects its page: whatever the layout, the view and
// the way the page was chosen, exactly the page the operator sees
// highlighted changes, and every other page of the file stays byte for byte.
TEST_F(EditTest, EditsChangeOnlyThePageShownInTheActivePane) {
    view.show();
    view.IsShowSingleEvenPageView(true);
    const fs::path source = root / "source.tif";
    WriteSource(source, 1);
    const auto click = [&](int pane, Qt::MouseButton button) {
        // Clicks near the top-left corner of the given pane's viewport.
        QTest::mouseClick(view.Pane(pane)->viewport(), button, {}, QPoint(20, 20));
    };
    enum Command { Rotate, Borders, Delete, Insert };
    struct Case {
        const char* name;
        int mode;
        const char* pageView;  // nullptr, "SinglePageView" or "EvenPageView"
        std::function<void()> choose;
        Command command;
        // The cases pair a layout, a page view and a way of choosing with the file page expected
        // to change. The last case expects the saved rotation to be refused, so it changes
        // nothing.
        int changed;  // the page of the file that changes; 0: none (refused)
    };
    const Case cases[] = {
        {"one pane", eOneView, nullptr, [&] { view.SelectPage(3); }, Rotate, 3},
        {"pair, left active", eTwoView, nullptr, [&] { view.SelectPage(3); }, Rotate, 3},
        {"pair, right-click right", eTwoView, nullptr,
         [&] {
             view.SelectPage(3);
             click(1, Qt::RightButton);
         },
         Rotate, 4},
        {"pair, middle-click left", eTwoView, nullptr,
         [&] {
             view.SelectPage(4);
             click(0, Qt::MiddleButton);
         },
         Rotate, 3},
        {"pair, left-click right", eTwoView, nullptr,
         [&] {
             view.SelectPage(3);
             click(1, Qt::LeftButton);
         },
         Rotate, 4},
        {"pair, right-click right, borders", eTwoView, nullptr,
         [&] {
             view.SelectPage(1);
             click(1, Qt::RightButton);
         },
         Borders, 2},
        {"pair, right-click right, delete", eTwoView, nullptr,
         [&] {
             view.SelectPage(3);
             click(1, Qt::RightButton);
         },
         Delete, 4},
        {"pair, right-click right, insert", eTwoView, nullptr,
         [&] {
             view.SelectPage(3);
             click(1, Qt::RightButton);
         },
         Insert, 4},
        // The empty right pane beside the last page does not take the
        // focus: the page on the left stays the one acted on.
        {"last page, click the empty pane", eTwoView, nullptr,
         [&] {
             view.SelectPage(5);
             click(1, Qt::RightButton);
         },
         Rotate, 5},
        {"odd pair, right-click right", eTwoView, "SinglePageView",
         [&] {
             view.SelectPage(1);
             click(1, Qt::RightButton);
         },
         Borders, 3},
        {"odd pair, second pair", eTwoView, "SinglePageView", [&] { view.SelectPage(5); }, Borders,
         5},
        // Pages the view does not list are shown alone when selected.
        {"odd pair, page 2 typed", eTwoView, "SinglePageView", [&] { Type(view.cboPage, "2"); },
         Borders, 2},
        {"even pair, first page", eTwoView, "EvenPageView", [&] { view.SelectPage(1); }, Borders,
         1},
        {"even pane, page 5 typed", eOneView, "EvenPageView", [&] { Type(view.cboPage, "5"); },
         Borders, 5},
        {"even pair, saved rotation refused", eTwoView, "EvenPageView",
         [&] {
             view.SelectPage(2);
             click(1, Qt::RightButton);
         },
         Rotate, 0},
    };
    for (const Case& c : cases) {
        const std::string doc = Document(5);
        // Removes any D1.tif.db left by the previous case, so each case loads without that file.
        fs::remove(root / "D1.tif.db");
        view.LoadImage(doc);
        view.ViewMode(c.mode);
        // The page-view button is triggered again at the end of the loop, before going back to one
        // pane.
        if (c.pageView) Button(c.pageView)->trigger();
        c.choose();
        host.Clear();
        if (c.changed != 0) {
            // What the operator sees highlighted is the selection.
            EXPECT_EQ(view.SelectedPageNum(), c.changed) << c.name;
            // The active pane's tag must name the same page as the selection, which is what the
            // operator sees highlighted.
            EXPECT_EQ(Tag(view.ActivePane()), QString::number(c.changed)) << c.name;
        }
        const auto before = RawPages(doc);
        switch (c.command) {
            case Rotate:
                // The box is unchecked after the rotation, so later cases do not save by accident.
                view.chkRotateSave->setChecked(true);
                Button("Left90")->trigger();
                view.chkRotateSave->setChecked(false);
                break;
            case Borders:
                EXPECT_TRUE(view.AutoClearBlack(true)) << c.name;
                break;
            case Delete:
                host.Answer(MsgResult::Yes);
                EXPECT_TRUE(view.DeletePage()) << c.name;
                break;
            case Insert:
                EXPECT_TRUE(view.InsertIntoPage(source.string())) << c.name;
                break;
        }
        const auto after = RawPages(doc);
        // Builds the pages expected after a delete or insert. A delete drops the chosen page; an
        // insert puts source page 1 in front of it. For example, changed 4 gives six pages, with
        // the source at index 3.
        auto expected = before;
        if (c.command == Delete) {
            expected.erase(expected.begin() + (c.changed - 1));
        } else if (c.command == Insert) {
            expected.insert(expected.begin() + (c.changed - 1), RawPages(source.string())[0]);
        }
        ASSERT_EQ(after.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const int page = static_cast<int>(i) + 1;
            // A rotated or cleared page only has to differ from before. Every other page must
            // match the expected bytes exactly.
            if ((c.command == Rotate || c.command == Borders) && page == c.changed) {
                EXPECT_NE(after[i], before[i]) << c.name << ": page " << page;
            } else {
                EXPECT_EQ(after[i], expected[i]) << c.name << ": page " << page;
            }
        }
        if (c.changed == 0) {
            // A refused case shows the one refusal message.
            ASSERT_EQ(host.Messages().size(), 1u) << c.name;
            EXPECT_EQ(host.Last().text, kRefusal) << c.name;
        } else {
            // Only the question before deleting.
            EXPECT_EQ(host.Messages().size(), c.command == Delete ? 1u : 0u) << c.name;
        }
        if (c.pageView) Button(c.pageView)->trigger();
        view.ViewMode(eOneView);
    }
}

TEST_F(EditTest, RotationIsSavedOnlyWhenAsked) {
    WriteColourJpeg(root / "photo.jpg", 80, 60);
    struct Case {
        const char* name;
        std::string file;
        bool save;
        const char* button;
    };
    const Case cases[] = {
        {"TIFF, display only", Document(3), false, "Left90"},
        {"TIFF saved", Document(3, "D2"), true, "Left90"},
        {"JPEG saved", (root / "photo.jpg").string(), true, "Right90"},
    };
    for (const Case& c : cases) {
        // TIFF cases use page 2 of three; the JPEG has only page 1.
        const bool tiff = c.file.ends_with(".tif");
        view.LoadImage(c.file, tiff ? 2 : 1);
        const std::string before = quire::test::ReadFile(c.file);
        // Raw pages are read only for TIFF, to compare the untouched pages later.
        const auto raw = tiff ? RawPages(c.file) : decltype(RawPages(c.file)){};
        const QStringList sizes = Sizes(c.file);
        const QSize shown = view.Pane(0)->ImageSize();
        view.chkRotateSave->setChecked(c.save);
        Button(c.button)->trigger();
        // The pane turns whether or not the rotation is saved.
        EXPECT_EQ(view.Pane(0)->ImageSize(), shown.transposed()) << c.name;
        // The rotate button is enabled again once the rotation is done.
        EXPECT_TRUE(Button(c.button)->isEnabled()) << c.name;
        if (!c.save) {
            EXPECT_EQ(quire::test::ReadFile(c.file), before) << c.name;
            // The next selection shows the page as the file holds it.
            view.SelectPage(2);
            EXPECT_EQ(view.Pane(0)->ImageSize(), shown) << c.name;
            continue;
        }
        // The page was reloaded from the file, turned.
        const int page = tiff ? 2 : 1;
        QStringList turned = sizes;
        // Only the rotated page's size swaps in the file; the other sizes stay as read before.
        turned[page - 1] = QStringLiteral("%1x%2").arg(shown.height()).arg(shown.width());
        EXPECT_EQ(Sizes(c.file), turned) << c.name;
        EXPECT_EQ(view.SelectedPageNum(), page) << c.name;
        EXPECT_EQ(view.Pane(0)->ImageSize(), shown.transposed()) << c.name;
        if (tiff) {
            const auto after = RawPages(c.file);
            // TIFF pages 1 and 3 keep their exact bytes.
            EXPECT_EQ(after[0], raw[0]);
            EXPECT_EQ(after[2], raw[2]);
        } else {
            // Still a JPEG file, rewritten in place.
            const std::string bytes = quire::test::ReadFile(c.file);
            // FF D8 is the JPEG start-of-image marker, and no TIFF copy is written next to the
            // file.
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
            EXPECT_FALSE(fs::exists(root / "photo.tif"));
        }
    }
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(EditTest, CorrectionsReplaceOnlyTheSelectedPage) {
    const quire::imaging::PixPtr plain(pixCreate(300, 400, 1));
    struct Case {
        const char* name;
        quire::imaging::PixPtr page;
        std::function<bool(bool)> correct;
        std::function<void(ImageInstance&)> check;
    };
    Case cases[] = {
        {"deskew", SkewedPage(), [&](bool save) { return view.Deskew(save); },
         [](ImageInstance& page) {
             quire::imaging::SkewEstimate skew;
             ASSERT_TRUE(page.FindSkew(skew));
             // The page starts 3 degrees off and must end within half a degree.
             EXPECT_LT(std::abs(skew.angle), 0.5);
         }},
        // The default blackness rate takes the solid frame away.
        {"black borders", FramedPage(), [&](bool save) { return view.AutoClearBlack(save); },
         [](ImageInstance& page) {
             EXPECT_LT(page.Width(), 300);
             EXPECT_LT(page.Height(), 400);
         }},
        // A real scan fed sideways comes back upright.
        {"upright", SidewaysScan(), [&](bool save) { return view.AutoOrient(save); },
         [](ImageInstance& page) {
             // The sideways scan must come back at the portrait size of 2550 x 3300.
             EXPECT_EQ(page.Width(), 2550);
             EXPECT_EQ(page.Height(), 3300);
         }},
    };
    for (Case& c : cases) {
        const std::string doc = (root / "D1.tif").string();
        WritePages(doc, {plain.get(), c.page.get(), plain.get()});
        view.LoadImage(doc, 2);
        const std::string before = quire::test::ReadFile(doc);
        EXPECT_TRUE(c.correct(false)) << c.name;
        // A correction that is not saved must leave the file byte for byte.
        EXPECT_EQ(quire::test::ReadFile(doc), before) << c.name;

        // The saved run starts from a fresh selection of page 2.
        view.SelectPage(2);
        const auto raw = RawPages(doc);
        EXPECT_TRUE(c.correct(true)) << c.name;
        const auto after = RawPages(doc);
        ASSERT_EQ(after.size(), 3u) << c.name;
        EXPECT_NE(after[1], raw[1]) << c.name;
        EXPECT_EQ(after[0], raw[0]) << c.name;
        EXPECT_EQ(after[2], raw[2]) << c.name;
        // The saved page is reloaded from disk on its own, apart from the pane.
        ImageInstance saved;
        ASSERT_TRUE(saved.LoadPage(doc, 2));
        c.check(saved);
        // The pane shows the page as saved.
        EXPECT_EQ(view.Pane(0)->ImageSize(), QSize(saved.Width(), saved.Height())) << c.name;
        EXPECT_EQ(view.SelectedPageNum(), 2);
    }
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(EditTest, AFailedSaveIsShownAndLeavesTheFile) {
    // A PNG document counts as a multi-page TIFF, and a TIFF page cannot be
    // put into it.
    const fs::path png = root / "page.png";
    const quire::imaging::PixPtr pix = FramedPage();
    ASSERT_EQ(pixWrite(png.c_str(), pix.get(), IFF_PNG), 0);
    view.LoadImage(png.string());
    const std::string before = quire::test::ReadFile(png);
    view.chkRotateSave->setChecked(true);
    Button("Right90")->trigger();
    // The correction is compared with false because it must fail, not merely return something
    // falsy.
    EXPECT_TRUE(view.AutoClearBlack(true) == false);
    ASSERT_EQ(host.Messages().size(), 2u);
    // Each failure gives its own error message, in the order the edits were tried.
    EXPECT_EQ(host.Messages()[0].text, "向右旋转90度失败。");
    EXPECT_EQ(host.Messages()[1].text, "对当前页执行自动清除黑边处理失败!");
    for (const auto& m : host.Messages()) {
        EXPECT_EQ(m.title, "错误");
        EXPECT_EQ(m.icon, MsgIcon::Error);
    }
    EXPECT_EQ(quire::test::ReadFile(png), before);
    // After the failed saved rotation, its button is enabled again.
    EXPECT_TRUE(Button("Right90")->isEnabled());
}

// Answers every question Yes, and while asked tries other edits and looks
// at the rotation buttons.
struct MeddlingHost final : quire::Host {
    // Runs inside ShowMessage, while a question or a failure message is still open.
    std::function<void()> whileAsked;
    std::vector<quire::MessageRequest> messages;
    MsgResult ShowMessage(const quire::MessageRequest& request) override {
        messages.push_back(request);
        if (whileAsked) whileAsked();
        // Always answers Yes, so a delete goes ahead once the nested attempts have run.
        return MsgResult::Yes;
    }
    // Busy state and event pumping do nothing here, so the nested calls run directly inside the
    // message.
    void SetBusy(bool) override {}
    void DoEvents() override {}
};

TEST_F(EditTest, OneEditAtATime) {
    MeddlingHost meddling;
    // This host replaces the fixture's until the last line puts the fixture's back.
    quire::InstallHost(&meddling);
    const std::string doc = Document(3);
    const std::string source = Document(1, "src");
    view.LoadImage(doc, 2);
    bool appended = true;
    bool deletedAgain = true;
    // Tries an append and a second delete while the first delete's question is open.
    meddling.whileAsked = [&] {
        appended = view.AppendPage(source);
        deletedAgain = view.DeletePage();
    };
    EXPECT_TRUE(view.DeletePage());
    EXPECT_FALSE(appended);
    EXPECT_FALSE(deletedAgain);
    // One message in all: the nested append and delete were turned away without showing anything.
    EXPECT_EQ(meddling.messages.size(), 1u);
    // Only the first delete took effect, removing page 2.
    EXPECT_EQ(Sizes(doc), QStringList({D(1), D(3)}));
    EXPECT_FALSE(view.Editing());

    // The button of a failing saved rotation stays disabled while the
    // failure is shown.
    const fs::path png = root / "page.png";
    const quire::imaging::PixPtr pix = FramedPage();
    ASSERT_EQ(pixWrite(png.c_str(), pix.get(), IFF_PNG), 0);
    view.LoadImage(png.string());
    view.chkRotateSave->setChecked(true);
    bool enabledWhileShown = true;
    meddling.whileAsked = [&] { enabledWhileShown = Button("Left90")->isEnabled(); };
    Button("Left90")->trigger();
    // Left90 is read while the failure message is open, and must be disabled then.
    EXPECT_FALSE(enabledWhileShown);
    EXPECT_TRUE(Button("Left90")->isEnabled());
    // Puts the fixture's host back for the tests that follow.
    quire::InstallHost(&host);
}

TEST_F(EditTest, TheStripFollowsTheViewer) {
    // This makes the single and even page view buttons usable below.
    view.IsShowSingleEvenPageView(true);
    const std::string doc = Document(5);
    view.LoadImage(doc, 3);
    EXPECT_EQ(Captions(), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Strip().SelectedCount(), 1);
    // Selection rows count from 0, so row 2 is item 3.
    EXPECT_TRUE(Strip().selectionModel()->isRowSelected(2, {}));

    // A click on an item selects its page; on the selected page, nothing.
    emit Strip().Click(5);
    EXPECT_EQ(view.SelectedPageNum(), 5);
    EXPECT_TRUE(Strip().selectionModel()->isRowSelected(4, {}));
    EXPECT_EQ(Strip().SelectedCount(), 1);
    events = 0;
    emit Strip().Click(5);
    // Clicking the item already selected raises no events.
    EXPECT_EQ(events, 0);

    Button("SinglePageView")->trigger();
    EXPECT_EQ(Captions(), QStringList({"1", "3", "5"}));
    EXPECT_EQ(ItemPages(), std::vector<int>({1, 3, 5}));
    // In the odd view item 2 is page 3, so the click selects page 3.
    emit Strip().Click(2);
    EXPECT_EQ(view.SelectedPageNum(), 3);
    Button("EvenPageView")->trigger();
    EXPECT_EQ(Captions(), QStringList({"2", "4"}));
    EXPECT_EQ(ItemPages(), std::vector<int>({2, 4}));

    // Single image files list nothing in these views.
    WriteColourJpeg(root / "photo.jpg", 80, 60);
    view.LoadImage((root / "photo.jpg").string());
    EXPECT_EQ(Captions(), QStringList({"1"}));
    // A single image file lists no items in the even view and leaves the strip with no file name.
    view.LoadEvenPage();
    EXPECT_EQ(Strip().ItemCount(), 0);
    EXPECT_EQ(Strip().FileName(), "");

    view.ClearAll();
    EXPECT_EQ(Strip().ItemCount(), 0);
    view.LoadImage(doc);
    // Terminate clears the strip's selection and file name, even with a document loaded.
    view.Terminate();
    EXPECT_EQ(Strip().SelectedCount(), 0);
    EXPECT_EQ(Strip().FileName(), "");
}

TEST_F(EditTest, StripErrors) {
    struct Case {
        int number;
        bool shown;
    };
    // Cancel is set in every case, but a message shows only for number 7.
    for (const Case c : {Case{7, true}, Case{3, false}, Case{0, false}}) {
        host.Clear();
        bool cancel = false;
        emit Strip().Error(c.number, "broken", cancel);
        EXPECT_TRUE(cancel) << c.number;
        EXPECT_EQ(host.Messages().size(), c.shown ? 1u : 0u) << c.number;
        if (c.shown) {
            EXPECT_EQ(host.Last().text, "加载缩略图出现未知错误，请重新选择文档");
            EXPECT_EQ(host.Last().title, "提醒");
            EXPECT_EQ(host.Last().icon, MsgIcon::Information);
        }
    }
    // Without a record the strip cannot be filled.
    view.LoadImagThumb("");
    // An empty record name only writes this log line.
    EXPECT_NE(Log().find("QuireScan[ImageView]:LoadImagThumb-no document record"),
              std::string::npos);
}

TEST_F(EditTest, TheFirstThumbnailIsWrittenAsAJpeg) {
    const fs::path target = root / "D1.tif_B";
    // With nothing loaded, the save fails and writes no file.
    EXPECT_FALSE(view.SaveAsFirstImageThumb(target.string()));
    EXPECT_FALSE(fs::exists(target));

    view.LoadImage(Document(3), 2);
    EXPECT_TRUE(view.SaveAsFirstImageThumb(target.string()));
    ASSERT_TRUE(fs::exists(target));
    // FF D8 marks the thumbnail as a JPEG.
    EXPECT_EQ(quire::test::ReadFile(target).substr(0, 2), "\xFF\xD8");
    // The picture of page 1, whatever page is selected.
    const quire::imaging::PixPtr thumb(pixRead(target.c_str()));
    ASSERT_TRUE(thumb);
    // The aspect ratio matches page 1 (PageWidth(1) / 120) within 0.02, even though page 2 is
    // selected.
    EXPECT_NEAR(double(pixGetWidth(thumb.get())) / pixGetHeight(thumb.get()),
                double(PageWidth(1)) / 120, 0.02);

    // A folder that does not exist makes the save fail, and the error is logged.
    EXPECT_FALSE(view.SaveAsFirstImageThumb((root / "no" / "such" / "folder" / "t_B").string()));
    EXPECT_NE(Log().find("QuireScan[ImageView]:SaveAsFirstImageThumb-Err:"), std::string::npos);
}

// After every edit the file, the strip and (once ClearAll wrote it) the
// index agree on the pages: their number, their captions and their order,
// seen through the one blank page the document starts with.
TEST_F(EditTest, FileIndexAndStripAgreeAfterEveryEdit) {
    const fs::path source = root / "source.tif";
    WriteSource(source, 2);
    struct Case {
        const char* name;
        int selected;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"insert one", 2, [&] { view.InsertIntoPage(source.string()); }},
        {"insert all", 2,
         [&] {
             view.IsInsertAllPage = true;
             view.InsertIntoPage(source.string());
             view.IsInsertAllPage = false;
         }},
        {"append", 1, [&] { view.AppendPage(source.string()); }},
        {"delete page 2", 2,
         [&] {
             host.Answer(MsgResult::Yes);
             view.DeletePage();
         }},
        {"delete the last page", 4,
         [&] {
             host.Answer(MsgResult::Yes);
             view.DeletePage();
         }},
        {"move page 2 to the end", 1, [&] { Drop({2}, 5); }},
        {"move two pages", 1,
         [&] {
             Drop({1, 2}, 4);
         }},
        {"saved rotation", 2,
         [&] {
             view.chkRotateSave->setChecked(true);
             Button("Left90")->trigger();
             view.chkRotateSave->setChecked(false);
         }},
        {"saved deskew", 3, [&] { view.Deskew(true); }},
    };
    for (const Case& c : cases) {
        // Page 2 is blank; the others carry a block of ink.
        const std::string doc = (root / "D1.tif").string();
        std::vector<quire::imaging::PixPtr> made;
        for (int p = 1; p <= 4; ++p) {
            made.emplace_back(pixCreate(PageWidth(p), 120, 1));
            // Page 2 gets no ink block, so it is the one blank page.
            if (p == 2) continue;
            BOX* ink = boxCreate(10, 10, PageWidth(p) - 20, 100);
            pixSetInRect(made.back().get(), ink);
            boxDestroy(&ink);
        }
        WritePages(doc, {made[0].get(), made[1].get(), made[2].get(), made[3].get()});
        // Removes any D1.tif.db left by the previous case. Together with the two flags below,
        // ClearAll then writes a fresh index with blank-page analysis.
        fs::remove(root / "D1.tif.db");
        view.WillSaveTifDB = true;
        view.AnalyseBlankPageForTifDB = true;
        view.LoadImage(doc, c.selected);
        // The edits' own results are not checked here; only the agreement of the file, the strip
        // and the index afterwards.
        c.edit();

        ImageInstance page;
        std::vector<bool> blankInFile;
        const int pages = page.PageCount(doc);
        for (int p = 1; p <= pages; ++p) {
            ASSERT_TRUE(page.LoadPage(doc, p));
            // Blankness is judged from the file after the edit, so a moved or deleted blank page
            // is followed to its new position.
            blankInFile.push_back(page.IsBlankPage());
        }
        QStringList numbers;
        for (int p = 1; p <= pages; ++p) numbers << QString::number(p);
        EXPECT_EQ(Captions(), numbers) << c.name;
        EXPECT_EQ(PageList(), numbers) << c.name;
        std::vector<int> itemPages(static_cast<std::size_t>(pages));
        std::iota(itemPages.begin(), itemPages.end(), 1);
        EXPECT_EQ(ItemPages(), itemPages) << c.name;

        view.ClearAll();
        // The index is looked up by the document's base name, D1, after ClearAll has written it.
        const DocumentPtr index = quire::GetDocumentForTifDB("D1");
        ASSERT_TRUE(index) << c.name;
        ASSERT_EQ(index->PageCount(), pages) << c.name;
        for (int p = 1; p <= pages; ++p) {
            EXPECT_EQ(index->GetPage(p)->PageNo, std::to_string(p)) << c.name;
            // Each index page must carry its 1-based number and the blank flag read from the same
            // page of the file.
            EXPECT_EQ(index->GetPage(p)->IsBlankPage, blankInFile[p - 1]) << c.name << " " << p;
        }
        EXPECT_EQ(host.busyDepth, 0) << c.name;
    }
}

}  // namespace
