/*
 * Checks the workstation's file helpers against a temporary home from DeskHome, whose scripted
 * host records every message box instead of showing it. Each test makes real files and folders,
 * calls one helper, then checks both the disk and the recorded messages. A helper that should fail
 * quietly is held to an empty message list. The invalid-character check runs once per character
 * through two parameter lists, one refused and one accepted. The folder picker test answers a real
 * modal QFileDialog from a zero-delay timer queued before the picker opens.
 */
#include "desk/DeskFileHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>

#include "DeskFixtures.h"

namespace fs = std::filesystem;
using namespace desk::test;
using quire::test::ReadFile;
using quire::test::WriteFile;

namespace {

// A regular file is not a folder and a folder is not a file, and a missing path is neither; none
// of these answers may raise a message.
TEST(DeskFileHelpers, ExistenceTestsTellFilesFromFolders) {
    DeskHome d;
    WriteFile(d.home / "a.tif", "x");
    fs::create_directories(d.home / "f");
    EXPECT_TRUE(DeskFileHelpers::FileExist((d.home / "a.tif").string()));
    EXPECT_FALSE(DeskFileHelpers::FileExist((d.home / "f").string()));
    EXPECT_TRUE(DeskFileHelpers::FolderExist((d.home / "f").string()));
    EXPECT_FALSE(DeskFileHelpers::FolderExist((d.home / "a.tif").string()));
    EXPECT_FALSE(DeskFileHelpers::FolderExist((d.home / "none").string()));
    EXPECT_TRUE(d.host.Messages().empty());
}

TEST(DeskFileHelpers, ExistenceTestThatCannotLookShowsItsError) {
    DeskHome d;
    // A single 300-character path component is longer than the filesystem allows for one name, so
    // the existence check itself fails with an error rather than just reporting absence.
    const std::string path = (d.home / std::string(300, 'n')).string();
    EXPECT_FALSE(DeskFileHelpers::FolderExist(path));
    ASSERT_EQ(d.host.Messages().size(), 1u);
    // The failure text joins the helper's name, the system error and the path, with the product
    // name as title; FolderExist labels the path Path: while FileExist labels it FileName:.
    EXPECT_EQ(d.host.Last().text, "FolderExist Err:File name too long Path:" + path);
    EXPECT_EQ(d.host.Last().title, "Folioria");
    EXPECT_FALSE(DeskFileHelpers::FileExist(path));
    EXPECT_EQ(d.host.Last().text, "FileExist Err:File name too long FileName:" + path);
}

TEST(DeskFileHelpers, FileDeleteRemovesReadOnlyFilesAndFailsSilently) {
    DeskHome d;
    WriteFile(d.home / "ro.tif", "x");
    // Only the owner-read bit is left, so the delete has to get past read-only protection to
    // succeed.
    fs::permissions(d.home / "ro.tif", fs::perms::owner_read);
    fs::create_directories(d.home / "folder");
    EXPECT_TRUE(DeskFileHelpers::FileDelete((d.home / "ro.tif").string()));
    EXPECT_FALSE(fs::exists(d.home / "ro.tif"));
    // A second delete of the now-missing file and a delete aimed at a folder both just return
    // false, with no message, and the folder stays.
    EXPECT_FALSE(DeskFileHelpers::FileDelete((d.home / "ro.tif").string()));
    EXPECT_FALSE(DeskFileHelpers::FileDelete((d.home / "folder").string()));
    EXPECT_TRUE(fs::exists(d.home / "folder"));
    EXPECT_TRUE(d.host.Messages().empty());
    // Exactly one event pump is recorded across the three delete calls.
    EXPECT_EQ(d.host.eventPumps, 1);
}

TEST(DeskFileHelpers, FolderDeleteRemovesEverythingOrSaysWhy) {
    DeskHome d;
    WriteFile(d.home / "b/sub/x.tif", "x");
    // The sub-folder is left read-and-enter only, so its file can't be unlinked as it stands; the
    // recursive delete must still remove the whole tree.
    fs::permissions(d.home / "b/sub", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(DeskFileHelpers::FolderDelete((d.home / "b").string()));
    EXPECT_FALSE(fs::exists(d.home / "b"));
    EXPECT_TRUE(d.host.Messages().empty());

    // Deleting the same folder again fails: the message takes the helper's name as title and joins
    // the system error and the path with a carriage return.
    const std::string missing = (d.home / "b").string();
    EXPECT_FALSE(DeskFileHelpers::FolderDelete(missing));
    ASSERT_EQ(d.host.Messages().size(), 1u);
    EXPECT_EQ(d.host.Last().title, "FolderDelete");
    EXPECT_EQ(d.host.Last().text, "No such file or directory\r" + missing);
}

TEST(DeskFileHelpers, CreatePathMakesFoldersButNoFileAndThrowsOnFailure) {
    DeskHome d;
    // The last component is treated as a file name: its parent folders x and y are created, but
    // z.tif itself is not.
    EXPECT_TRUE(DeskFileHelpers::CreatePath((d.home / "x/y/z.tif").string()));
    EXPECT_TRUE(fs::is_directory(d.home / "x/y"));
    EXPECT_FALSE(fs::exists(d.home / "x/y/z.tif"));
    WriteFile(d.home / "file", "x");
    // Making a folder below an existing regular file can't work, and the failure surfaces as
    // std::system_error instead of a false return.
    EXPECT_THROW(DeskFileHelpers::CreatePath((d.home / "file/below").string()), std::system_error);
    // A relative path is refused with the same exception.
    EXPECT_THROW(DeskFileHelpers::CreatePath("relative"), std::system_error);
}

TEST(DeskFileHelpers, MarkerFileIsWrittenOnlyWhenMissing) {
    DeskHome d;
    const fs::path marker = d.home / "zeb.dll";
    DeskFileHelpers::WriteMarkerFile(marker.string());
    const std::string first = ReadFile(marker);
    ASSERT_FALSE(first.empty());
    // A fresh marker holds exactly two newlines: one line of content followed by an empty line.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2) << "one line and an empty line";
    // Overwriting with known text shows that a second call leaves an existing marker untouched.
    WriteFile(marker, "kept");
    DeskFileHelpers::WriteMarkerFile(marker.string());
    EXPECT_EQ(ReadFile(marker), "kept");
    // A marker aimed into a folder that doesn't exist must not throw.
    EXPECT_NO_THROW(DeskFileHelpers::WriteMarkerFile((d.home / "no/folder/zeb.dll").string()));
}

// Each parameter is a character code and whether the check should refuse it.
class CheckInvalidChar : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(CheckInvalidChar, RefusesNameBreakingCharactersWithTheFixedList) {
    const auto [code, refused] = GetParam();
    // This suite has no DeskHome, so it makes its own scripted host to record the message.
    quire::test::ScriptedHost host;
    // The caller supplies the prompt; a refused code yields 0 and an accepted one comes back
    // unchanged.
    const int result = DeskFileHelpers::CheckInvalidChar(code, "名称不能包含下列字符:");
    if (!refused) {
        EXPECT_EQ(result, code);
        EXPECT_TRUE(host.Messages().empty());
        return;
    }
    EXPECT_EQ(result, 0);
    // The message is the prompt, CR LF, then a fixed list of characters in exactly this spacing,
    // including the double space after @ and the repeated colon and asterisk.
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text,
              "名称不能包含下列字符:\r\n~ ` ! @  $ % ^ & * : { } \\ / : * ? \" < > | ");
    EXPECT_EQ(host.Last().title, "Folioria");
    EXPECT_EQ(host.Last().icon, quire::MsgIcon::Information);
}

// Every refused character here appears in the fixed list; # is missing from that list and is
// accepted below.
INSTANTIATE_TEST_SUITE_P(Refused, CheckInvalidChar,
                         ::testing::Combine(::testing::Values('~', '`', '!', '@', '$', '%', '^',
                                                              '&', '*', ':', '{', '}', '\\', '/',
                                                              '"', '<', '>', '|', '?'),
                                            ::testing::Values(true)));
// Accepted codes include a letter, digits, space, hyphen, dot and two codes above 0xFF, which are
// passed back as they are.
INSTANTIATE_TEST_SUITE_P(Accepted, CheckInvalidChar,
                         ::testing::Combine(::testing::Values('#', 'a', 'Z', '0', '9', ' ', '-',
                                                              '.', 0x6587, 0x3000),
                                            ::testing::Values(false)));

}  // namespace

namespace {

// Answers the next folder picker: picks `folder`, or cancels when empty.
void AnswerFolderPicker(const QString& folder) {
    // The zero-delay timer can only fire once an event loop runs, which first happens inside the
    // picker's own modal loop, so the picker is open by then.
    QTimer::singleShot(0, [folder] {
        // ASSERT_NE inside a void lambda only leaves the lambda; the surrounding test carries on.
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), "选择导出目录");
        if (folder.isEmpty()) {
            picker->reject();
            return;
        }
        picker->setDirectory(folder);
        // Both calls point the dialog at the folder so that accepting returns it as the selection.
        picker->selectFile(folder);
        // accept is called through the meta-object system as a slot on the dialog.
        QMetaObject::invokeMethod(picker, "accept");
    });
}

TEST(BrowseForFolder, AnswersThePickedFolderOrEmptyText) {
    DeskHome d;
    fs::create_directories(d.home / "out");
    AnswerFolderPicker(QString::fromStdString((d.home / "out").string()));
    // The picked folder comes back as the same path string the timer handed the dialog.
    EXPECT_EQ(DeskFileHelpers::BrowseForFolder(nullptr, "选择导出目录"), (d.home / "out").string());
    AnswerFolderPicker("");
    // Cancelling the picker yields empty text rather than an error or a message.
    EXPECT_EQ(DeskFileHelpers::BrowseForFolder(nullptr, "选择导出目录"), "");
}

}  // namespace
