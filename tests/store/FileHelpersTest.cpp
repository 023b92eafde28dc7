/*
 * Tests the file helpers against real files under a temporary home: existence and type checks,
 * delete, copy, move and rename, path creation, and the text-only path functions. Failure cases
 * check both the message box raised through ScriptedHost and the entry written to the daily log
 * file Log/<day>.log under the home. Cases that depend on permission bits run in a forked child
 * through AsUnprivilegedUser, because root ignores those bits. Parameterized suites show that
 * blanks at either end of a name are kept and that the path-text functions give the listed
 * results.
 */
#include "scan/store/FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// Builds today's log name from the local date as year, month and day digits; a missing file gives
// an empty string, so a test can assert that nothing was logged.
std::string TodayLog(const TempHome& home) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof day, "%Y%m%d", &local);
    std::error_code ec;
    const fs::path log = home / ("Log/" + std::string(day) + ".log");
    return fs::exists(log, ec) ? ReadFile(log) : std::string();
}

// Counts occurrences of needle anywhere in text; each search restarts one character past the
// previous match.
int CountLines(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
        ++n;
    return n;
}

// Permissions mean nothing to root, so read-only cases run in a child
// process as the unprivileged user "nobody", which is given the folder
// first. The body's answer comes back as the exit status.
bool AsUnprivilegedUser(const fs::path& owned, const std::function<bool()>& body) {
    // Only root needs the ownership change, since another user already owns what it created;
    // lchown does not follow links, so link targets outside the folder keep their owner.
    const bool root = geteuid() == 0;
    if (root) {
        for (auto& e : fs::recursive_directory_iterator(owned)) {
            if (lchown(e.path().c_str(), 65534, 65534) != 0) return false;
        }
        // The folder itself is not visited by the recursive iterator, so it is handed over
        // separately.
        if (lchown(owned.c_str(), 65534, 65534) != 0) return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is dropped before the user, because a process that is no longer root cannot
        // change its group; a failed drop exits with 3, which the parent counts as failure. _exit
        // ends the child without running exit handlers or flushing stdio buffers inherited from
        // the parent.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts as success, so a crash or signal in the child also
    // gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileExist, AnswersForFilesOnly) {
    TempHome home;
    WriteFile(home / "a.tif", "x");
    fs::create_directories(home / "folder.d");
    EXPECT_TRUE(FileExist((home / "a.tif").string()));
    // A folder answers false even though the path exists; FileExist accepts regular files only.
    EXPECT_FALSE(FileExist((home / "folder.d").string()));
    EXPECT_FALSE(FileExist((home / "missing.tif").string()));
    EXPECT_EQ(TodayLog(home), "");
}

TEST(FileDelete, NothingUsableThereIsSuccessAndTouchesNothing) {
    TempHome home;
    WriteFile(home / "keep.tif", "x");
    const fs::path cwd = fs::current_path();
    // The working folder is moved into home so that the relative "keep.tif" would name a real
    // file; the test then shows that a relative path is not acted on.
    fs::current_path(home.path());
    // Four inputs: empty, blanks only, a relative name and a missing absolute path; each must
    // report success.
    for (const std::string& path : {std::string(), std::string("   "), std::string("keep.tif"),
                                    (home / "missing.tif").string()}) {
        EXPECT_TRUE(FileDelete(path)) << "'" << path << "'";
    }
    // The working folder is restored before the remaining checks; EXPECT failures do not return
    // early, so this line always runs.
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(home / "keep.tif"));
}

TEST(FileDelete, RemovesReadOnlyFilesAndFoldersWithTheirContents) {
    TempHome home;
    const fs::path box = home / "box";
    WriteFile(box / "batch/sub/deep.tif", "x");
    WriteFile(box / "batch/top.tif", "x");
    WriteFile(box / "ro.tif", "x");
    // The read-only file, and folders left with read and execute but not write, mean FileDelete
    // must restore write permission before it can remove their contents.
    fs::permissions(box / "ro.tif", fs::perms::owner_read);
    fs::permissions(box / "batch/sub", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(box / "batch", fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_TRUE(AsUnprivilegedUser(home.path(), [&] {
        return FileDelete((box / "ro.tif").string()) && FileDelete((box / "batch").string());
    }));
    EXPECT_FALSE(fs::exists(box / "ro.tif"));
    EXPECT_FALSE(fs::exists(box / "batch"));
}

TEST(FileDelete, ALinkToAFolderIsRemovedWithoutFollowingIt) {
    TempHome home;
    WriteFile(home / "outside/keep.tif", "x");
    fs::create_directories(home / "Batchs");
    fs::create_directory_symlink(home / "outside", home / "Batchs/b");
    EXPECT_TRUE(FileDelete((home / "Batchs/b").string()));
    // symlink_status looks at the link itself, so this checks that the link is gone, and the next
    // line that its target's contents survived.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / "Batchs/b")));
    EXPECT_TRUE(fs::exists(home / "outside/keep.tif"));
}

TEST(FileDelete, FailureShowsMessageWhenAskedAndLogsUnderGlobal) {
    TempHome home;
    WriteFile(home / "locked/doc.tif", "x");
    fs::permissions(home / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string path = (home / "locked/doc.tif").string();
    // A file in a folder the user may not write cannot be removed.
    EXPECT_TRUE(AsUnprivilegedUser(home.path(), [&] {
        ScriptedHost host;
        // The second argument asks for a message box; its text is the error, a carriage return,
        // then the path.
        const bool ok = FileDelete(path, true);
        return !ok && host.Messages().size() == 1 && host.Last().title == "FileDelete" &&
               host.Last().text == "Permission denied\r" + path;
    }));
    EXPECT_TRUE(fs::exists(path));
    const std::string log = TodayLog(home);
    // The child writes the log under the home, and the parent reads it after the child has exited.
    EXPECT_NE(log.find("QuireScan - Global:FileDelete Err:Permission denied FileName:" + path),
              std::string::npos)
        << log;
}

TEST(FileCopy, ReplacesAReadOnlyTargetAndCreatesMissingFolders) {
    TempHome home;
    WriteFile(home / "src.tif", "new");
    WriteFile(home / "dst/ro.tif", "old");
    fs::permissions(home / "dst/ro.tif", fs::perms::owner_read);
    const std::string src = (home / "src.tif").string();
    // The target is read-only and must be replaced; the second copy's target sits under four
    // folders that do not yet exist.
    EXPECT_TRUE(AsUnprivilegedUser(home.path(), [&] {
        return FileCopy(src, (home / "dst/ro.tif").string()) &&
               FileCopy(src, (home / "made/on/the/way/x.tif").string());
    }));
    EXPECT_EQ(ReadFile(home / "dst/ro.tif"), "new");
    EXPECT_EQ(ReadFile(home / "made/on/the/way/x.tif"), "new");
    EXPECT_EQ(ReadFile(home / "src.tif"), "new");
}

TEST(FileCopy, MissingSourceLeavesNoPlaceholderAndKeepsAnExistingTarget) {
    TempHome home;
    ScriptedHost host;
    const std::string src = (home / "missing.tif").string();
    const std::string fresh = (home / "out/fresh.tif").string();
    const std::string existing = (home / "out/existing.tif").string();
    WriteFile(existing, "document");

    // With the show flag, a failed copy raises one message holding the error, the source and the
    // target separated by carriage returns, and creates no target file.
    EXPECT_FALSE(FileCopy(src, fresh, true));
    EXPECT_FALSE(fs::exists(fresh));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().title, "FileCopy");
    EXPECT_EQ(host.Last().text, "No such file or directory\r" + src + "\r" + fresh);

    // Without the show flag no message is raised, but the failure is still logged, which makes two
    // log entries in all.
    EXPECT_FALSE(FileCopy(src, existing));
    EXPECT_EQ(ReadFile(existing), "document");
    EXPECT_EQ(host.Messages().size(), 1u) << "no message without the show flag";
    // Only existing.tif remains in the out folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "out"), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    const std::string log = TodayLog(home);
    EXPECT_EQ(CountLines(log, "QuireScan - Global:FileCopy Err:"), 2);
    // Source and target are joined in the log entry with no separator before "toPath:".
    EXPECT_NE(
        log.find("FileCopy Err:No such file or directory fromPath:" + src + "toPath:" + fresh),
        std::string::npos)
        << log;
}

TEST(FileMove, MovesAndKeepsAFileMovedOntoItself) {
    TempHome home;
    WriteFile(home / "a.tif", "a");
    EXPECT_TRUE(FileMove((home / "a.tif").string(), (home / "sub/b.tif").string()));
    EXPECT_FALSE(fs::exists(home / "a.tif"));
    EXPECT_EQ(ReadFile(home / "sub/b.tif"), "a");
    // Renaming a file onto its own path succeeds and leaves its content intact.
    EXPECT_TRUE(RenameFile((home / "sub/b.tif").string(), (home / "sub/b.tif").string()));
    EXPECT_EQ(ReadFile(home / "sub/b.tif"), "a");
}

TEST(RenameFile, DeleteFailureAfterACopyAnswersFalseAndLeavesBothFiles) {
    TempHome home;
    WriteFile(home / "locked/a.tif", "a");
    fs::create_directories(home / "open");
    fs::permissions(home / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string src = (home / "locked/a.tif").string();
    const std::string dst = (home / "open/a.tif").string();
    // The copy into open succeeds, but removing the source from the locked folder fails, so
    // RenameFile answers false and both copies remain.
    EXPECT_TRUE(AsUnprivilegedUser(home.path(), [&] { return !RenameFile(src, dst); }));
    EXPECT_EQ(ReadFile(src), "a");
    EXPECT_EQ(ReadFile(dst), "a");
}

TEST(GetPathType, TellsFilesFromFolders) {
    TempHome home;
    WriteFile(home / "f.tif", "x");
    // GetPathType answers 1 for a file, 2 for a folder and -1 for a missing path, a relative name
    // or blanks only.
    EXPECT_EQ(GetPathType((home / "f.tif").string()), 1);
    EXPECT_EQ(GetPathType(home.str()), 2);
    EXPECT_EQ(GetPathType((home / "none").string()), -1);
    EXPECT_EQ(GetPathType(std::string("f.tif")), -1);
    EXPECT_EQ(GetPathType(std::string("   ")), -1);
}

// Blanks at either end belong to the name: "B " and "B" are two folders,
// and a helper given one never touches the other.
struct BlankCase {
    std::string label;
    std::string given;  // relative to the home folder
    int pathType;
};

class BlankNames : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankNames, AreNeverTrimmed) {
    TempHome home;
    // Each folder's doc.tif holds the folder's own name, so the folders left afterward can be
    // checked for untouched content.
    for (const char* folder : {"B", "B ", " B"}) WriteFile(home / folder / "doc.tif", folder);
    const std::string given = (home / GetParam().given).string();
    EXPECT_EQ(GetPathType(given), GetParam().pathType);
    // For the missing "C " case FileDelete must still succeed, since nothing being there counts as
    // success.
    EXPECT_TRUE(FileDelete(given));
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(home.path())) left.insert(e.path().filename());
    std::set<std::string> expected{"B", "B ", " B"};
    // Erasing "C " removes nothing, so in that case all three folders must remain.
    expected.erase(GetParam().given);
    EXPECT_EQ(left, expected);
    for (const auto& folder : left) EXPECT_EQ(ReadFile(home / folder / "doc.tif"), folder);
}

INSTANTIATE_TEST_SUITE_P(Folders, BlankNames,
                         ::testing::Values(BlankCase{"TrailingBlank", "B ", 2},
                                           BlankCase{"LeadingBlank", " B", 2},
                                           BlankCase{"Missing", "C ", -1}),
                         [](const auto& info) { return info.param.label; });

TEST(CreatePath, KeepsBlanksInEveryPiece) {
    TempHome home;
    // The blanks around "a" and "b.tif" are kept in the created folder and file, and no trimmed
    // "a" appears.
    EXPECT_TRUE(CreatePath((home / " a / b.tif ").string()));
    EXPECT_TRUE(fs::is_directory(home / " a "));
    EXPECT_TRUE(fs::is_regular_file(home / " a / b.tif "));
    EXPECT_FALSE(fs::exists(home / "a"));
}

TEST(CreatePath, BuildsFoldersAndAnEmptyFileAtALastPieceWithAPoint) {
    TempHome home;
    // A last piece containing a point becomes an empty file; the pieces before it become folders.
    EXPECT_TRUE(CreatePath((home / "share/a/b.tif").string()));
    EXPECT_TRUE(fs::is_directory(home / "share/a"));
    EXPECT_TRUE(fs::is_regular_file(home / "share/a/b.tif"));
    EXPECT_EQ(fs::file_size(home / "share/a/b.tif"), 0u);

    WriteFile(home / "share/a/b.tif", "kept");
    // Calling again on an existing file leaves its content as it was.
    EXPECT_TRUE(CreatePath((home / "share/a/b.tif").string()));
    EXPECT_EQ(ReadFile(home / "share/a/b.tif"), "kept");

    // With a trailing separator every piece is a folder, including "x.d", whose point sits in a
    // middle piece.
    EXPECT_TRUE(CreatePath((home / "x.d/y/z").string() + "/"));
    EXPECT_TRUE(fs::is_directory(home / "x.d/y/z"));

    // Blanks only, a relative path and a walk through an existing file all fail.
    EXPECT_FALSE(CreatePath("  "));
    EXPECT_FALSE(CreatePath("relative/folder"));
    EXPECT_FALSE(CreatePath((home / "share/a/b.tif/c").string())) << "a file blocks the walk";
}

struct TextCase {
    std::string input;
    std::string expected;
};

class PathText : public ::testing::TestWithParam<std::tuple<std::string, TextCase>> {};

// Picks the function by its name text; any name not listed falls through to AddBackslash.
// GetFilePath is given "/" as its separator.
std::string Apply(const std::string& fn, const std::string& in) {
    if (fn == "GetFilePath") return GetFilePath(in, "/");
    if (fn == "GetFileNameNoExt") return GetFileNameNoExt(in);
    if (fn == "GetFileExtName") return GetFileExtName(in);
    return AddBackslash(in);
}

TEST_P(PathText, Gives) {
    const auto& [fn, c] = GetParam();
    EXPECT_EQ(Apply(fn, c.input), c.expected) << fn << "(" << c.input << ")";
}

// GetFilePath keeps the trailing separator, gives empty text when there is none, and returns a
// path that ends in a separator unchanged.
INSTANTIATE_TEST_SUITE_P(GetFilePath, PathText,
                         ::testing::Combine(::testing::Values("GetFilePath"),
                                            ::testing::Values(TextCase{"/a/b.tif", "/a/"},
                                                              TextCase{"b.tif", ""},
                                                              TextCase{"/a/b/", "/a/b/"})));
// Only the last extension is removed, and a point in a folder name is ignored.
INSTANTIATE_TEST_SUITE_P(GetFileNameNoExt, PathText,
                         ::testing::Combine(::testing::Values("GetFileNameNoExt"),
                                            ::testing::Values(TextCase{"/a/x.y.tif", "x.y"},
                                                              TextCase{"x.tif", "x"},
                                                              TextCase{"/a.d/x.tif", "x"})));
// A name without a point comes back whole; a name ending in a point gives empty text.
INSTANTIATE_TEST_SUITE_P(GetFileExtName, PathText,
                         ::testing::Combine(::testing::Values("GetFileExtName"),
                                            ::testing::Values(TextCase{"/a/x.y.tif", "tif"},
                                                              TextCase{"noext", "noext"},
                                                              TextCase{"x.", ""})));
// A separator is appended only when missing, so empty text becomes "/".
INSTANTIATE_TEST_SUITE_P(AddBackslash, PathText,
                         ::testing::Combine(::testing::Values("AddBackslash"),
                                            ::testing::Values(TextCase{"/a", "/a/"},
                                                              TextCase{"/a/", "/a/"},
                                                              TextCase{"", "/"})));

TEST(GetFileNameNoExt, ANameWithoutAPointIsAnErrorForTheCaller) {
    // The point in the folder name does not count; a last piece without a point throws
    // invalid_argument.
    EXPECT_THROW(GetFileNameNoExt("/a.d/noext"), std::invalid_argument);
}

}  // namespace
