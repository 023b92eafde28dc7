// The document list's highlight and the document shown stay one: moving the
// highlight with the keys shows that document, and the document commands
// act on it, or refuse when the two differ.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "DeskFixtures.h"
#include "MainWindowHelpers.h"
#include "desk/FrmMain2.h"
#include "scan/scanning/ScanView.h"

namespace fs = std::filesystem;
using namespace desk::test;
using quire::MsgResult;

namespace {

// The refusal a document command shows when the viewer holds a document other than the highlighted
// one.
constexpr const char* kNotShown = "当前显示的文档不是选定的文档，没有执行该操作。";

// Batch b1 with a (2 pages), b (3) and c (1), opened in a shown window, so a is highlighted and
// shown at the start.
struct DocumentList : ::testing::Test {
    DeskHome d;
    FrmMain2 window;
    fs::path batch = d.root / "b1";

    DocumentList() {
        WriteTiff(batch / "a.tif", 2);
        WriteTiff(batch / "b.tif", 3);
        WriteTiff(batch / "c.tif", 1);
        window.resize(900, 600);
        window.show();
        OpenBatchNamed(window, "b1");
    }
    // Full path of a document from its id; for example b gives b1/b.tif under the batch root.
    std::string Path(const char* id) const { return (batch / (std::string(id) + ".tif")).string(); }
};

TEST_F(DocumentList, ArrowKeysShowTheHighlightedDocumentAndTheCommandsActOnIt) {
    ASSERT_EQ(window.ScanView1->ImageFullPath(), Path("a"));
    window.lstView->setFocus();
    QTest::keyClick(window.lstView, Qt::Key_Down);
    EXPECT_TRUE(window.lstView->item(1)->isSelected());
    EXPECT_EQ(window.ScanView1->ImageFullPath(), Path("b"));
    // Panel 4 shows the document's name and panel 6 the page of the count, here page 1 of b's 3.
    EXPECT_EQ(window.PanelText(4), "b");
    EXPECT_EQ(window.PanelText(6), "1/3");

    std::string split;
    // The split hook records the path it was handed and returns false, so no document is replaced.
    window.RunSplitWizard = [&](const std::string& path) {
        split = path;
        return false;
    };
    window.Command("SplitDocument")->trigger();
    EXPECT_EQ(split, Path("b"));

    QTest::keyClick(window.lstView, Qt::Key_Down);
    EXPECT_EQ(window.ScanView1->ImageFullPath(), Path("c"));
    // The next confirmation is answered Yes so that the delete goes ahead.
    d.host.Answer(MsgResult::Yes);
    window.Command("DeleteDocument")->trigger();
    EXPECT_FALSE(fs::exists(Path("c")));
    EXPECT_TRUE(fs::exists(Path("a")));
    EXPECT_TRUE(fs::exists(Path("b")));
    EXPECT_EQ(Listed(window), (QStringList{"a", "b"}));
}

TEST_F(DocumentList, CommandsRefuseWhenTheShownDocumentIsNotTheHighlightedOne) {
    window.lstView->setCurrentRow(1);
    ASSERT_EQ(window.ScanView1->ImageFullPath(), Path("b"));
    // As after a document that could not be shown.
    window.ScanView1->LoadImage(Path("c"));
    bool wizard = false;
    window.RunSplitWizard = [&](const std::string&) { return wizard = true; };
    // Every confirmation would be answered Yes, so a delete that got past the check would really
    // remove a file.
    d.host.fallback = MsgResult::Yes;
    for (const char* command : {"SplitDocument", "DeleteDocument"}) {
        d.host.Clear();
        window.Command(command)->trigger();
        ASSERT_EQ(d.host.Messages().size(), 1u) << command;
        EXPECT_EQ(d.host.Last().text, kNotShown) << command;
    }
    EXPECT_FALSE(wizard);
    // All three files remain, so both commands stopped at the check.
    for (const char* id : {"a", "b", "c"}) EXPECT_TRUE(fs::exists(Path(id))) << id;
}

}  // namespace
