// The magnifier: its surface, its window, and the viewer opening it on a
// finished left-button band.

#include <gtest/gtest.h>

#include <QMouseEvent>

#include "ViewerFixture.h"
#include "barcode/ImageFile.h"
#include "scan/viewing/ImageEyeball.h"
#include "scan/viewing/ViewGeometry.h"
#include "scan/viewing/frmEyeBall.h"

namespace fs = std::filesystem;
using namespace viewing::test;
using quire::viewing::TwipsToPixels;

namespace {

// Pairs gtest with ViewerFixture, which supplies the view and the helpers used below.
struct EyeBallTest : ::testing::Test, ViewerFixture {
    // A band with the left button from `from`, `size` pixels across.
    void Band(const QPoint& from, const QSize& size) {
        // Bands are drawn on the first pane's viewport, which receives the viewer's mouse input.
        QWidget* surface = view.Pane(0)->viewport();
        const QPoint to = from + QPoint(size.width(), size.height());
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        // The move is built by hand so that it carries the left button as held, as a drag does.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), surface->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
    }
};

TEST_F(EyeBallTest, TheWindowHoldsOneSurfaceFilledByItsPane) {
    frmEyeBall window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "区域放大");
    const double dx = window.logicalDpiX();
    const double dy = window.logicalDpiY();
    // The window and its surface are laid out in twips and converted with the window's logical
    // DPI, so the expected sizes follow the screen.
    EXPECT_EQ(window.size(), QSize(TwipsToPixels(4890, dx), TwipsToPixels(2490, dy)));
    ASSERT_TRUE(window.ImageEyeball1);
    EXPECT_EQ(window.ImageEyeball1->objectName(), "ImageEyeball1");
    EXPECT_EQ(window.ImageEyeball1->geometry(),
              QRect(TwipsToPixels(30, dx), TwipsToPixels(30, dy), TwipsToPixels(4815, dx),
                    TwipsToPixels(2415, dy)));
    // The pane fills the surface and follows it when the surface is resized.
    EXPECT_EQ(window.ImageEyeball1->Img->geometry(), window.ImageEyeball1->rect());
    window.ImageEyeball1->resize(100, 50);
    EXPECT_EQ(window.ImageEyeball1->Img->geometry(), QRect(0, 0, 100, 50));
}

TEST_F(EyeBallTest, AFileIsFittedAndABitmapShownAtItsOwnSize) {
    ImageEyeball eyeball;
    eyeball.setObjectName("ImageEyeball1");
    eyeball.resize(300, 200);
    // A file page is fitted into the 300 × 200 surface, which raises the zoom above 1.
    eyeball.ShowEyeBallFromImage(Document(2));
    ASSERT_TRUE(eyeball.Img->HasImage());
    EXPECT_EQ(eyeball.Img->ImageSize(), QSize(PageWidth(1), 120));
    EXPECT_GT(eyeball.Img->ZoomFactor(), 1.0f);

    // A bitmap keeps the zoom and shows its own pixels.
    eyeball.Img->SetZoomFactor(1.0f);
    // The handle is freed right after it is shown, and the picture stays shown.
    const quire::imaging::PixPtr ruled = RuledPix(40, 30, {3}, {5});
    const DibHandle dib = DibCreate(DibFromPix(ruled.get()));
    eyeball.ShowEyeBallFromDIB(dib);
    DibFree(dib);
    EXPECT_EQ(eyeball.Img->ImageSize(), QSize(40, 30));
    EXPECT_FLOAT_EQ(eyeball.Img->ZoomFactor(), 1.0f);
    EXPECT_EQ(eyeball.Img->FileName(), "");
    const DibHandle copy = [&] {
        // A band over the whole viewport copies back everything shown, so the pixels can be
        // checked.
        eyeball.Img->RubberBand(true, 0, 0);
        eyeball.Img->RubberBandExtend(eyeball.Img->viewport()->width(),
                                      eyeball.Img->viewport()->height());
        return eyeball.Img->CopyRubberbandDib();
    }();
    ASSERT_NE(copy, 0);
    const DibRecord* shown = DibGet(copy);
    ASSERT_EQ(shown->width, 40);
    // Reads one pixel of the 1-bit copy, with rows bytesPerLine apart and the leftmost pixel in
    // the top bit: x = 5 is bit 2 of byte 0.
    const auto ink = [&](int x, int y) {
        return (shown->pixels[static_cast<std::size_t>(y * shown->bytesPerLine + x / 8)] >>
                (7 - x % 8)) &
               1;
    };
    // Ink lies along column 5 and along row 3, and there is none where neither crosses.
    EXPECT_EQ(ink(5, 10), 1);
    EXPECT_EQ(ink(20, 3), 1);
    EXPECT_EQ(ink(20, 10), 0);
    DibFree(copy);

    // Failures are logged under the library title with the control's name.
    eyeball.ShowEyeBallFromDIB(0);
    eyeball.ShowEyeBallFromImage((root / "missing.tif").string());
    const std::string log = Log();
    EXPECT_NE(log.find("QuireScan:ImageEyeball1-QuireScan-empty bitmap handle"), std::string::npos);
    const std::string entry = "QuireScan:ImageEyeball1-QuireScan-";
    int entries = 0;
    // Counts every occurrence of the entry prefix.
    for (auto at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) {
        ++entries;
    }
    // Exactly one entry per failure, and neither reaches the host as a message box.
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(EyeBallTest, ABandOpensTheMagnifierOnlyWithBothSwitches) {
    view.show();
    view.LoadImage(Document(2));
    view.ZoomFactor(1.0f);
    // Every band starts 20 pixels up and left of the viewport's centre, at zoom 1, so band pixels
    // equal image pixels.
    const QPoint from = view.Pane(0)->viewport()->rect().center() - QPoint(20, 20);
    struct Case {
        bool drawing, eyeBall, opens;
    };
    // Neither switch alone is enough; only the third case, with both on, opens the window.
    for (const Case c :
         {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        view.AllowDrawing(c.drawing);
        view.AllowShowEyeBall(c.eyeBall);
        Band(from, QSize(30, 25));
        EXPECT_EQ(view.EyeBallWindow() != nullptr, c.opens) << c.drawing << c.eyeBall;
    }
    frmEyeBall* window = view.EyeBallWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    // The magnifier is a separate top-level window, yet it is owned by the view.
    EXPECT_EQ(window->parentWidget(), &view);
    // Pixels the band's edges cut through count as under it.
    EXPECT_NEAR(window->ImageEyeball1->Img->ImageSize().width(), 30, 1);

    // A second band replaces the picture in the same window; after the
    // operator closed it, the next band shows it again.
    Band(from, QSize(20, 15));
    EXPECT_EQ(view.EyeBallWindow(), window);
    EXPECT_NEAR(window->ImageEyeball1->Img->ImageSize().width(), 20, 1);
    EXPECT_NEAR(window->ImageEyeball1->Img->ImageSize().height(), 15, 1);
    window->close();
    EXPECT_FALSE(window->isVisible());
    Band(from, QSize(10, 10));
    EXPECT_EQ(view.EyeBallWindow(), window);
    EXPECT_TRUE(window->isVisible());
    // Only one magnifier ever exists under the view.
    EXPECT_EQ(view.findChildren<frmEyeBall*>().size(), 1);
}

}  // namespace
