/*
 * Tests ScanView on its own, at 200x300, over a fresh home: its root path is the library-wide
 * document root, loading a file shows page one, clearing blanks the view, and an unreadable file
 * is logged. What is on screen is judged from the centre pixel of a grab.
 */
#include "scan/scanning/ScanView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "DeskFixtures.h"
#include "scan/store/DocumentRoot.h"

namespace fs = std::filesystem;
using namespace desk::test;

namespace {

struct ScanViewFixture : ::testing::Test {
    DeskHome d;
    ScanView view;
    ScanViewFixture() { view.resize(200, 300); }

    // The centre pixel of a rendering of the widget tells the blank, page and failed states apart.
    QRgb CentrePixel() {
        const QImage shot = view.grab().toImage();
        return shot.pixel(shot.width() / 2, shot.height() / 2);
    }
};

TEST_F(ScanViewFixture, RootPathIsTheLibraryWideDocumentRoot) {
    view.RootPath((d.root / "b1").string());
    EXPECT_EQ(quire::GetDocumentRoot(), (d.root / "b1").string());
    EXPECT_EQ(view.RootPath(), (d.root / "b1").string());
    // The shared root is reset so that later tests do not inherit it.
    quire::SetDocumentRoot("");
}

TEST_F(ScanViewFixture, ShowsTheFirstPageThroughItsViewerAndClearsAgain) {
    const QRgb empty = CentrePixel();
    const fs::path doc = d.root / "b1/a.tif";
    WriteTiff(doc, 2);
    view.LoadImage(doc.string());
    EXPECT_EQ(view.ImageFullPath(), doc.string());
    EXPECT_EQ(view.PageCount(), 2);
    EXPECT_EQ(view.SelectedPageNum(), 1);
    // The test page is black apart from a small white mark near its corner.
    EXPECT_EQ(qGray(CentrePixel()), 0);

    // ClearAll drops the selection back to 0 and blanks the picture, while PageCount still reads
    // from the last file.
    view.ClearAll();
    // The viewer keeps the file it showed: its page count stays readable.
    EXPECT_EQ(view.PageCount(), 2);
    EXPECT_EQ(view.SelectedPageNum(), 0);
    EXPECT_EQ(CentrePixel(), empty);
}

TEST_F(ScanViewFixture, AnUnreadableFileIsLoggedAndShowsNothing) {
    WriteTiff(d.root / "b1/a.tif", 1);
    view.LoadImage((d.root / "b1/a.tif").string());
    const fs::path bad = d.root / "b1/bad.tif";
    quire::test::WriteFile(bad, "not a picture");
    const QRgb shown = CentrePixel();
    // The path still switches to the bad file, but the picture no longer matches the earlier page.
    // The error line is looked for in every file of the home's Log folder.
    view.LoadImage(bad.string());
    EXPECT_EQ(view.ImageFullPath(), bad.string());
    EXPECT_NE(CentrePixel(), shown);
    bool logged = false;
    for (auto& e : fs::directory_iterator(d.home / "Log")) {
        logged |= quire::test::ReadFile(e.path()).find(
                      "QuireScan - QuireScan[ImageView]:LoadImagePage Err：-") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

}  // namespace
