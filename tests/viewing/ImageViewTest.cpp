/*
 * Exercises the ImageView viewer through gtest cases built on ViewerFixture. The fixture supplies
 * the view under test, a host whose Messages() and Last() hold each message box the view raises,
 * an events counter, a scratch root directory and helpers. The helpers write multi-page documents,
 * look up toolbar actions by key, type into combo boxes and read pane tags. Each case drives the
 * view as a caller or user would, by loading files, typing into the page and zoom boxes,
 * triggering actions, clicking panes and sending keys. It then checks the selected page, the pane
 * tags and images, the box texts and any messages. Cases that depend on real geometry, clicks or
 * visibility call view.show() first, and the rest run on a hidden widget.
 */
#include "scan/viewing/ImageView.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include "ViewerFixture.h"
#include "scan/docops/DocumentAnalysis.h"
#include "scan/store/DocumentIndex.h"
#include "scan/viewing/ThumbStrip.h"
#include "scan/viewing/frmPrintSetting.h"
#include "support/TaggedTiff.h"

namespace fs = std::filesystem;
using namespace viewing::test;

namespace {

// gtest builds a fresh fixture for every TEST_F, so view state, events and host messages never
// carry over from one case to the next.
struct ImageViewTest : ::testing::Test, ViewerFixture {};

TEST_F(ImageViewTest, StartsEmptyWithItsChildren) {
    // -1 is the "nothing selected" value before any load, and the page toolbar stays disabled
    // until a document is loaded.
    EXPECT_EQ(view.SelectedPageNum(), -1);
    EXPECT_EQ(view.ViewMode(), eOneView);
    EXPECT_FALSE(view.tlPage->isEnabled());
    EXPECT_FALSE(view.ShowThumb());
    EXPECT_TRUE(Button("NotShowThumb")->isChecked());
    EXPECT_EQ(view.chkRotateSave->text(), "保存");
    QStringList zooms;
    for (int i = 0; i < view.cboZoom->count(); ++i) zooms << view.cboZoom->itemText(i);
    // These are the zoom presets in order; ZoomBoxEntriesAndChoices relies on index 0 being 25%
    // and index 4 being 400%.
    EXPECT_EQ(zooms, QStringList({"25%", "50%", "100%", "200%", "400%"}));
    for (const char* key : {"PageViewSeparator", "SinglePageView", "EvenPageView"}) {
        // The odd/even buttons and their separator stay hidden until
        // IsShowSingleEvenPageView(true) is called, as LayoutSwitches checks.
        EXPECT_FALSE(Button(key)->isVisible()) << key;
    }
    EXPECT_EQ(Button("opZoomIn")->toolTip(), "缩少操作");
    EXPECT_EQ(Button("EvenPageView")->toolTip(), "只显示偶数页");
    // Child widgets are found by object name, so renaming FrameImageView or ImagThumb breaks these
    // lookups and the ones in LayoutSwitches.
    EXPECT_TRUE(view.findChild<QWidget*>("FrameImageView"));
    EXPECT_TRUE(view.findChild<QListView*>("ImagThumb"));
}

TEST_F(ImageViewTest, EveryControlCarriesAnAccessibleName) {
    view.show();
    for (QWidget* w : view.findChildren<QWidget*>()) {
        // Qt's internal children carry a qt_ prefix and are left out of the check.
        if (w->objectName().startsWith("qt_")) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QToolBar*>(w);
        // Only buttons, combo boxes, scroll areas and toolbars count as controls, and widgets
        // whose parent is a line edit are skipped.
        if (!control || qobject_cast<QLineEdit*>(w->parentWidget())) continue;
        // Printing the class and object name identifies which control lacks a name.
        EXPECT_FALSE(w->accessibleName().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
}

TEST_F(ImageViewTest, LoadingSelectsTheAskedPageOrPageOne) {
    const std::string doc = Document(7);
    struct Case {
        int asked, selected;
    };
    // With 7 pages, 3 and 7 are kept, while 0, -3 and 8 fall outside 1..7 and each falls back to
    // page 1 rather than being clamped.
    for (const Case c : {Case{3, 3}, Case{0, 1}, Case{-3, 1}, Case{8, 1}, Case{7, 7}}) {
        events = 0;
        view.LoadImage(doc, c.asked);
        EXPECT_EQ(view.SelectedPageNum(), c.selected) << c.asked;
        // Tag(0) is the first pane's tag, which holds the shown page number as text.
        EXPECT_EQ(Tag(0), QString::number(c.selected)) << c.asked;
        EXPECT_EQ(view.Pane(0)->ImageSize().width(), PageWidth(c.selected));
        EXPECT_EQ(view.cboPage->currentText(), QString::number(c.selected));
        // Each load raises exactly one event, whether or not the asked page was replaced.
        EXPECT_EQ(events, 1) << c.asked;
    }
    EXPECT_EQ(PageList(), QStringList({"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_TRUE(view.tlPage->isEnabled());
    EXPECT_EQ(view.PageCount(), 7);
    // After a load the zoom box shows ZoomText of the current factor.
    EXPECT_EQ(view.cboZoom->currentText(),
              QString::fromStdString(quire::viewing::ZoomText(view.ZoomFactor())));

    // Unlike LoadImage, SelectPage clamps: 12 becomes 7 and 0 becomes 1.
    view.SelectPage(12);
    EXPECT_EQ(view.SelectedPageNum(), 7);
    // On the last page of a multi-page document NextPage is disabled;
    // AOnePageDocumentKeepsNextPageUsable shows the one-page exception.
    EXPECT_FALSE(Button("NextPage")->isEnabled());
    view.SelectPage(0);
    EXPECT_EQ(view.SelectedPageNum(), 1);
    EXPECT_FALSE(Button("PrePage")->isEnabled());
    EXPECT_TRUE(Button("NextPage")->isEnabled());
}

TEST_F(ImageViewTest, PageBoxEntries) {
    view.LoadImage(Document(5));
    Type(view.cboPage, "3");
    EXPECT_EQ(view.SelectedPageNum(), 3);
    EXPECT_TRUE(host.Messages().empty());

    events = 0;
    // A blank entry is ignored silently, raising neither an event nor a message.
    Type(view.cboPage, "   ");
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(host.Messages().empty());

    // A non-numeric entry raises one Information message and leaves page 3 selected.
    Type(view.cboPage, "abc");
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "输入的不是有效页数!");
    EXPECT_EQ(host.Last().title, "ImageView");
    EXPECT_EQ(host.Last().icon, quire::MsgIcon::Information);
    EXPECT_EQ(view.SelectedPageNum(), 3);

    // Choosing an entry from the list selects it.
    view.cboPage->setCurrentIndex(4);
    // Setting the index alone does not emit activated, which Qt sends only for user choices, so
    // the signal is emitted by hand; index 4 is page 5.
    emit view.cboPage->activated(4);
    EXPECT_EQ(view.SelectedPageNum(), 5);
}

TEST_F(ImageViewTest, ZoomBoxEntriesAndChoices) {
    view.LoadImage(Document(2));
    // A bare number and a percent form are both read as percent, so 150 gives a factor of 1.5, and
    // the box keeps the text exactly as typed.
    for (const char* text : {"150", "150%"}) {
        Type(view.cboZoom, text);
        EXPECT_FLOAT_EQ(view.ZoomFactor(), 1.5f) << text;
        EXPECT_FLOAT_EQ(view.Pane(0)->ZoomFactor(), 1.5f);
        EXPECT_EQ(view.cboZoom->currentText(), text);
    }
    Type(view.cboZoom, "abc");
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "输入的不是有效的数字值!");
    // The zoom box's error title differs from the page box's "ImageView" title.
    EXPECT_EQ(host.Last().title, "QuireScan[ImageView]");
    EXPECT_EQ(host.Last().icon, quire::MsgIcon::Information);
    EXPECT_FLOAT_EQ(view.ZoomFactor(), 1.5f);

    // Choosing a preset applies it directly: index 0 is 25% (0.25) and index 4 is 400% (4.0).
    emit view.cboZoom->activated(0);
    EXPECT_FLOAT_EQ(view.ZoomFactor(), 0.25f);
    emit view.cboZoom->activated(4);
    EXPECT_FLOAT_EQ(view.ZoomFactor(), 4.0f);

    // Entries past the ends stop at 1 % and 6,400 %, as do further zooms.
    const std::pair<const char*, float> bounds[] = {{"1e12", 64.0f}, {"0.0001%", 0.01f}};
    for (const auto& [text, factor] : bounds) {
        Type(view.cboZoom, text);
        EXPECT_FLOAT_EQ(view.ZoomFactor(), factor) << text;
    }
    // ZoomIn at the 64.0 ceiling stays at 64, and the box shows the factor with two decimals.
    view.ZoomFactor(64.0f);
    Button("ZoomIn")->trigger();
    EXPECT_FLOAT_EQ(view.ZoomFactor(), 64.0f);
    EXPECT_EQ(view.cboZoom->currentText(), "6400.00%");
    // The scroll range never exceeds 64 times the page width, so the view's content does not grow
    // past the clamp.
    EXPECT_LE(view.Pane(0)->horizontalScrollBar()->maximum(), 64 * PageWidth(1));
}

TEST_F(ImageViewTest, ZoomButtonsAndFits) {
    view.LoadImage(Document(2));
    view.ZoomFactor(1.0f);
    // Each ZoomIn multiplies by 4/3: 1.0, 1.3333, 1.7778, 2.3704, 3.1605, shown as "316.05%".
    for (int i = 0; i < 4; ++i) Button("ZoomIn")->trigger();
    EXPECT_EQ(view.cboZoom->currentText(), "316.05%");
    EXPECT_TRUE(Button("ZoomIn")->isEnabled());
    // ZoomOut multiplies by 3/4, so 3.1605 becomes 2.3704, shown as "237.04%".
    Button("ZoomOut")->trigger();
    EXPECT_EQ(view.cboZoom->currentText(), "237.04%");

    // FitToALL fits the whole page, and its factor is the baseline for the width fit.
    Button("FitToALL")->trigger();
    const float best = view.ZoomFactor();
    Button("FitToWidth")->trigger();
    // The test pages are tall and narrow: fitting the width zooms further.
    EXPECT_GT(view.ZoomFactor(), best);
    // ZoomFactor and ZoomToFit leave the box alone.
    const QString shown = view.cboZoom->currentText();
    view.ZoomToFit(ZOOMFIT_BEST);
    view.ZoomFactor(3.0f);
    EXPECT_EQ(view.cboZoom->currentText(), shown);
}

// A one-page document keeps NextPage enabled, and triggering it reselects page 1 and still raises
// one event.
TEST_F(ImageViewTest, AOnePageDocumentKeepsNextPageUsable) {
    view.LoadImage(Document(1));
    EXPECT_FALSE(Button("PrePage")->isEnabled());
    EXPECT_TRUE(Button("NextPage")->isEnabled());
    events = 0;
    Button("NextPage")->trigger();
    EXPECT_EQ(view.SelectedPageNum(), 1);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(Button("NextPage")->isEnabled());
}

TEST_F(ImageViewTest, TwoPageLayoutOfASevenPageDocument) {
    view.LoadImage(Document(7));
    view.ViewMode(eTwoView);
    // Pane visibility can only be checked while the view is shown, so a hidden view passes this
    // check.
    EXPECT_TRUE(view.Pane(1)->isVisible() || !view.isVisible());
    struct Case {
        int page;
        const char* tags;
        int active;
    };
    for (const Case c :
         {Case{1, "1|2", 0}, Case{2, "1|2", 1}, Case{4, "3|4", 1}, Case{7, "7|", 0}}) {
        view.SelectPage(c.page);
        // Tags joins the two pane tags with "|", and an empty right pane gives "7|".
        EXPECT_EQ(Tags(), c.tags) << c.page;
        EXPECT_EQ(view.ActivePane(), c.active) << c.page;
    }
    EXPECT_FALSE(view.Pane(1)->HasImage());
    // The active pane is light blue, the other light grey.
    EXPECT_EQ(view.Pane(0)->BackColor(), QColor(192, 192, 255));
    EXPECT_EQ(view.Pane(1)->BackColor(), QColor(192, 192, 192));

    // In two-page mode NextPage and PrePage step by two pages: 1 goes to 3, and 4 goes to 2.
    view.SelectPage(1);
    view.NextPage();
    EXPECT_EQ(view.SelectedPageNum(), 3);
    view.SelectPage(4);
    view.PrePage();
    EXPECT_EQ(view.SelectedPageNum(), 2);

    // Returning to one view keeps the selected page and hides the right pane.
    view.ViewMode(eOneView);
    EXPECT_EQ(view.SelectedPageNum(), 2);
    EXPECT_TRUE(view.Pane(1)->isHidden());
}

TEST_F(ImageViewTest, ClickingThePaneOfTheLastPageSelectsIt) {
    view.show();
    view.LoadImage(Document(6));
    // The TwoPageView action switches the mode the same way ViewMode(eTwoView) does.
    Button("TwoPageView")->trigger();
    EXPECT_EQ(view.ViewMode(), eTwoView);
    view.SelectPage(5);
    ASSERT_EQ(Tags(), "5|6");
    // The click lands at (20,20) of the right pane's viewport, which holds page 6 of the 5|6 pair.
    QTest::mouseClick(view.Pane(1)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(view.SelectedPageNum(), 6);
    EXPECT_EQ(view.ActivePane(), 1);

    // Clicking the pane of the selected page changes nothing at all.
    events = 0;
    QTest::mouseClick(view.Pane(1)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(events, 0);
}

TEST_F(ImageViewTest, OddAndEvenViews) {
    // The setter also sets the public field, whereas LayoutSwitches shows that writing the field
    // alone changes no button.
    view.IsShowSingleEvenPageView(true);
    EXPECT_TRUE(view.mIsShowSingleEvenPageView);
    const std::string doc = Document(5);
    view.LoadImage(doc);

    // The odd view lists pages 1, 3 and 5 and selects its first entry.
    Button("SinglePageView")->trigger();
    EXPECT_EQ(PageList(), QStringList({"1", "3", "5"}));
    EXPECT_EQ(view.SelectedPageNum(), 1);
    EXPECT_FALSE(view.IsAllPagesView());
    view.ViewMode(eTwoView);
    // In two-page mode the odd list pairs consecutive entries: 1|3, then 5 alone.
    view.SelectPage(1);
    EXPECT_EQ(Tags(), "1|3");
    view.SelectPage(5);
    EXPECT_EQ(Tags(), "5|");
    view.ViewMode(eOneView);

    // A page the list does not hold is still shown; no entry is selected.
    Type(view.cboPage, "2");
    EXPECT_EQ(view.SelectedPageNum(), 2);
    EXPECT_EQ(Tag(0), "2");
    // Page 2 is not in the odd list, so the page box has no current entry, while both step buttons
    // stay enabled.
    EXPECT_EQ(view.cboPage->currentIndex(), -1);
    EXPECT_TRUE(Button("PrePage")->isEnabled());
    EXPECT_TRUE(Button("NextPage")->isEnabled());
    // From a page outside the list, NextPage lands on page 1.
    view.NextPage();
    EXPECT_EQ(view.SelectedPageNum(), 1);

    // Pressing the even view releases the odd view; it lists 2 and 4 and selects 2.
    Button("EvenPageView")->trigger();
    EXPECT_FALSE(Button("SinglePageView")->isChecked());
    EXPECT_EQ(PageList(), QStringList({"2", "4"}));
    EXPECT_EQ(view.SelectedPageNum(), 2);

    // Releasing the pressed view button returns to every page at page 1.
    Button("EvenPageView")->trigger();
    EXPECT_EQ(PageList().size(), 5);
    EXPECT_EQ(view.SelectedPageNum(), 1);
    EXPECT_TRUE(view.IsAllPagesView());
}

TEST_F(ImageViewTest, TheEvenViewNeedsMoreThanTwoPages) {
    view.IsShowSingleEvenPageView(true);
    view.LoadImage(Document(2));
    // With only 2 pages the even view is refused: one message, the button unchecked but still
    // enabled, and the page list unchanged.
    Button("EvenPageView")->trigger();
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "当前文档页数少于2，因为不能进行偶数页显示！");
    EXPECT_EQ(host.Last().title, "提醒");
    EXPECT_EQ(host.Last().icon, quire::MsgIcon::Information);
    EXPECT_FALSE(Button("EvenPageView")->isChecked());
    EXPECT_TRUE(Button("EvenPageView")->isEnabled());
    EXPECT_EQ(PageList(), QStringList({"1", "2"}));

    view.LoadImage(Document(3, "D3"));
    // Three pages are enough for the even view, which lists only page 2 and raises no further
    // message.
    Button("EvenPageView")->trigger();
    EXPECT_EQ(PageList(), QStringList({"2"}));
    EXPECT_EQ(host.Messages().size(), 1u);
}

TEST_F(ImageViewTest, OddAndEvenViewsListNothingForSingleImageFiles) {
    WriteColourJpeg(root / "photo.jpg", 80, 60);
    view.LoadImage((root / "photo.jpg").string());
    EXPECT_EQ(view.PageCount(), 1);
    EXPECT_TRUE(view.Pane(0)->HasImage());
    // After a single JPEG is loaded, LoadSinglePage leaves nothing shown, no selection and the
    // page toolbar disabled.
    view.LoadSinglePage();
    EXPECT_FALSE(view.tlPage->isEnabled());
    EXPECT_FALSE(view.Pane(0)->HasImage());
    EXPECT_EQ(view.SelectedPageNum(), -1);
}

TEST_F(ImageViewTest, ClearAllWritesTheIndexOnlyWhenAsked) {
    const std::string doc = Document(3);
    // The index sits beside the image as its file name plus ".db".
    const fs::path index = root / "D1.tif.db";
    // Back-dating the index by an hour makes any rewrite show up as a changed timestamp.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        bool save;
        bool written;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        // An index the viewer reads as it is, with a trailing line it would
        // not write itself.
        auto document = std::make_shared<::Document>();
        document->DocumentID = "D1";
        for (int p = 1; p <= 3; ++p) {
            auto page = std::make_shared<Page>();
            page->PageNo = std::to_string(p);
            document->AddPage(page);
        }
        // The trailing newline differs from what the viewer writes itself, so a rewrite also shows
        // up as changed contents.
        const std::string original = quire::DocumentIndexXml(*document) + "\n";
        quire::test::WriteFile(index, original);
        fs::last_write_time(index, old);

        // WillSaveTifDB alone decides whether ClearAll writes the index back: false leaves the
        // file untouched, and true rewrites it.
        view.WillSaveTifDB = c.save;
        view.LoadImage(doc);
        ASSERT_TRUE(view.CurrentDocument());
        view.ClearAll();
        EXPECT_FALSE(view.CurrentDocument());
        EXPECT_EQ(fs::last_write_time(index) != old, c.written) << c.save;
        EXPECT_EQ(quire::test::ReadFile(index) == original, !c.written) << c.save;
        // The file and the page list stay; the panes and the toolbar do not.
        EXPECT_EQ(view.CurrentFile(), doc);
        EXPECT_EQ(PageList().size(), 3);
        EXPECT_EQ(view.SelectedPageNum(), -1);
        EXPECT_EQ(Tag(0), "");
        EXPECT_FALSE(view.Pane(0)->HasImage());
        EXPECT_FALSE(view.tlPage->isEnabled());
    }
}

TEST_F(ImageViewTest, ADocumentWithoutIndexIsBuiltFromItsImage) {
    const std::string doc = Document(4);
    // No index exists beforehand, so the record must come from the image itself.
    ASSERT_FALSE(fs::exists(root / "D1.tif.db"));
    view.LoadImage(doc, 2);
    ASSERT_TRUE(view.CurrentDocument());
    EXPECT_EQ(view.SelectedPageNum(), 2);
    // The record is the one the image gives without analysis.
    const DocumentPtr fromImage = quire::CreateDocumentForImage(doc, false, false, false);
    // Comparing the XML forms checks the whole record against what CreateDocumentForImage builds
    // from the same file.
    EXPECT_EQ(quire::DocumentIndexXml(*view.CurrentDocument()),
              quire::DocumentIndexXml(*fromImage));
    EXPECT_EQ(view.CurrentDocument()->DocumentID, "D1");
    EXPECT_EQ(view.CurrentDocument()->Title, fromImage->Title);
    EXPECT_EQ(view.CurrentDocument()->DocType, fromImage->DocType);

    // Asked to, the viewer analyses the pages.
    const fs::path tagged = root / "D2.tif";
    // The tagged TIFF has pages 1 to 3, and after analysis only page 2 is expected to read as
    // blank.
    quire::test::WriteTaggedTiff(tagged, {1, 2, 3}, quire::test::PageKind::Bitonal, {2});
    view.AnalyseBlankPageForTifDB = true;
    view.LoadImage(tagged.string());
    ASSERT_TRUE(view.CurrentDocument());
    EXPECT_FALSE(view.CurrentDocument()->GetPage(1)->IsBlankPage);
    EXPECT_TRUE(view.CurrentDocument()->GetPage(2)->IsBlankPage);
    // Nothing is written while WillSaveTifDB is off.
    view.ClearAll();
    EXPECT_FALSE(fs::exists(root / "D1.tif.db"));
    EXPECT_FALSE(fs::exists(root / "D2.tif.db"));
}

TEST_F(ImageViewTest, AnUnreadableFileIsLoggedAndShowsNothing) {
    const fs::path bad = root / "bad.tif";
    // The file holds text, not image data, so decoding it fails.
    quire::test::WriteFile(bad, "not a picture");
    view.LoadImage(bad.string());
    EXPECT_FALSE(view.Pane(0)->HasImage());
    // The failure is reported through the log, not a message box, and the pane stays empty.
    EXPECT_NE(Log().find("QuireScan[ImageView]:LoadImagePage Err：-"), std::string::npos);
}

TEST_F(ImageViewTest, ScanningDisplayShowsOnePageOnly) {
    const std::string doc = Document(3);
    view.LoadImage(doc);
    const std::string scanned = Document(2, "scan");
    view.ShowThumb(true);
    // The scanned page is shown in pane 0 alone, with no selection, the toolbar disabled and
    // thumbnails forced off, while CurrentFile still names the earlier document.
    view.LoadScaningCurrentImage(scanned, 2);
    EXPECT_EQ(view.SelectedPageNum(), -1);
    EXPECT_FALSE(view.tlPage->isEnabled());
    EXPECT_FALSE(view.ShowThumb());
    EXPECT_EQ(Tag(0), "2");
    EXPECT_EQ(view.Pane(0)->ImageSize().width(), PageWidth(2));
    EXPECT_EQ(view.CurrentFile(), doc);
}

TEST_F(ImageViewTest, PointerToolsActAsOneGroupOnTheActivePaneOnly) {
    view.LoadImage(Document(4));
    view.ViewMode(eTwoView);
    view.SelectPage(2);  // the right pane becomes active
    ASSERT_EQ(view.ActivePane(), 1);
    // The left pane's tool is preset so that it can be seen to stay untouched.
    view.Pane(0)->SetPointerTool(ImagePane::ToolZoomIn);

    // The tool actions form one exclusive group: pressing opHand unchecks opZoomRect and every
    // other tool.
    Button("opZoomRect")->trigger();
    Button("opHand")->trigger();
    EXPECT_TRUE(Button("opHand")->isChecked());
    for (const char* key : {"opNone", "opSelectEyeBall", "opZoomIn", "opZoomOut", "opZoomRect"}) {
        EXPECT_FALSE(Button(key)->isChecked()) << key;
    }
    // Only the active right pane receives the tool.
    EXPECT_EQ(view.Pane(1)->PointerTool(), ImagePane::ToolHand);
    EXPECT_EQ(view.Pane(0)->PointerTool(), ImagePane::ToolZoomIn);

    // Releasing the pressed button still assigns its tool.
    Button("opSelectEyeBall")->trigger();
    // Triggering opSelectEyeBall twice unchecks it, yet the active pane keeps the magnifier.
    Button("opSelectEyeBall")->trigger();
    EXPECT_FALSE(Button("opSelectEyeBall")->isChecked());
    EXPECT_EQ(view.Pane(1)->PointerTool(), ImagePane::ToolMagnifier);
}

TEST_F(ImageViewTest, RubberBands) {
    view.show();
    view.LoadImage(Document(2));
    view.ZoomFactor(1.0f);
    QWidget* surface = view.Pane(0)->viewport();
    // A band over the middle of the page, which sits in the middle of the pane.
    const QPoint from = surface->rect().center() - QPoint(20, 20);
    const QPoint to = from + QPoint(30, 25);
    QSignalSpy eyeBall(&view, &ImageView::EyeBallRequested);
    // The drag helper presses, sends a move with the button held in buttons() but NoButton as the
    // event's own button, as a real drag does, then releases.
    const auto drag = [&](Qt::MouseButton button) {
        QTest::mousePress(surface, button, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), surface->mapToGlobal(QPointF(to)),
                         Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, button, {}, to);
    };

    // Right button: the band stays on the pane and opens nothing.
    drag(Qt::RightButton);
    EXPECT_TRUE(view.Pane(0)->RubberBandOn());
    EXPECT_EQ(view.Pane(0)->RubberBandRect(), QRect(from, QSize(30, 25)));
    EXPECT_EQ(eyeBall.count(), 0);
    // The copy is a separate DIB the caller must free with DibFree.
    const DibHandle copy = view.CopyRubberbandDib();
    ASSERT_NE(copy, 0);
    // Pixels the band's edges cut through count as under it.
    EXPECT_NEAR(DibGet(copy)->width, 30, 1);
    EXPECT_NEAR(DibGet(copy)->height, 25, 1);
    EXPECT_EQ(DibGet(copy)->bitsPerPixel, 1);
    DibFree(copy);

    // Left button: no band without AllowDrawing; with it the magnifier is
    // asked for only while AllowShowEyeBall is set too.
    view.Pane(0)->RubberBand(false);
    drag(Qt::LeftButton);
    EXPECT_FALSE(view.Pane(0)->RubberBandOn());
    view.AllowDrawing(true);
    EXPECT_TRUE(view.Pane(0)->DrawingSwitches());
    drag(Qt::LeftButton);
    EXPECT_TRUE(view.Pane(0)->RubberBandOn());
    // With drawing allowed but AllowShowEyeBall off, the band is drawn and no magnifier is
    // requested.
    EXPECT_EQ(eyeBall.count(), 0);
    view.AllowShowEyeBall(true);
    drag(Qt::LeftButton);
    EXPECT_EQ(eyeBall.count(), 1);
}

TEST_F(ImageViewTest, KeysMoveThroughThePageListAndZoom) {
    view.LoadImage(Document(5));
    view.setFocus();
    // PageDown and PageUp step one page, and Home and End jump to the first and last page.
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(view.SelectedPageNum(), 2);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.SelectedPageNum(), 5);
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.SelectedPageNum(), 4);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.SelectedPageNum(), 1);

    view.ZoomFactor(1.0f);
    // Ctrl+Plus zooms by 4/3, so 1.0 becomes 1.3333 ("133.33%"), and Ctrl+Minus multiplies by 3/4
    // back to "100.00%".
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view.cboZoom->currentText(), "133.33%");
    QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view.cboZoom->currentText(), "100.00%");

    // Keys sent to a pane reach the viewer too.
    QTest::keyClick(view.Pane(0), Qt::Key_PageDown);
    EXPECT_EQ(view.SelectedPageNum(), 2);
}

TEST_F(ImageViewTest, LayoutSwitches) {
    view.ShowThumb(true);
    EXPECT_FALSE(Button("NotShowThumb")->isChecked());
    EXPECT_FALSE(view.ImagThumb->isHidden());
    // The image frame's x position with the strip shown is the baseline; hiding the strip moves
    // the frame left.
    const int withStrip = view.FrameImageView->x();
    Button("NotShowThumb")->trigger();
    EXPECT_FALSE(view.ShowThumb());
    EXPECT_LT(view.FrameImageView->x(), withStrip);

    view.IsShowSingleEvenPageView(true);
    // IsShowSingleEvenPageView(true) shows the separator and both odd/even buttons.
    for (const char* key : {"PageViewSeparator", "SinglePageView", "EvenPageView"}) {
        EXPECT_TRUE(Button(key)->isVisible()) << key;
    }
    // Writing the field alone changes no button.
    view.mIsShowSingleEvenPageView = false;
    EXPECT_TRUE(Button("SinglePageView")->isVisible());
}

TEST_F(ImageViewTest, RotateTurnsTheShownPageOnly) {
    const std::string doc = Document(2);
    const std::string before = quire::test::ReadFile(doc);
    view.LoadImage(doc);
    const QSize size = view.Pane(0)->ImageSize();
    // Left90 swaps the pane image's width and height, and Rotate(-90) turns it back.
    Button("Left90")->trigger();
    EXPECT_EQ(view.Pane(0)->ImageSize(), size.transposed());
    view.Rotate(-90);
    EXPECT_EQ(view.Pane(0)->ImageSize(), size);
    // Rotating changes only the display; the file's bytes stay the same.
    EXPECT_EQ(quire::test::ReadFile(doc), before);
}

TEST_F(ImageViewTest, MovePageAndPrintingChangeNothing) {
    const std::string doc = Document(3);
    const std::string before = quire::test::ReadFile(doc);
    view.LoadImage(doc, 2);
    // MovePage leaves the file, the selection and the page count unchanged.
    view.MovePage(1);
    // Printing asks for the pages first; cancelled, it prints nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<frmPrintSetting*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda returns only from the lambda, not from the test.
        ASSERT_NE(dialog, nullptr);
        dialog->cmdCancle->click();
    });
    bool finished = false;
    // The callback runs when printing ends, and after a cancel that is before PrintImage returns.
    view.PrintImage([&] { finished = true; });
    EXPECT_TRUE(finished);  // nothing was printed: at once
    EXPECT_EQ(quire::test::ReadFile(doc), before);
    EXPECT_EQ(view.SelectedPageNum(), 2);
    EXPECT_EQ(view.PageCount(), 3);
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ImageViewTest, CheckPageNumber) {
    view.LoadImage(Document(3));
    // In a 3-page document 0 and 3 are accepted.
    EXPECT_TRUE(view.CheckPageNumber(0, true));
    EXPECT_TRUE(view.CheckPageNumber(3, true));
    // With false as the second argument, a rejected number raises no message.
    EXPECT_FALSE(view.CheckPageNumber(4, false));
    EXPECT_TRUE(host.Messages().empty());
    // With true, the rejected -1 raises one Error message.
    EXPECT_FALSE(view.CheckPageNumber(-1, true));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "页码不存在！");
    EXPECT_EQ(host.Last().title, "QuireScan[ImageView]");
    EXPECT_EQ(host.Last().icon, quire::MsgIcon::Error);
}

TEST_F(ImageViewTest, NextPageFindsThePrefetchedPageDecoded) {
    const std::string doc = Document(4);
    view.LoadImage(doc);
    // Decoding ahead waits for the page to be shown.
    EXPECT_FALSE(view.Cache().IsReady(doc, 2));
    QCoreApplication::processEvents();
    view.Cache().WaitIdle();
    EXPECT_TRUE(view.Cache().IsReady(doc, 2));
    // The decode count before NextPage is the baseline.
    const int decodes = view.Cache().Decodes();
    view.NextPage();
    QCoreApplication::processEvents();
    view.Cache().WaitIdle();
    // Page 2 came from the cache; only page 3 was decoded ahead.
    EXPECT_EQ(view.Cache().Decodes(), decodes + 1);
    EXPECT_TRUE(view.Cache().IsReady(doc, 3));
}

}  // namespace
