/*
 * Checks the thumbnail strip and its helpers. The strip holds numbered items, each naming a file,
 * a page and a caption. It reports clicks and its own drops without moving anything, and renders
 * pictures in the background for the items near the screen; tests poll PicturesReady with qWaitFor
 * until they arrive. ReadThumbPage and RenderThumbPage turn pages of TIFF, JPEG, PNG and BMP files
 * into reduced pictures. ThumbCache keeps recent pictures within a byte budget and can find a page
 * again by a content digest after its file changes.
 */
#include "scan/viewing/ThumbStrip.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <functional>
#include <memory>

#include "ViewingFixtures.h"
#include "scan/imaging/TiffFile.h"
#include "scan/viewing/ThumbCache.h"
#include "scan/viewing/ThumbPicture.h"
#include "scan/viewing/ThumbRenderer.h"
#include "support/TempDir.h"

using namespace quire::viewing;
using namespace viewing::test;
namespace fs = std::filesystem;

namespace {

// Milliseconds each qWaitFor allows for background rendering.
constexpr int kWait = 20000;

// Bitonal pages 120 pixels high of the given widths, a black frame on
// white.
void WriteWidths(const fs::path& path, const std::vector<int>& widths) {
    fs::remove(path);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        PIX* pix = pixCreate(widths[i], 120, 1);
        // Each page is set black, then cleared inside a 5-pixel frame.
        pixSetAll(pix);
        BOX* white = boxCreate(5, 5, widths[i] - 10, 110);
        pixClearInRect(pix, white);
        boxDestroy(&white);
        // Page 1 creates the file and the later pages are appended.
        ASSERT_EQ(pixWriteTiff(path.c_str(), pix, IFF_TIFF_G4, i == 0 ? "w" : "a"), 0);
        pixDestroy(&pix);
    }
}

struct Rgb {
    int r, g, b;
};

// The colour of a quadrant: top left, top right, bottom left, bottom right.
using Quadrants = std::array<Rgb, 4>;

Rgb QuadrantColour(const Quadrants& q, int x, int y, int width, int height) {
    // Bottom half adds 2 and right half adds 1, matching the quadrant order. Example: at x 400, y
    // 300 of 700 x 520, both halves are passed, giving index 3, bottom right.
    return q[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}

enum class JpegLayout { Strips, Tiles, RgbStrips, GreyStrips };

// One JPEG-compressed TIFF page per entry of `pages`, as libtiff writes
// them: the tables kept apart, strips of 64 rows or tiles of 64 pixels.
void WriteJpegTiff(const fs::path& path, const std::vector<Quadrants>& pages, int width, int height,
                   JpegLayout layout) {
    // TIFFClose runs as the deleter, so the file is closed even when an ASSERT leaves early.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    ASSERT_TRUE(tif);
    TIFF* t = tif.get();
    const bool grey = layout == JpegLayout::GreyStrips;
    // Grey pages have one sample per pixel, all others three.
    const int spp = grey ? 1 : 3;
    for (const Quadrants& q : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
        if (grey) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        } else if (layout == JpegLayout::RgbStrips) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        } else {
            // With JPEGCOLORMODE_RGB, libtiff takes RGB rows and converts them to YCbCr itself
            // while compressing.
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        // Writes one byte for grey, taken from the red value, or three for colour.
        const auto pixel = [&](int x, int y, unsigned char* out) {
            const Rgb c = QuadrantColour(q, x, y, width, height);
            if (grey) {
                out[0] = static_cast<unsigned char>(c.r);
            } else {
                out[0] = static_cast<unsigned char>(c.r);
                out[1] = static_cast<unsigned char>(c.g);
                out[2] = static_cast<unsigned char>(c.b);
            }
        };
        if (layout == JpegLayout::Tiles) {
            constexpr int kTile = 64;
            TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
            // Always three bytes a pixel, since only the Tiles layout uses this branch and it is
            // never grey.
            std::vector<unsigned char> tile(kTile * kTile * 3);
            for (int ty = 0; ty < height; ty += kTile) {
                for (int tx = 0; tx < width; tx += kTile) {
                    for (int y = 0; y < kTile; ++y) {
                        for (int x = 0; x < kTile; ++x) {
                            // Tiles past the right or bottom edge are padded by repeating the last
                            // column or row. 700 x 520 needs 11 by 9 tiles.
                            pixel(std::min(tx + x, width - 1), std::min(ty + y, height - 1),
                                  &tile[static_cast<std::size_t>((y * kTile + x) * 3)]);
                        }
                    }
                    // TIFFWriteTile returns -1 on failure.
                    ASSERT_GE(TIFFWriteTile(t, tile.data(), static_cast<uint32_t>(tx),
                                            static_cast<uint32_t>(ty), 0, 0),
                              0);
                }
            }
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
            std::vector<unsigned char> row(static_cast<std::size_t>(width * spp));
            // Scanlines of a compressed strip image go to libtiff in row order, one call a row.
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    pixel(x, y, &row[static_cast<std::size_t>(x * spp)]);
                ASSERT_EQ(TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0), 1);
            }
        }
        // Ends this page's directory so the next page starts a new one.
        ASSERT_TRUE(TIFFWriteDirectory(t));
    }
}

// The picture's colour near the middle of each quadrant matches.
void ExpectQuadrants(const QImage& picture, const Quadrants& q, bool grey) {
    ASSERT_FALSE(picture.isNull());
    const int w = picture.width(), h = picture.height();
    // Samples the middle of each quadrant, away from the edges that JPEG blurs; the tolerance of
    // 24 allows for its loss.
    const QPoint centres[] = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i) {
        const QColor got = picture.pixelColor(centres[i]);
        const Rgb want = q[static_cast<std::size_t>(i)];
        EXPECT_NEAR(got.red(), want.r, 24) << "quadrant " << i;
        // A grey page was written from the red values alone, so only red is compared.
        if (!grey) {
            EXPECT_NEAR(got.green(), want.g, 24) << "quadrant " << i;
            EXPECT_NEAR(got.blue(), want.b, 24) << "quadrant " << i;
        }
    }
}

QImage Picture(const ThumbStrip& strip, int item) {
    // Items count from 1 and model rows from 0; the picture is the item's decoration pixmap.
    return strip.model()->index(item - 1, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
}

QRect Cell(const ThumbStrip& strip, int item) {
    return strip.visualRect(strip.model()->index(item - 1, 0));
}

void Fill(ThumbStrip& strip, const fs::path& file, int pages) {
    // Sets the count first, then each item with page i and caption i, then shows the items.
    strip.SetFillMode(3);
    strip.SetItemCount(pages);
    for (int i = 1; i <= pages; ++i) {
        strip.SetItem(i, file.string(), i);
        strip.SetCaption(i, QString::number(i));
    }
    strip.ShowItems(0, pages);
}

struct ThumbStripTest : ::testing::Test {
    quire::test::TempDir dir;
    fs::path doc = dir / "d.tif";
    ThumbStrip strip;
    ThumbStripTest() {
        strip.resize(180, 600);
        WriteDocument(doc, 5);
    }
    void ShowAndWait() {
        strip.show();
        // Fails the test when the pictures are not ready within kWait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip.PicturesReady(); }, kWait));
    }
};

// ---- Items

TEST_F(ThumbStripTest, HoldsNumberedItemsWithTheirPageAndCaption) {
    EXPECT_EQ(strip.accessibleName(), QStringLiteral("缩略图"));
    Fill(strip, doc, 5);
    EXPECT_EQ(strip.ItemCount(), 5);
    EXPECT_EQ(strip.FileName(), doc.string());
    EXPECT_EQ(strip.ItemFile(3), doc.string());
    EXPECT_EQ(strip.ItemPage(3), 3);
    EXPECT_EQ(strip.Caption(3), "3");

    // Removing shifts later items up: item 2 now holds page 3, and item 4 has caption "5".
    strip.RemoveItem(2);  // later items move up
    EXPECT_EQ(strip.ItemCount(), 4);
    EXPECT_EQ(strip.ItemPage(2), 3);
    EXPECT_EQ(strip.Caption(4), "5");

    // Growing adds empty items with no file and page 0; shrinking to 2 keeps the first two.
    strip.SetItemCount(6);  // new items are empty
    EXPECT_EQ(strip.ItemCount(), 6);
    EXPECT_EQ(strip.ItemFile(6), "");
    EXPECT_EQ(strip.ItemPage(6), 0);
    strip.SetItemCount(2);
    EXPECT_EQ(strip.ItemCount(), 2);
    EXPECT_EQ(strip.ItemPage(2), 3);

    // Numbers outside the strip change nothing and read as empty.
    strip.SetItem(9, doc.string(), 1);
    strip.SetCaption(0, "x");
    strip.RemoveItem(3);
    EXPECT_EQ(strip.ItemCount(), 2);
    EXPECT_EQ(strip.Caption(9), "");

    // An empty file name empties the strip.
    strip.SetFileName("");
    EXPECT_EQ(strip.ItemCount(), 0);
    EXPECT_EQ(strip.FileName(), "");
}

TEST_F(ThumbStripTest, SelectsAndScrollsItemsIntoView) {
    WriteDocument(doc, 40);
    Fill(strip, doc, 40);
    strip.show();
    strip.SelectItem(3, true);
    strip.SelectItem(5, true);
    EXPECT_EQ(strip.SelectedCount(), 2);
    strip.SelectItem(3, false);
    EXPECT_EQ(strip.SelectedCount(), 1);
    strip.ClearItemSelection();
    EXPECT_EQ(strip.SelectedCount(), 0);

    // In a strip 600 high, item 38 of 40 starts out of view.
    EXPECT_FALSE(strip.viewport()->rect().contains(Cell(strip, 38)));
    strip.ScrollToItem(38);
    EXPECT_TRUE(strip.viewport()->rect().contains(Cell(strip, 38)));
}

TEST_F(ThumbStripTest, PlainClicksAndEnterRaiseClickWhileArrowsMoveTheSelection) {
    Fill(strip, doc, 5);
    strip.show();
    // Click carries the item number as its first argument.
    QSignalSpy clicks(&strip, &ThumbStrip::Click);

    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, Cell(strip, 4).center());
    // takeFirst removes the signal, so the next count starts again from 0.
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toInt(), 4);
    EXPECT_EQ(strip.SelectedCount(), 1);

    // Ctrl widens the selection for a drag without going to the page.
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      Cell(strip, 2).center());
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(strip.SelectedCount(), 2);

    strip.ClearItemSelection();
    strip.SelectItem(2, true);
    QTest::keyClick(&strip, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(strip.SelectedCount(), 1);
    // Return raises Click for the item the Down arrow moved to, 3.
    QTest::keyClick(&strip, Qt::Key_Return);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toInt(), 3);
}

// ---- Dragging

// Sends what a drag over the strip's viewport delivers, ending at `pos`.
bool Drop(ThumbStrip& target, const QMimeData* mime, QPoint pos) {
    QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &move);
    QDropEvent drop(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &drop);
    // Reports whether the strip accepted the drop.
    return drop.isAccepted();
}

struct DropCase {
    const char* name;
    std::vector<int> selected;
    // Computes the drop point from the shown strip's geometry.
    std::function<QPoint(const ThumbStrip&)> where;
    // The first argument ThumbDrop is expected to carry.
    int insertBefore;
};

TEST_F(ThumbStripTest, ADropInsideTheStripReportsWhereAndWhatWasDragged) {
    // A point on the upper part of an item or its centre means before it, and its lower edge means
    // before the next. The gap above item 3 means before 3, and below the last item means count +
    // 1, which is 6.
    const std::vector<DropCase> cases = {
        {"top of item 4", {2}, [](auto& s) { return Cell(s, 4).topLeft() + QPoint(10, 3); }, 4},
        {"onto item 4", {2}, [](auto& s) { return Cell(s, 4).center(); }, 4},
        {"bottom of item 4",
         {2},
         [](auto& s) { return Cell(s, 4).bottomLeft() + QPoint(10, -3); },
         5},
        {"gap above item 3",
         {5},
         [](auto& s) { return QPoint(Cell(s, 3).center().x(), Cell(s, 3).top() - 2); },
         3},
        {"below the last item",
         {1},
         [](auto& s) { return Cell(s, 5).bottomLeft() + QPoint(10, 40); },
         6},
        {"several items onto item 1", {4, 1, 3}, [](auto& s) { return Cell(s, 1).center(); }, 1},
    };
    Fill(strip, doc, 5);
    // Taller so there is empty space below item 5.
    strip.resize(180, 1000);  // room below the last item
    strip.show();
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        strip.ClearItemSelection();
        for (int item : c.selected) strip.SelectItem(item, true);
        std::unique_ptr<QMimeData> mime(strip.DragMimeData());
        ASSERT_TRUE(mime);
        // A new spy for each case, so counts are per case.
        QSignalSpy drops(&strip, &ThumbStrip::ThumbDrop);
        EXPECT_TRUE(Drop(strip, mime.get(), c.where(strip)));
        ASSERT_EQ(drops.count(), 1);
        EXPECT_EQ(drops.at(0).at(0).toInt(), c.insertBefore);
        // The second argument is how many items were dragged.
        EXPECT_EQ(drops.at(0).at(1).toInt(), static_cast<int>(c.selected.size()));
        // DraggedItem lists the items in ascending order whatever the order of selection, so {4,
        // 1, 3} reads 1, 3, 4.
        std::vector<int> sorted = c.selected;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(strip.DraggedCount(), static_cast<int>(sorted.size()));
        for (int d = 0; d < strip.DraggedCount(); ++d) EXPECT_EQ(strip.DraggedItem(d), sorted[d]);
        // The strip itself moves nothing.
        EXPECT_EQ(strip.ItemPage(2), 2);
    }
}

TEST_F(ThumbStripTest, DropsFromAnotherStripOrWidgetAreRefused) {
    Fill(strip, doc, 5);
    strip.show();
    strip.SelectItem(1, true);
    std::unique_ptr<QMimeData> own(strip.DragMimeData());
    // A drop carrying this strip's own data is accepted.
    ASSERT_TRUE(Drop(strip, own.get(), Cell(strip, 3).center()));

    ThumbStrip other;
    Fill(other, doc, 5);
    other.SelectItem(2, true);
    std::unique_ptr<QMimeData> foreign(other.DragMimeData());
    QMimeData text;
    text.setText("2");
    QSignalSpy drops(&strip, &ThumbStrip::ThumbDrop);
    // Data from another strip and plain text are both refused, and neither raises ThumbDrop.
    EXPECT_FALSE(Drop(strip, foreign.get(), Cell(strip, 3).center()));
    EXPECT_FALSE(Drop(strip, &text, Cell(strip, 3).center()));
    EXPECT_EQ(drops.count(), 0);
    // The last drop of its own still answers.
    EXPECT_EQ(strip.DraggedCount(), 1);
    EXPECT_EQ(strip.DraggedItem(0), 1);

    strip.ClearItemSelection();
    // With nothing selected there is no drag data.
    EXPECT_EQ(strip.DragMimeData(), nullptr);
}

// ---- Pictures

TEST_F(ThumbStripTest, PicturesOfTheItemsOnScreenArriveInTheirPagesProportions) {
    EXPECT_TRUE(strip.PicturesReady());  // hidden: nothing on screen
    strip.show();
    Fill(strip, doc, 5);
    // Rendering runs in the background, so a shown strip is not ready straight after filling.
    EXPECT_FALSE(strip.PicturesReady());
    ShowAndWait();
    for (int item = 1; item <= 5; ++item) {
        // These pages are narrower than a thumbnail, so each picture keeps its page's size.
        EXPECT_EQ(Picture(strip, item).size(), QSize(PageWidth(item), 120)) << item;
    }
    // Black frame, white inside: bitonal pages come out as grey pictures.
    const QImage first = Picture(strip, 1);
    // Pixel (1, 1) lies in the black frame, and the centre in the white inside.
    EXPECT_LT(qGray(first.pixel(1, 1)), 64);
    EXPECT_GT(qGray(first.pixel(first.width() / 2, 60)), 192);
}

TEST_F(ThumbStripTest, OnlyItemsOnScreenOrNearItAreRendered) {
    WriteDocument(doc, 200);
    strip.resize(180, 400);
    Fill(strip, doc, 200);
    ShowAndWait();
    // Only items on screen or near it are decoded, so 200 items give fewer than 30 decodes.
    const int first = strip.Renderer().Decodes();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 30);

    strip.ScrollToItem(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.PicturesReady(); }, kWait));
    // Page 200 is wider than a thumbnail, so its picture is cut down to 128 pixels wide.
    EXPECT_EQ(Picture(strip, 200).width(), 128);  // a page wider than a thumbnail
    // Scrolling to the end decodes only the items around it, not all 200.
    EXPECT_LT(strip.Renderer().Decodes(), 60);
}

struct PictureCase {
    const char* name;
    std::function<void(const fs::path&, const std::vector<Quadrants>&)> write;
    bool grey;
};

TEST(ThumbPictureTest, JpegAndOtherPagesComeOutReducedWithTheirColoursInPlace) {
    quire::test::TempDir dir;
    // Two pages of quadrant colours; the second page uses grey tones only.
    const std::vector<Quadrants> pages = {
        Quadrants{Rgb{200, 30, 30}, Rgb{30, 200, 30}, Rgb{30, 30, 200}, Rgb{220, 220, 40}},
        Quadrants{Rgb{40, 40, 40}, Rgb{230, 230, 230}, Rgb{120, 120, 120}, Rgb{40, 40, 40}},
    };
    const auto jpegTiff = [](JpegLayout layout) {
        return [layout](const fs::path& p, const std::vector<Quadrants>& q) {
            WriteJpegTiff(p, q, 700, 520, layout);
        };
    };
    // A single-image file holds the first page only.
    const auto single = [](const char* format) {
        // Writes q[0] as a 700 x 520 picture in the format named, through QImage.
        return [format](const fs::path& p, const std::vector<Quadrants>& q) {
            QImage image(700, 520, QImage::Format_RGB32);
            for (int y = 0; y < 520; ++y) {
                for (int x = 0; x < 700; ++x) {
                    const Rgb c = QuadrantColour(q[0], x, y, 700, 520);
                    image.setPixel(x, y, qRgb(c.r, c.g, c.b));
                }
            }
            ASSERT_TRUE(image.save(QString::fromStdString(p.string()), format));
        };
    };
    const std::vector<PictureCase> cases = {
        {"JPEG strips", jpegTiff(JpegLayout::Strips), false},
        {"JPEG tiles", jpegTiff(JpegLayout::Tiles), false},
        {"JPEG RGB strips", jpegTiff(JpegLayout::RgbStrips), false},
        {"JPEG grey strips", jpegTiff(JpegLayout::GreyStrips), true},
        {"JPEG file", single("JPEG"), false},
        {"PNG file", single("PNG"), false},
        {"BMP file", single("BMP"), false},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file ends in .img, so the format must be told from the content; LooksLikeTiff
        // decides whether two pages are expected.
        const fs::path file = dir / (std::string(c.name) + ".img");
        c.write(file, pages);
        const int count = quire::imaging::LooksLikeTiff(file) ? 2 : 1;
        for (int page = 1; page <= count; ++page) {
            const QImage picture = RenderThumbPage(ReadThumbPage(file.string(), page), 128);
            // A width of 128 scales 520 rows by 128 / 700 to 95.09, so 95 rows.
            EXPECT_EQ(picture.size(), QSize(128, 95)) << "page " << page;
            ExpectQuadrants(picture, pages[static_cast<std::size_t>(page - 1)], c.grey);
        }
        // One page past the last throws ImagingError.
        EXPECT_THROW(ReadThumbPage(file.string(), count + 1), quire::imaging::ImagingError);
    }
}

TEST(ThumbPictureTest, AFileThatCannotBeOpenedIsAFileError) {
    quire::test::TempDir dir;
    const fs::path junk = dir / "junk.tif";
    // The explicit length of 8 keeps the embedded zero byte in the string.
    std::ofstream(junk) << std::string("II*\0\xff\xff\xff\x0f", 8);  // no first page
    const fs::path text = dir / "notes.jpg";
    std::ofstream(text) << "no picture";
    for (const fs::path& file : {dir / "missing.tif", junk, text}) {
        // A missing file, a TIFF header with no first page and text named .jpg all raise
        // ThumbFileError.
        EXPECT_THROW(RenderThumbPage(ReadThumbPage(file.string(), 1), 128), ThumbFileError) << file;
    }
}

TEST_F(ThumbStripTest, AFileThatCannotBeOpenedRaisesErrorSevenOncePerFilling) {
    int errors = 0;
    QString description;
    QObject::connect(&strip, &ThumbStrip::Error,
                     [&](int number, const QString& text, bool& cancel) {
                         ++errors;
                         EXPECT_EQ(number, 7);
                         description = text;
                         cancel = true;
                     });
    // Three items of one missing file raise the error once, not once per item.
    Fill(strip, dir / "missing.tif", 3);
    ShowAndWait();
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(description.contains("missing.tif"));

    // A page the file lacks shows the error picture without the error.
    Fill(strip, doc, 2);
    // Page 9 of a five-page file shows the error picture, whose size differs from the page's,
    // without raising Error.
    strip.SetItem(2, doc.string(), 9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.PicturesReady(); }, kWait));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Picture(strip, 1).size(), QSize(PageWidth(1), 120));
    EXPECT_NE(Picture(strip, 2).size(), QSize(PageWidth(2), 120));

    // A new filling with the missing file raises the error again.
    Fill(strip, dir / "missing.tif", 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.PicturesReady(); }, kWait));
    EXPECT_EQ(errors, 2);
}

TEST_F(ThumbStripTest, MovedPagesAreFoundByTheirDataWithoutDecoding) {
    Fill(strip, doc, 5);
    ShowAndWait();
    const int decodes = strip.Renderer().Decodes();

    // Moving keeps each page's data, so the pictures of items 2 to 4 are found again by content
    // digest with no new decode.
    quire::imaging::MoveTiffPage(doc, 2, 5);  // pages now 1, 3, 4, 2, 5
    strip.InvalidateItems(2, 4);
    EXPECT_FALSE(strip.PicturesReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.PicturesReady(); }, kWait));
    const int order[] = {1, 3, 4, 2, 5};
    for (int item = 1; item <= 5; ++item) {
        EXPECT_EQ(Picture(strip, item).width(), PageWidth(order[item - 1])) << item;
    }
    EXPECT_EQ(strip.Renderer().Decodes(), decodes);
}

TEST_F(ThumbStripTest, ARewrittenFileIsRenderedAgainWhenNextShown) {
    WriteWidths(doc, {70, 80, 90, 100, 110});
    Fill(strip, doc, 5);
    ShowAndWait();
    EXPECT_EQ(Picture(strip, 1).width(), 70);

    WriteWidths(doc, {115, 105, 95, 85, 75});
    // Showing the items again renders the rewritten pages: item n is now 125 - 10n wide, 115 down
    // to 75.
    strip.ShowItems(0, 5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return strip.PicturesReady() && Picture(strip, 1).width() == 115; }, kWait));
    for (int item = 1; item <= 5; ++item) {
        EXPECT_EQ(Picture(strip, item).width(), 125 - 10 * item) << item;
    }
}

TEST_F(ThumbStripTest, SavesAnItemsPictureAsJpegEvenBeforeItIsShown) {
    Fill(strip, doc, 5);
    const fs::path target = dir / "first_B";
    // Saving renders the item's picture even before the strip is shown. The target has no
    // extension, so loading names the JPEG format.
    ASSERT_TRUE(strip.SaveItemPicture(1, target.string()));
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(target.string()), "JPEG"));
    EXPECT_EQ(saved.size(), QSize(PageWidth(1), 120));

    ShowAndWait();
    ASSERT_TRUE(strip.SaveItemPicture(2, target.string()));
    ASSERT_TRUE(saved.load(QString::fromStdString(target.string()), "JPEG"));
    EXPECT_EQ(saved.size(), QSize(PageWidth(2), 120));

    // A folder that does not exist makes the save fail without creating it.
    EXPECT_FALSE(strip.SaveItemPicture(1, (dir / "no" / "such" / "folder").string()));
    EXPECT_FALSE(fs::exists(dir / "no"));
    // Item 9 does not exist, so the save fails.
    EXPECT_FALSE(strip.SaveItemPicture(9, target.string()));
}

// ---- The cache

TEST(ThumbCacheTest, KeepsTheMostRecentlyUsedPicturesWithinItsBytes) {
    QImage picture(20, 20, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    const FileStamp stamp{1, 100};
    ThumbCache probe;
    // The probe measures the bytes of one entry, so the cache below holds exactly three.
    probe.Put("f", 1, stamp, "", picture);
    ThumbCache cache(probe.Bytes() * 3);

    for (int page = 1; page <= 3; ++page) cache.Put("f", page, stamp, "", picture);
    // Finding page 1 makes it the newest, so putting page 4 drops page 2, the least recently used.
    ASSERT_TRUE(cache.Find("f", 1, stamp));  // page 1 is now the newest
    cache.Put("f", 4, stamp, "", picture);
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_LE(cache.Bytes(), cache.MaxBytes());
    EXPECT_TRUE(cache.Find("f", 1, stamp));
    EXPECT_FALSE(cache.Find("f", 2, stamp));
    EXPECT_TRUE(cache.Find("f", 4, stamp));

    // A rewritten file misses; its unchanged page is found by its data.
    cache.Put("f", 5, stamp, "digest-5", picture);
    const FileStamp rewritten{2, 100};
    // A stamp differing in its first value misses, yet the digest still finds the picture.
    EXPECT_FALSE(cache.Find("f", 5, rewritten));
    EXPECT_TRUE(cache.FindContent("digest-5"));
    EXPECT_FALSE(cache.FindContent("digest-6"));

    // A budget of 0 drops every picture.
    cache.SetMaxBytes(0);
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
}

}  // namespace
