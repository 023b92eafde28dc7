// Temporary files beside a document are the call's own, and what a killed
// run left behind goes the next time the document is written, while
// anything that may still be in use or is not ours stays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "Fixtures.h"
#include "scan/imaging/TiffFile.h"
#include "scan/store/TempFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::imaging;
using quire::RemoveStaleTemporaries;
using quire::TempFile;
using quire::test::WriteFile;

namespace {

// A process that has ended: its number names no running process.
pid_t DeadProcess() {
    // The child exits at once and waitpid reaps it, so the returned number belongs to no running
    // process, not even a zombie.
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A running child, stopped when the object goes.
struct LiveProcess {
    // The child blocks in pause() until a signal arrives, so its number stands for a writer that
    // is still running for as long as the object lives.
    LiveProcess() {
        pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    // SIGKILL ends the paused child and waitpid reaps it, so no child outlives the test.
    ~LiveProcess() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid;
};

// Bare names of the entries directly in `folder` (not recursive), kept as a set so the comparison
// ignores directory order.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Three work files for the same document must get distinct names that start with
// "doc.tif.~tmp<pid>.". The optional second argument adds an ending. Each file exists while its
// object lives and is gone once the scope closes.
TEST(TemporaryFiles, TwoAtOnceBesideOneFileAreDistinctAndGoWithTheirOwner) {
    quire::test::TempDir dir;
    fs::path first, second, third;
    {
        TempFile a(dir / "doc.tif");
        TempFile b(dir / "doc.tif");
        TempFile c(dir / "doc.tif", ".tif");
        first = a.path();
        second = b.path();
        third = c.path();
        EXPECT_NE(first, second);
        // rfind(prefix, 0) == 0 holds only when the name begins with the prefix.
        EXPECT_EQ(
            first.filename().string().rfind("doc.tif.~tmp" + std::to_string(getpid()) + ".", 0), 0u)
            << first;
        EXPECT_EQ(third.extension(), ".tif") << third;
        EXPECT_TRUE(fs::exists(first) && fs::exists(second) && fs::exists(third));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(third));
}

// Writing the document (here, deleting a page) sweeps away leftovers that match its pattern and
// whose writer has ended. Each kept name breaks exactly one condition.
TEST(TemporaryFiles, LeftoversOfEndedRunsGoWithTheNextWriteOfTheirDocument) {
    quire::test::TempHome home;
    const fs::path doc = home / "doc.tif";
    imgtest::WriteNumberedTiff(doc, 3, false);
    LiveProcess live;
    const std::string dead = std::to_string(DeadProcess());
    const std::string running = std::to_string(live.pid);

    const std::set<std::string> stale = {
        "doc.tif.~tmp" + dead + ".a1B2c3",
        "doc.tif.~tmp" + dead + ".a1B2c3.tif",  // a work file that needs the ending
    };
    // Each entry fails one test: the writer is alive, the document differs, the ending or the
    // random part is wrong, the prefix is altered, or it is a folder.
    const std::set<std::string> kept = {
        "doc.tif.~tmp" + running + ".a1B2c3",    // its writer still runs
        "other.tif.~tmp" + dead + ".a1B2c3",     // another document's
        "doc.tif.~tmp" + dead + ".a1B2c3.keep",  // not our pattern
        "doc.tif.~tmp" + dead + ".a1B2",         //
        "doc.tif.~tmpx" + dead + ".a1B2c3",      //
        "doc.tif.~tmp" + dead + ".a1B2c3-",      //
        "xdoc.tif.~tmp" + dead + ".a1B2c3",      //
        "doc.tif.~tmp" + dead + ".dir123",       // a folder
    };
    for (const auto& name : stale) WriteFile(home / name, "x");
    for (const auto& name : kept) {
        if (name.find("dir123") != std::string::npos) {
            fs::create_directory(home / name);
        } else {
            WriteFile(home / name, "x");
        }
    }
    // The name matches the pattern and its writer is dead, yet the link is expected to survive.
    fs::create_symlink(home / "doc.tif", home / ("doc.tif.~tmp" + dead + ".link12"));

    // This rewrite of doc.tif is what triggers the sweep of its stale work files.
    DeleteTiffPage(doc, 2);

    std::set<std::string> expected = kept;
    expected.insert({"doc.tif", "doc.tif.~tmp" + dead + ".link12"});
    std::set<std::string> left = Names(home.path());
    // The "Log" entry the run writes into the home folder plays no part in the check.
    left.erase("Log");
    EXPECT_EQ(left, expected);
    // Page 2 (width 220) is gone from the 210, 220, 230 stack, so the rewrite itself also
    // succeeded.
    EXPECT_EQ(imgtest::PageWidths(doc), (std::vector<std::uint32_t>{210, 230}));
}

// RemoveStaleTemporaries returns how many leftovers it removed. It returns 0 while another process
// holds an flock on the file, and 1 once that holder is killed.
TEST(TemporaryFiles, ALeftoverHeldLockedByAnotherProcessStays) {
    quire::test::TempDir dir;
    const fs::path doc = dir / "doc.tif";
    const fs::path held = dir / ("doc.tif.~tmp" + std::to_string(DeadProcess()) + ".a1B2c3");
    WriteFile(held, "x");
    // The pipe lets the parent wait until the child actually holds the lock before it calls the
    // sweep.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(held.c_str(), O_RDONLY);
        flock(fd, LOCK_EX);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c;
    // This blocks until the child writes its byte, which it does only after flock returns.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(RemoveStaleTemporaries(doc), 0);
    EXPECT_TRUE(fs::exists(held));
    // Killing the holder closes its descriptor, which releases the lock, so the second sweep may
    // remove the file.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(RemoveStaleTemporaries(doc), 1);
    EXPECT_FALSE(fs::exists(held));
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
