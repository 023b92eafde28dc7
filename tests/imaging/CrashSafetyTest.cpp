// A page edit that dies half-way (killed, or out of space) leaves the old
// document file or the complete new one, never a torn file or a lost page.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Fixtures.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/TiffFile.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace imgtest;
using quire::test::ReadFile;
using quire::test::TempHome;

namespace {

// A document of `count` full A4 pages at 300 dpi, cycling through a few
// different Group 4 pages.
void WriteLargeDocument(const fs::path& path, int count) {
    // Six distinct A4 pages at 300 dpi are encoded once each; the lines' positions depend on k, so
    // their Group 4 strips differ.
    std::vector<quire::imaging::EncodedPage> kinds;
    for (int k = 0; k < 6; ++k) {
        auto page = MakePage(2480, 3508, 1, k);
        for (int y = 200 + 40 * k; y < 3300; y += 50) {
            // The end point drops by (y * 13 + k) % 40 rows, so each line slopes a little and no
            // two pages compress alike.
            pixRenderLine(page.get(), 200, y, 2200, y + (y * 13 + k) % 40, 3, L_SET_PIXELS);
        }
        kinds.push_back(quire::imaging::EncodeTiffPage(page.get(), ImageCompression::Group4, 0, 0));
    }
    std::vector<const quire::imaging::EncodedPage*> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(&kinds[static_cast<std::size_t>(i) % kinds.size()]);
    quire::imaging::WriteTiffFile(path, pages);
}

// Deletes every leftover whose path contains ".~tmp", so the next trial starts from a folder with
// no work files.
void RemoveWorkFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().string().find(".~tmp") != std::string::npos) fs::remove(entry.path());
    }
}

// Runs `edit` in a child process; returns its exit status.
template <class Edit>
pid_t Spawn(Edit edit) {
    const pid_t pid = fork();
    // The child leaves through _exit, skipping the test framework's exit-time work in the copied
    // process, with 0 when `edit` succeeded and 1 when it failed.
    if (pid == 0) _exit(edit() ? 0 : 1);
    return pid;
}

// Returns the raw wait status, so 0 means "exited normally with code 0".
int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// 300 pages with page 150 deleted. `expectedNew` is the original list without index 149.
TEST(CrashSafety, AKilledDeletionLeavesTheOldFileOrTheNewOne) {
    TempHome home;
    const auto path = home / "big.tif";
    constexpr int kPages = 300;
    constexpr int kDeleted = 150;
    WriteLargeDocument(path, kPages);
    const auto original = ReadTiffPages(path);
    auto expectedNew = original;
    expectedNew.erase(expectedNew.begin() + (kDeleted - 1));
    const std::string originalBytes = ReadFile(path);

    auto deletion = [&] {
        ImageInstance image;
        return image.DeletePage(path.string(), kDeleted);
    };
    // How long one deletion takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    // One uninterrupted deletion is timed first and must succeed, leaving 299 pages.
    ASSERT_EQ(Wait(Spawn(deletion)), 0);
    const auto full = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(ReadTiffPages(path).size(), static_cast<std::size_t>(kPages - 1));

    int sawOld = 0, sawNew = 0;
    for (int trial = 0; trial < 8; ++trial) {
        quire::test::WriteFile(path, originalBytes);
        const pid_t child = Spawn(deletion);
        // Trial t kills the child after (t + 1) / 9 of the measured time. With a 900 ms deletion
        // that is 100, 200, ... 800 ms, always before the end.
        std::this_thread::sleep_for(full * (trial + 1) / 9);
        kill(child, SIGKILL);
        Wait(child);
        const auto pages = ReadTiffPages(path);
        // Any page count other than 300 or 299 would be a torn file.
        ASSERT_TRUE(pages.size() == original.size() || pages.size() == expectedNew.size())
            << "trial " << trial << ": " << pages.size() << " pages";
        // The page count picks which expectation to hold the file to, and the compressed bytes
        // must then match page by page.
        const auto& expected = pages.size() == original.size() ? original : expectedNew;
        (pages.size() == original.size() ? sawOld : sawNew)++;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            ASSERT_TRUE(pages[i].data == expected[i].data)
                << "trial " << trial << " page " << i + 1;
        }
        RemoveWorkFiles(home.path());
    }
    // Both counts are reported, but the test does not require both outcomes to occur.
    std::printf("killed deletions: %d left the old file, %d the new one\n", sawOld, sawNew);
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
}

struct FullDiskCase {
    const char* name;
    int position;  // insert position; 0 deletes page 2 instead
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, AFailedWriteLeavesTheFileByteForByte) {
    TempHome home;
    const auto path = home / "doc.tif";
    WriteLargeDocument(path, 6);
    auto extra = MakePage(2480, 3508, 32, 9);
    WriteTiff(home / "extra.tif", {extra.get()});
    const std::string before = ReadFile(path);
    // The file-size limit is half the document, so the rewrite fails partway through writing.
    const auto limit = static_cast<rlim_t>(before.size() / 2);
    const pid_t child = Spawn([&] {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE returns an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // Writes past half the document's size fail as on a full disk.
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        ImageInstance image;
        // Position 0 deletes page 2, 3 inserts in the middle, and 7, one past the six pages,
        // inserts at the end.
        const bool done = GetParam().position == 0
                              ? image.DeletePage(path.string(), 2)
                              : image.InsertPage((home / "extra.tif").string(), path.string(),
                                                 GetParam().position);
        // The child exits 0 only when the edit failed and reported kImagWriteFailed; success or
        // any other error gives 1.
        return !done && image.ImagError() == kImagWriteFailed;
    });
    const int status = Wait(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the edit did not fail cleanly";
    EXPECT_TRUE(ReadFile(path) == before);
    for (const auto& entry : fs::directory_iterator(home.path())) {
        EXPECT_EQ(entry.path().string().find(".~tmp"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, FullDisk,
                         ::testing::Values(FullDiskCase{"delete", 0}, FullDiskCase{"insert", 3},
                                           FullDiskCase{"append_in_place", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
