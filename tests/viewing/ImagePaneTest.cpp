/*
 * Checks ImagePane on real pages written into a temporary directory: Group 4 TIFFs drawn with
 * ruled lines, a colour JPEG and a file that is not a picture. Each test sizes and shows the pane,
 * sets the page number and then the file name, and then checks zoom factors, scroll bar ranges,
 * the pointer tools, the rubber band copy or grabbed viewport pixels. The fixture owns the
 * directory, a page cache and the pane built over that cache, so every test starts with an empty
 * cache. Decoding off the calling thread is checked by polling Pending with a bounded wait.
 */
#include "scan/viewing/ImagePane.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ViewingFixtures.h"
#include "support/TempDir.h"

using namespace viewing::test;
namespace fs = std::filesystem;

namespace {

struct ImagePaneTest : ::testing::Test {
    quire::test::TempDir dir;
    quire::viewing::PageCache cache;
    ImagePane pane{0, cache};

    // The pane is resized and shown before the file is set, so a later fit has a real viewport to
    // measure. The page number goes in before the file name, the same order every test here uses.
    void Show(const fs::path& file, QSize size) {
        pane.resize(size);
        pane.show();
        pane.SetPageNumber(1);
        pane.SetFileName(file.string());
    }

    // Writes over ruled.tif on every call. Lines sit at the rows and columns that Every yields for
    // each step. A failed write is reported, but the test goes on.
    std::string RuledDocument(int width, int height, int rowStep, int columnStep) {
        const fs::path path = dir / "ruled.tif";
        auto pix = RuledPix(width, height, Every(rowStep, height), Every(columnStep, width));
        EXPECT_EQ(pixWriteTiff(path.c_str(), pix.get(), IFF_TIFF_G4, "w"), 0);
        return path.string();
    }
};

// Mean grey of a row or column of the shown picture, between `from` and `to`.
double MeanGrey(const QImage& shot, bool row, int at, int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) sum += qGray(row ? shot.pixel(i, at) : shot.pixel(at, i));
    // Divides by to - from, so callers must pass from < to. With `row` set, `at` is a y and i runs
    // along x; otherwise `at` is an x and i runs down the column.
    return sum / (to - from);
}

TEST_F(ImagePaneTest, EveryThinLineOfABitonalPageStaysVisibleAtFit) {
    constexpr int kWidth = 1700, kHeight = 2200, kRowStep = 23, kColumnStep = 29;
    Show(RuledDocument(kWidth, kHeight, kRowStep, kColumnStep), QSize(400, 520));
    pane.ZoomToFit(2);
    const double f = pane.ZoomFactor();
    // A factor below 0.25 makes sure the page is shrunk by more than four, where one-pixel lines
    // can drop out of a scaled bitonal page.
    ASSERT_LT(f, 0.25);
    const QImage shot = pane.viewport()->grab().toImage();
    // A ratio of 1 keeps grabbed pixels one-to-one with the pane coordinates computed below.
    ASSERT_EQ(shot.devicePixelRatio(), 1.0);
    // Where the picture sits in the pane.
    const QPointF origin = -pane.PaneToImage(QPointF(0, 0)) * f;
    // left and top round the page edge inward, and right and bottom stop one pixel short of it, so
    // every sampled span lies on the page. For example, origin.x 12.3 and f 0.2 give left 13 and
    // right int(12.3 + 340) - 1 = 351.
    const int left = static_cast<int>(std::ceil(origin.x()));
    const int right = static_cast<int>(origin.x() + kWidth * f) - 1;
    const int top = static_cast<int>(std::ceil(origin.y()));
    const int bottom = static_cast<int>(origin.y() + kHeight * f) - 1;
    // Maps an image coordinate to the pane pixel that holds it, by flooring the scaled offset from
    // the picture's origin.
    const auto paneAt = [&](double origin1, int imagePos) {
        return static_cast<int>(std::floor(origin1 + imagePos * f));
    };

    // The grey of a row or column between lines, for comparison.
    const double plainRow = MeanGrey(shot, true, paneAt(origin.y(), kRowStep / 2), left, right);
    const double plainColumn =
        MeanGrey(shot, false, paneAt(origin.x(), kColumnStep / 2), top, bottom);
    int lost = 0;
    for (int y : Every(kRowStep, kHeight)) {
        const int r = paneAt(origin.y(), y);
        double darkest = 255;
        // Looks at the mapped row and one on either side, because the line's scaled position can
        // round to a neighbouring pane pixel. Rows outside the page span are skipped.
        for (int d = -1; d <= 1; ++d) {
            if (r + d >= top && r + d < bottom) {
                darkest = std::min(darkest, MeanGrey(shot, true, r + d, left, right));
            }
        }
        // A line counts as lost unless its darkest nearby row is at least 20 grey levels darker
        // than the plain row.
        if (darkest > plainRow - 20) ++lost;
    }
    for (int x : Every(kColumnStep, kWidth)) {
        const int c = paneAt(origin.x(), x);
        double darkest = 255;
        for (int d = -1; d <= 1; ++d) {
            if (c + d >= left && c + d < right) {
                darkest = std::min(darkest, MeanGrey(shot, false, c + d, top, bottom));
            }
        }
        if (darkest > plainColumn - 20) ++lost;
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(ImagePaneTest, FitsFollowResizesUntilAZoomIsSet) {
    Show(RuledDocument(400, 800, 50, 50), QSize(200, 200));
    pane.ZoomToFit(2);
    // The 400 x 800 page is limited by height: 200 / 800 = 0.25. After growing to 200 x 300, the
    // fit follows to 300 / 800 = 0.375, and the width of 150 still fits.
    EXPECT_NEAR(pane.ZoomFactor(), 200.0 / 800, 0.001);
    pane.resize(200, 300);
    EXPECT_NEAR(pane.ZoomFactor(), 300.0 / 800, 0.001);
    EXPECT_EQ(pane.verticalScrollBar()->maximum(), 0);

    // Fitting the width of a tall page leaves room for the vertical bar.
    pane.ZoomToFit(0);
    // At 0.5 the 400-pixel page would fill the whole 200 pixels. The factor ends up below that
    // because the vertical bar takes part of the width.
    EXPECT_LT(pane.ZoomFactor(), 0.5f);
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 0);

    // An explicit zoom stops the fit from following resizes, so the factor stays 1.0 after the
    // resize.
    pane.SetZoomFactor(1.0f);
    pane.resize(300, 300);
    EXPECT_FLOAT_EQ(pane.ZoomFactor(), 1.0f);

    // From a zoom with both bars, fitting the page leaves neither, although
    // the viewport still has the size the bars left it.
    ASSERT_GT(pane.horizontalScrollBar()->maximum(), 0);
    pane.ZoomToFit(2);
    EXPECT_EQ(pane.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(pane.verticalScrollBar()->maximum(), 0);
}

TEST_F(ImagePaneTest, PointerToolsZoomAndPan) {
    Show(RuledDocument(800, 800, 50, 50), QSize(200, 200));
    pane.SetZoomFactor(1.0f);
    QSignalSpy zoomed(&pane, &ImagePane::ZoomChanged);
    QWidget* surface = pane.viewport();

    pane.SetPointerTool(ImagePane::ToolZoomIn);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    // One zoom-in click at factor 1 gives 4/3. Zooming out divides by the same step, so the factor
    // is compared with a tolerance.
    EXPECT_FLOAT_EQ(pane.ZoomFactor(), 4.0f / 3.0f);
    pane.SetPointerTool(ImagePane::ToolZoomOut);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_NEAR(pane.ZoomFactor(), 1.0f, 1e-5);
    // Other buttons and modifiers leave the tool alone.
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 100));
    EXPECT_NEAR(pane.ZoomFactor(), 1.0f, 1e-5);
    // Only the two clicks that changed the zoom emitted ZoomChanged; the right click and the shift
    // click emitted nothing.
    EXPECT_EQ(zoomed.count(), 2);

    pane.SetPointerTool(ImagePane::ToolHand);
    pane.ScrollTo(QPoint(100, 100));
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(100, 100));
    // The move event is built by hand so its buttons carry the held left button, as a real drag
    // would.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 60), surface->mapToGlobal(QPointF(70, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(70, 60));
    // Dragging the page from (100, 100) to (70, 60) moves the content by (-30, -40), so the scroll
    // position moves the other way, from (100, 100) to (130, 140).
    EXPECT_EQ(pane.ScrollPosition(), QPoint(130, 140));

    pane.SetPointerTool(ImagePane::ToolZoomRect);
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(20, 20));
    QMouseEvent drag(QEvent::MouseMove, QPointF(70, 70), surface->mapToGlobal(QPointF(70, 70)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &drag);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(70, 70));
    // A 50-pixel square now fills the 200-pixel pane (less its scroll bars).
    EXPECT_GT(pane.ZoomFactor(), 3.0f);
    // The rectangle zoom emitted one more ZoomChanged, for three in all.
    EXPECT_EQ(zoomed.count(), 3);
}

TEST_F(ImagePaneTest, ControlWheelZoomsAndTheWheelScrolls) {
    Show(RuledDocument(800, 800, 50, 50), QSize(200, 200));
    pane.SetZoomFactor(1.0f);
    QWidget* surface = pane.viewport();
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        // An angle delta of -120 is one wheel notch toward the user.
        QWheelEvent event(QPointF(100, 100), surface->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &event);
    };
    wheel(Qt::NoModifier);
    EXPECT_GT(pane.ScrollPosition().y(), 0);
    EXPECT_FLOAT_EQ(pane.ZoomFactor(), 1.0f);
    wheel(Qt::ControlModifier);
    // The control wheel zooms out by the inverse of the 4/3 step: 1 / (4/3) = 0.75.
    EXPECT_NEAR(pane.ZoomFactor(), 0.75f, 1e-5);
}

TEST_F(ImagePaneTest, TheBandCopiesPicturePixels) {
    Show(RuledDocument(800, 800, 50, 50), QSize(200, 200));
    // With no band drawn, the copy returns 0.
    EXPECT_EQ(pane.CopyRubberbandDib(), 0);
    for (float zoom : {1.0f, 2.0f}) {
        pane.SetZoomFactor(zoom);
        pane.ScrollTo(QPoint(0, 0));
        pane.RubberBand(true, 10, 10);
        pane.RubberBandExtend(60, 50);
        const DibHandle dib = pane.CopyRubberbandDib();
        ASSERT_NE(dib, 0);
        // The band from (10, 10) to (60, 50) covers 50 x 40 pane pixels, which is 50 / zoom by 40
        // / zoom picture pixels: 50 x 40 at zoom 1 and 25 x 20 at zoom 2.
        EXPECT_EQ(DibGet(dib)->width, static_cast<int>(50 / zoom)) << zoom;
        EXPECT_EQ(DibGet(dib)->height, static_cast<int>(40 / zoom)) << zoom;
        // Each copied DIB belongs to the caller and is freed on every pass.
        DibFree(dib);
    }
    pane.RubberBand(false);
    EXPECT_EQ(pane.CopyRubberbandDib(), 0);
}

TEST_F(ImagePaneTest, AnUnreadablePageLeavesThePaneEmpty) {
    quire::test::WriteFile(dir / "bad.tif", "not a picture");
    pane.SetPageNumber(1);
    // SetFileName throws on the unreadable page. The pane must still be left without an image and
    // with a depth of 0.
    EXPECT_ANY_THROW(pane.SetFileName((dir / "bad.tif").string()));
    EXPECT_FALSE(pane.HasImage());
    EXPECT_EQ(pane.BitsPerPixel(), 0);
}

}  // namespace

namespace {

bool WaitWhilePending(const ImagePane& pane) {
    // Waits at most 2000 x 5 ms, about ten seconds. qWait runs the event loop, so the finished
    // page can reach the pane; the result says whether loading ended.
    for (int i = 0; i < 2000 && pane.Pending(); ++i) QTest::qWait(5);
    return !pane.Pending();
}

// A colour page of 28 MB decoded is decoded and scaled on a worker: the
// pane takes the name at once and shows the page when it is ready, fitted.
TEST_F(ImagePaneTest, ABigPageIsDecodedOnAWorkerAndShownWhenReady) {
    const fs::path big = dir / "big.jpg";
    WriteColourJpeg(big, 2700, 2600);
    Show(big, QSize(400, 300));
    pane.ZoomToFit(2);
    // Right after Show, the name is taken but the page is still pending and not yet shown.
    EXPECT_TRUE(pane.Pending());
    EXPECT_FALSE(pane.HasImage());
    ASSERT_TRUE(WaitWhilePending(pane));
    EXPECT_EQ(pane.ImageSize(), QSize(2700, 2600));
    // Fitting 2700 x 2600 into 400 x 300 gives at most 300 / 2600, about 0.115.
    EXPECT_LT(pane.ZoomFactor(), 0.2f);
    // The screen copy is there: the middle of the pane is page, not
    // background.
    const QImage shot = pane.viewport()->grab().toImage();
    // The centre pixel must differ from the background colour, which shows that a scaled screen
    // copy was drawn.
    EXPECT_NE(shot.pixelColor(shot.width() / 2, shot.height() / 2), pane.BackColor());

    // Cached now: shown at once.
    pane.SetFileName(big.string());
    EXPECT_TRUE(pane.HasImage());
}

}  // namespace
