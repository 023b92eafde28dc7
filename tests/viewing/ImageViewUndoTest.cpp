// Undo and redo of the viewer's page edits: after each undo the file is the
// one before the edit byte for byte, and the strip, the page list and the
// index agree with it; redo gives the edit back; the review of blank pages
// records its verdicts and removes the ticked pages in one step.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <functional>
#include <set>

#include "ViewerFixture.h"
#include "scan/docops/DocumentAnalysis.h"
#include "scan/store/DocumentIndex.h"
#include "scan/viewing/ThumbStrip.h"

namespace fs = std::filesystem;
using namespace viewing::test;
using quire::MsgIcon;
using quire::MsgResult;
using quire::test::ReadFile;

namespace {

// Page p is PageWidth(p) wide; pages in `blank` are white, page `framed`
// has a black frame to remove, the others carry a block of ink.
void WritePages(const fs::path& path, int count, const std::set<int>& blank, int framed = 0) {
    fs::remove(path);
    for (int p = 1; p <= count; ++p) {
        quire::imaging::PixPtr pix(pixCreate(PageWidth(p), 120, 1));
        if (p == framed) {
            pixSetAll(pix.get());
            BOX* inside = boxCreate(12, 12, PageWidth(p) - 24, 96);
            pixClearInRect(pix.get(), inside);
            boxDestroy(&inside);
            pixSetPixel(pix.get(), PageWidth(p) / 2, 60, 1);
        } else if (!blank.count(p)) {
            BOX* ink = boxCreate(10, 10, PageWidth(p) - 20, 100);
            pixSetInRect(pix.get(), ink);
            boxDestroy(&ink);
        }
        ASSERT_EQ(pixWriteTiff(path.c_str(), pix.get(), IFF_TIFF_G4, p == 1 ? "w" : "a"), 0);
    }
}

struct UndoTest : ::testing::Test, ViewerFixture {
    fs::path doc = root / "D1.tif";
    fs::path source = root / "source.tif";

    void SetUp() override {
        WritePages(doc, 4, {2}, 4);
        WritePages(source, 2, {});
        view.WillSaveTifDB = true;
        view.AnalyseBlankPageForTifDB = true;
    }

    // The strip, the page list and the record show the file's pages, 1..n.
    void ExpectViewAgreesWithFile(const std::string& when) {
        ImageInstance image;
        const int pages = image.PageCount(doc.string());
        QStringList numbers;
        std::vector<int> itemPages;
        for (int p = 1; p <= pages; ++p) {
            numbers << QString::number(p);
            itemPages.push_back(p);
        }
        ThumbStrip& strip = *view.ImagThumb;
        QStringList captions;
        std::vector<int> shown;
        for (int i = 1; i <= strip.ItemCount(); ++i) {
            captions << strip.Caption(i);
            shown.push_back(strip.ItemPage(i));
        }
        EXPECT_EQ(captions, numbers) << when;
        EXPECT_EQ(shown, itemPages) << when;
        EXPECT_EQ(PageList(), numbers) << when;
        ASSERT_TRUE(view.CurrentDocument()) << when;
        EXPECT_EQ(view.CurrentDocument()->PageCount(), pages) << when;
        const DocumentPtr index = quire::GetDocumentForTifDB("D1");
        ASSERT_TRUE(index) << when;
        EXPECT_EQ(index->PageCount(), pages) << when;
    }

    void Drop(int item, int before) {
        ThumbStrip& strip = *view.ImagThumb;
        strip.ClearItemSelection();
        strip.SelectItem(item, true);
        std::unique_ptr<QMimeData> mime(strip.DragMimeData());
        ASSERT_TRUE(mime);
        strip.show();
        const int last = strip.ItemCount();
        const QRect box = strip.visualRect(strip.model()->index(std::min(before, last) - 1, 0));
        const QPoint at = before > last ? QPoint(box.center().x(), box.bottom() - 1)
                                        : QPoint(box.center().x(), box.top() + 1);
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(strip.viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(strip.viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(strip.viewport(), &drop);
    }
};

TEST_F(UndoTest, EveryEditIsTakenBackByteForByteAndDoneAgain) {
    struct Case {
        const char* name;
        int selected;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"insert", 2, [&] { view.InsertIntoPage(source.string()); }},
        {"append all", 1,
         [&] {
             view.IsAppendAllPage = true;
             view.AppendPage(source.string());
             view.IsAppendAllPage = false;
         }},
        {"delete", 3,
         [&] {
             host.Answer(MsgResult::Yes);
             view.DeletePage();
         }},
        {"drag", 1, [&] { Drop(1, 4); }},
        {"saved rotation", 2,
         [&] {
             view.chkRotateSave->setChecked(true);
             Button("Right90")->trigger();
             view.chkRotateSave->setChecked(false);
         }},
        {"saved black border removal", 4, [&] { view.AutoClearBlack(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.LoadImage(doc.string(), c.selected);
        const std::string before = ReadFile(doc);
        c.edit();
        const std::string after = ReadFile(doc);
        ASSERT_NE(after, before) << "the edit changed nothing";
        host.Clear();  // the delete's question
        // Undo by the toolbar, redo by the keyboard, undo by the keyboard.
        Button("Undo")->trigger();
        EXPECT_TRUE(ReadFile(doc) == before);
        ExpectViewAgreesWithFile(std::string(c.name) + " undone");
        QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(ReadFile(doc) == after);
        ExpectViewAgreesWithFile(std::string(c.name) + " redone");
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(ReadFile(doc) == before);
        EXPECT_TRUE(host.Messages().empty()) << "undo and redo told: " << host.Last().text;
        view.ClearAll();
    }
}

TEST_F(UndoTest, NothingToUndoAndAnOutsideChangeAreShown) {
    view.LoadImage(doc.string(), 1);
    EXPECT_FALSE(view.UndoEdit());
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, quire::kHistoryNothingToUndo);
    EXPECT_EQ(host.Last().icon, MsgIcon::Information);

    host.Answer(MsgResult::Yes);
    ASSERT_TRUE(view.DeletePage());
    WritePages(doc, 2, {});  // another program writes the document anew
    const std::string outside = ReadFile(doc);
    host.Clear();
    EXPECT_FALSE(view.UndoEdit());
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, quire::kHistoryChangedOutside);
    EXPECT_EQ(host.Last().title, "撤销");
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    EXPECT_TRUE(ReadFile(doc) == outside);
}

TEST_F(UndoTest, ReviewedBlankPagesAreRecordedAndRemovedInOneStep) {
    WritePages(doc, 5, {2, 4});
    view.LoadImage(doc.string(), 1);
    const std::string before = ReadFile(doc);
    std::vector<quire::BlankCandidate> reviewed(2);
    reviewed[0].page = 2;
    reviewed[0].ticked = true;
    reviewed[1].page = 4;
    reviewed[1].ticked = false;  // the operator keeps it
    ASSERT_TRUE(view.DeleteReviewedBlankPages(reviewed));
    ImageInstance image;
    ASSERT_EQ(image.PageCount(doc.string()), 4);
    ASSERT_TRUE(image.LoadPage(doc.string(), 2));
    EXPECT_EQ(image.Width(), PageWidth(3));
    ExpectViewAgreesWithFile("after the removal");
    // The kept page is recorded as not blank, and a new analysis keeps that.
    const DocumentPtr index = quire::GetDocumentForTifDB("D1");
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->GetPage(3)->BlankChecked);
    EXPECT_FALSE(index->GetPage(3)->IsBlankPage);
    const DocumentPtr analysed = quire::CreateDocumentForImage(doc.string(), false, true, false);
    ASSERT_TRUE(analysed);
    EXPECT_FALSE(analysed->GetPage(3)->IsBlankPage);

    ASSERT_TRUE(view.UndoEdit());
    EXPECT_TRUE(ReadFile(doc) == before);
    ExpectViewAgreesWithFile("undone");

    // Every page ticked would leave an empty document.
    std::vector<quire::BlankCandidate> all(5);
    for (int p = 1; p <= 5; ++p) {
        all[p - 1].page = p;
        all[p - 1].ticked = true;
    }
    host.Clear();
    EXPECT_FALSE(view.DeleteReviewedBlankPages(all));
    EXPECT_EQ(host.Last().text, "文档的页都是空白页，不能全部删除!");
    EXPECT_TRUE(ReadFile(doc) == before);
}

}  // namespace
