/*
 * Drives the new-batch and open-batch dialogs by typing and clicking, as an operator does, with
 * DeskHome giving a temporary batch root and a scripted host (d.host) that records every message
 * box and answers it. New-batch tests check the folder made, the current batch in DeskGlobals,
 * CreateSuccess and whether the dialog stays shown; a refused name must leave the whole tree
 * unchanged. Open-batch tests check which folders are listed, the first selection, opening by
 * double click and the report when the root cannot be listed. Messages are compared as exact
 * strings, so any change to the dialogs' wording fails these tests.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "DeskFixtures.h"
#include "desk/frmNewBatch.h"
#include "desk/frmOpenBatch.h"

namespace fs = std::filesystem;
using namespace desk::test;
using quire::MsgButtons;
using quire::MsgIcon;
using quire::MsgResult;
using quire::test::ReadFile;
using quire::test::WriteFile;

namespace {

// These must match the dialog's message text byte for byte.
const std::string kCannotCreate = "不能根据用户录入的值创建文档包，请重新输入!";
const std::string kExists =
    "文档包已存在，是否删除已有的文档包？如果不删除，则保留原来文档包中的内容！";

// Types the name into a shown dialog and clicks OK, as the operator does.
void TypeAndConfirm(frmNewBatch& dialog, const QString& name) {
    // Clearing first keeps text typed earlier from being joined to the new name.
    dialog.txtNewBatchName->clear();
    TypeText(dialog.txtNewBatchName, name);
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
}

// Members are built in declaration order, so d and its host exist before the dialog is
// constructed; the root is made before the dialog is shown.
struct NewBatchDialog : ::testing::Test {
    DeskHome d;
    frmNewBatch dialog;
    NewBatchDialog() {
        fs::create_directories(d.root);
        dialog.show();
    }
};

// Leading and trailing blanks are trimmed: "  2024年3月 " becomes the folder "2024年3月". No message
// is shown and the dialog closes accepted.
TEST_F(NewBatchDialog, ANewNameMakesTheFolderAndBecomesTheCurrentBatch) {
    TypeAndConfirm(dialog, "  2024年3月 ");
    EXPECT_TRUE(d.host.Messages().empty());
    EXPECT_TRUE(fs::is_directory(d.root / "2024年3月"));
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "2024年3月").string());
    EXPECT_TRUE(dialog.CreateSuccess);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// The point is kept as part of the folder name, not treated as an extension.
TEST_F(NewBatchDialog, ANameWithAPointBecomesAFolder) {
    TypeAndConfirm(dialog, "v1.2");
    EXPECT_TRUE(fs::is_directory(d.root / "v1.2"));
    EXPECT_TRUE(dialog.CreateSuccess);
}

// Blanks alone count as empty once trimmed; exactly one message with an OK button, and the dialog
// stays open.
TEST_F(NewBatchDialog, BlankNameIsRefusedAndTheDialogStays) {
    TypeAndConfirm(dialog, "   ");
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, "文档包名称不能为空，请重新录入！");
    EXPECT_EQ(d.host.Last().title, "创建文档包");
    EXPECT_EQ(d.host.Last().buttons, MsgButtons::OK);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.CreateSuccess);
}

class UnsafeBatchName : public NewBatchDialog, public ::testing::WithParamInterface<const char*> {};

// Every question is answered Yes, so had the dialog offered to delete existing content the
// deleting path would run; the tree must still equal the snapshot. "victim" lies beside the root
// under d.home, and "a" already holds a file inside the root.
TEST_P(UnsafeBatchName, IsRefusedAndNothingOutsideTheRootChanges) {
    fs::create_directories(d.home / "victim");
    WriteFile(d.home / "victim/keep.tif", "x");
    WriteFile(d.root / "a/keep.tif", "x");
    const std::string before = d.Tree();
    d.host.fallback = MsgResult::Yes;
    TypeAndConfirm(dialog, QString::fromUtf8(GetParam()));
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, kCannotCreate);
    EXPECT_EQ(d.host.Last().title, "Folioria");
    EXPECT_EQ(d.host.Last().icon, MsgIcon::Error);
    EXPECT_EQ(d.Tree(), before);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.CreateSuccess);
    EXPECT_EQ(DeskGlobals::CurrentBatch(), "");
}

// "." and ".." name the root or its parent, the next two hold a separator of either kind, two
// climb out of the root and "/tmp" is absolute.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeBatchName,
                         ::testing::Values("..", ".", "a/b", "a\\b", "../victim", "../../x",
                                           "/tmp"));

// 300 characters exceed the 255-byte file name limit of common file systems, so even the existence
// test fails.
TEST_F(NewBatchDialog, ANameTooLongForAFolderIsRefused) {
    TypeAndConfirm(dialog, QString(300, 'n'));
    // The existence test reports that it could not look, then the refusal.
    ASSERT_EQ(d.host.Messages().size(), 2u);
    // rfind with position 0 is a starts-with test: the first message must begin with this text.
    EXPECT_EQ(d.host.Messages()[0].text.rfind("FolderExist Err:File name too long", 0), 0u);
    EXPECT_EQ(d.host.Last().text, kCannotCreate);
    EXPECT_TRUE(dialog.isVisible());
}

// One row per answer to the "already exists" question, with what the test expects after it.
struct ExistingCase {
    const char* name;
    MsgResult answer;
    bool kept;    // the old document is still there
    bool closes;  // the dialog closes with the batch current
};

class ExistingBatch : public NewBatchDialog, public ::testing::WithParamInterface<ExistingCase> {};

// The current batch is set to another folder first; it must end as b1 when the dialog closes and
// as empty on Cancel, so the earlier value is not kept in either case. The folder itself survives
// every answer.
TEST_P(ExistingBatch, AsksWhetherToDeleteTheOldContent) {
    const auto& c = GetParam();
    WriteFile(d.root / "b1/old.tif", "x");
    DeskGlobals::SetCurrentBatch((d.root / "other").string());
    d.host.Answer(c.answer);
    TypeAndConfirm(dialog, "b1");

    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, kExists);
    EXPECT_EQ(d.host.Last().title, "创建文档包");
    EXPECT_EQ(d.host.Last().buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(fs::exists(d.root / "b1/old.tif"), c.kept);
    EXPECT_TRUE(fs::is_directory(d.root / "b1"));
    EXPECT_EQ(dialog.CreateSuccess, c.closes);
    EXPECT_EQ(dialog.isVisible(), !c.closes);
    EXPECT_EQ(DeskGlobals::CurrentBatch(), c.closes ? (d.root / "b1").string() : "");
}

// Yes deletes the old content and closes, No keeps it and closes, Cancel keeps it and leaves the
// dialog open.
INSTANTIATE_TEST_SUITE_P(Answers, ExistingBatch,
                         ::testing::Values(ExistingCase{"Yes", MsgResult::Yes, false, true},
                                           ExistingCase{"No", MsgResult::No, true, true},
                                           ExistingCase{"Cancel", MsgResult::Cancel, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancel must not make the typed folder or change the batch that was current before.
TEST_F(NewBatchDialog, CancelButtonClosesWithoutChange) {
    DeskGlobals::SetCurrentBatch((d.root / "open").string());
    TypeText(dialog.txtNewBatchName, "b2");
    QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.CreateSuccess);
    EXPECT_FALSE(fs::exists(d.root / "b2"));
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "open").string());
}

// Constructing the dialog alone makes the missing root folder, lists nothing and leaves OK
// disabled, without any message.
TEST(OpenBatchDialog, EmptyRootIsCreatedAndOffersNothingToOpen) {
    DeskHome d;
    frmOpenBatch dialog;
    EXPECT_TRUE(fs::is_directory(d.root));
    EXPECT_EQ(dialog.ListBatch->count(), 0);
    EXPECT_FALSE(dialog.OKButton->isEnabled());
    EXPECT_EQ(dialog.OKButton->text(), "确定");
    EXPECT_EQ(dialog.CancelButton->text(), "退出");
    EXPECT_TRUE(d.host.Messages().empty());
}

// Only folders are listed, stray.tif is not; "a" comes first though made after "b", so the list is
// sorted, and the first item starts selected with OK enabled.
TEST(OpenBatchDialog, ListsBatchFoldersAndOpensTheChosenOne) {
    DeskHome d;
    fs::create_directories(d.root / "b");
    fs::create_directories(d.root / "a");
    WriteFile(d.root / "stray.tif", "x");
    frmOpenBatch dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.ListBatch->count(), 2);
    EXPECT_EQ(dialog.ListBatch->item(0)->text(), "a");
    EXPECT_TRUE(dialog.ListBatch->item(0)->isSelected());
    EXPECT_TRUE(dialog.OKButton->isEnabled());

    QListWidgetItem* b = dialog.ListBatch->item(1);
    const QRect rect = dialog.ListBatch->visualItemRect(b);
    // A double click is a click followed by the double-click event.
    QTest::mouseClick(dialog.ListBatch->viewport(), Qt::LeftButton, {}, rect.center());
    // Double-clicking "b" opens it: it becomes the current batch and the dialog hides.
    QTest::mouseDClick(dialog.ListBatch->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(DeskGlobals::CurrentBatch(), (d.root / "b").string());
    EXPECT_FALSE(dialog.isVisible());
}

// OK with nothing selected shows an information message and opens nothing; the dialog stays.
TEST(OpenBatchDialog, OkWithoutASelectionAsksForOne) {
    DeskHome d;
    fs::create_directories(d.root / "a");
    frmOpenBatch dialog;
    dialog.show();
    dialog.ListBatch->clearSelection();
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text, "请选择要打开的文档包!");
    EXPECT_EQ(d.host.Last().title, "Folioria");
    EXPECT_EQ(d.host.Last().icon, MsgIcon::Information);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(DeskGlobals::CurrentBatch(), "");
}

// A file where the root should be makes listing fail in the constructor: one error message with
// this prefix, OK disabled, and the file's content left as it was.
TEST(OpenBatchDialog, ARootThatCannotBeListedIsReported) {
    DeskHome d;
    WriteFile(d.root, "a file where the batch root should be");
    frmOpenBatch dialog;
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().text.rfind("打开文档包窗体时出错 Err:", 0), 0u) << d.host.Last().text;
    EXPECT_EQ(d.host.Last().icon, MsgIcon::Error);
    EXPECT_FALSE(dialog.OKButton->isEnabled());
    EXPECT_EQ(ReadFile(d.root), "a file where the batch root should be");
}

}  // namespace
