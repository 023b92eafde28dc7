// `quire watch` run as a service runs: real processes on a real folder,
// files arriving the way copiers and network copies deliver them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "scan/imaging/TiffFile.h"
#include "support/RunQuire.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

// The current environment, handed to posix_spawn so the watcher sees the test's variables.
extern char** environ;

using namespace quire::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A `quire watch` running in the background until stopped by SIGTERM.
class Watcher {
  public:
    // Runs quire with the given home, the `watch` command and `args`; stdout is opened on `log`
    // (truncated) and stderr is duplicated from it, so both streams land in one file.
    Watcher(const fs::path& home, const std::vector<std::string>& args, const fs::path& log) {
        std::vector<std::string> all{std::string(QUIRE_BIN_DIR) + "/quire", "--home", home.string(),
                                     "watch"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // If the spawn fails, pid_ stays -1 and Started() reports false.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Watcher() { Stop(); }
    // The exit status after SIGTERM.
    int Stop() {
        // When already stopped or never started, returns the last status, which is -1 if there is
        // none.
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A watcher killed by the signal rather than exiting counts as -1, so EXPECT_EQ(Stop(), 0)
        // asserts a clean exit on SIGTERM.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    // True while the process runs, or once a stop has recorded an exit status.
    bool Started() const { return pid_ > 0 || status_ != -1; }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A missing folder yields an empty list through the error_code instead of throwing; sorting keeps
// the order stable between calls.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& ext = "") {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext))
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Waits (at most `limit`, against a hang) until the condition holds.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    // Polls every 50 ms, with one last check after the deadline so that a condition which has just
    // come true is not missed.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

std::string Bytes(const fs::path& file) { return ReadFile(file); }

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class WatchFolder : public ::testing::Test {
  protected:
    // `in` lies under scratch, while `batch` lies under home at Batchs/B.
    void SetUp() override {
        fs::create_directories(in);
        fs::create_directories(batch);
    }
    // The watch arguments are the folder and the --batch path, followed by any extras.
    std::vector<std::string> Args(std::vector<std::string> more = {}) {
        std::vector<std::string> args{in.string(), "--batch", batch.string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::vector<fs::path> Documents() const { return FilesIn(batch, ".tif"); }

    TempDir home;
    TempDir scratch;
    fs::path in = scratch.path() / "in";
    fs::path batch = home.path() / "Batchs" / "B";
};

// Each chunk is appended and the file closed, as a copy over a slow link
// does: every close signals, yet only the whole file is taken.
TEST_F(WatchFolder, ACopyArrivingInChunksIsImportedOnceWhole) {
    WriteTaggedTiff(scratch / "whole.tif", {1, 2, 3});
    const std::string whole = Bytes(scratch / "whole.tif");
    // A 5-second settle outlasts the 400 ms gaps between chunks, so the file should not look
    // finished before the last chunk lands.
    Watcher watcher(home.path(), Args({"--settle", "5"}), scratch / "watch.log");
    ASSERT_TRUE(watcher.Started());
    // Gives the watcher time to start watching before the file appears.
    std::this_thread::sleep_for(300ms);
    const std::size_t chunks = 5;
    // Rounding up makes five steps cover the whole file: a 1000-byte file gives step 201 and
    // chunks at 0, 201, 402, 603 and 804, the last one 196 bytes.
    const std::size_t step = whole.size() / chunks + 1;
    for (std::size_t at = 0; at < whole.size(); at += step) {
        std::ofstream(in / "scan.tif", std::ios::binary | std::ios::app) << whole.substr(at, step);
        std::this_thread::sleep_for(400ms);
    }
    // On failure, the watcher's log is printed to show what it saw.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(in / "done" / "scan.tif"); }, 30s))
        << ReadFile(scratch / "watch.log");
    EXPECT_EQ(watcher.Stop(), 0);
    const auto docs = Documents();
    ASSERT_EQ(docs.size(), 1u) << ReadFile(scratch / "watch.log");
    EXPECT_EQ(ReadTags(docs[0]), (std::vector<int>{1, 2, 3}));
    // The done copy must match the whole file byte for byte.
    EXPECT_EQ(Bytes(in / "done" / "scan.tif"), whole);
    EXPECT_TRUE(FilesIn(in / "failed").empty());
    EXPECT_FALSE(fs::exists(in / "scan.tif"));
}

TEST_F(WatchFolder, TwoWatchersImportEachOf200FilesExactlyOnce) {
    WriteTaggedTiff(scratch / "page.tif", {0});
    Watcher first(home.path(), Args(), scratch / "first.log");
    Watcher second(home.path(), Args(), scratch / "second.log");
    // Both watchers start on the same empty folder before any file arrives.
    std::this_thread::sleep_for(300ms);
    constexpr int kFiles = 200;
    for (int i = 1; i <= kFiles; ++i) {
        // Each file carries its own tag i, so a file lost or imported twice shows up in the tags.
        WriteTaggedTiff(scratch / "next.tif", {i});
        // Written elsewhere and copied in, as a copier files its scans.
        fs::copy_file(scratch / "next.tif", in / ("scan" + std::to_string(i) + ".tif"));
    }
    // Both watchers are stopped only after all 200 files reach done; the log dump helps when they
    // do not.
    ASSERT_TRUE(WaitFor([&] { return FilesIn(in / "done").size() == kFiles; }, 120s))
        << FilesIn(in / "done").size() << " done\n"
        << ReadFile(scratch / "first.log") << ReadFile(scratch / "second.log");
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
    std::multiset<int> tags;
    for (const auto& doc : Documents())
        for (int tag : ReadTags(doc)) tags.insert(tag);
    std::multiset<int> expected;
    for (int i = 1; i <= kFiles; ++i) expected.insert(i);
    // A multiset catches a file imported twice, which a plain set would hide.
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(Documents().size(), static_cast<std::size_t>(kFiles));
    // Both took part: the claim, not luck, kept them apart.
    const std::string a = ReadFile(scratch / "first.log"), b = ReadFile(scratch / "second.log");
    EXPECT_NE(a.find("imported as"), std::string::npos);
    EXPECT_NE(b.find("imported as"), std::string::npos);
    // No claim marker is left in the claim folder once both watchers have stopped.
    EXPECT_TRUE(FilesIn(in / ".folioria-claim").empty());
}

// The profile's page corrections apply to imported pages as to scanned
// ones: a profile that turns pages right leaves every page on its side.
TEST_F(WatchFolder, TheProfileCorrectsEveryPage) {
    // Starts from the scanner config found in the binary folder.
    std::string config = ReadFile(fs::path(QUIRE_BIN_DIR) / "ScannerConfig.xml");
    for (auto [from, to] :
         {std::pair<std::string, std::string>{"<AutoRotate>不旋转", "<AutoRotate>向右旋转90度"},
          {"<AutoDeskew>1", "<AutoDeskew>0"},
          {"<AutoClearBlack>1", "<AutoClearBlack>0"}}) {
        // Each setting must be present exactly as written, or the test stops and names the missing
        // one; the edits change the rotation and switch deskew and black clearing off, so only the
        // turn changes the page size.
        const std::size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), to);
    }
    Write(scratch / "cfg.xml", config);
    WriteTaggedTiff(in / "a.tif", {1, 2});
    // Read before the run, because the watcher moves the input file away.
    const auto original = quire::imaging::ReadEncodedPage(in / "a.tif", 2);
    const QuireResult r =
        RunQuire(home.path(),
                 {"watch", in.string(), "--batch", batch.string(), "--profile", "黑白文档",
                  "--config", (scratch / "cfg.xml").string(), "--settle", "0.5", "--once"},
                 scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto docs = Documents();
    ASSERT_EQ(docs.size(), 1u);
    ASSERT_EQ(quire::imaging::CountPages(docs[0]), 2);
    const auto turned = quire::imaging::ReadEncodedPage(docs[0], 2);
    // A quarter turn swaps width and height; checking page 2 shows that more than the first page
    // is turned.
    EXPECT_EQ(turned.width, original.height);
    EXPECT_EQ(turned.height, original.width);
}

struct BadFile {
    const char* label;
    const char* name;
    // Produced on demand, so a case can build its bytes in a temporary folder of its own.
    std::function<std::string()> bytes;
};

class UnreadableFile : public WatchFolder, public ::testing::WithParamInterface<BadFile> {};

// A file whole by its own end marks yet unreadable, or never completed:
// it goes to the failed folder with the reason logged, and the batch keeps
// nothing of it, while a good file beside it is imported.
TEST_P(UnreadableFile, LandsInTheFailedFolder) {
    const BadFile& c = GetParam();
    Write(in / c.name, c.bytes());
    WriteTaggedTiff(in / "good.tif", {7});
    const QuireResult r = RunQuire(home.path(),
                                   {"watch", in.string(), "--batch", batch.string(), "--settle",
                                    "1", "--failed", (scratch / "bad").string(), "--once"},
                                   scratch.path());
    // Status 1 reports a failed file, even though the good file beside it was imported.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(fs::exists(scratch / "bad" / c.name)) << r.err;
    // bytes() is called a second time here, so each case must give the same content on every call.
    EXPECT_EQ(Bytes(scratch / "bad" / c.name), c.bytes());
    EXPECT_NE(r.err.find(std::string(c.name) + " not imported"), std::string::npos) << r.err;
    // The same message also lands in today's log, marked WatchFolder-Err.
    EXPECT_NE(TodayLog(home).find(std::string("WatchFolder-Err: ") + c.name + " not imported"),
              std::string::npos);
    const auto docs = Documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(ReadTags(docs[0]), std::vector<int>{7});
    EXPECT_TRUE(fs::exists(in / "done" / "good.tif"));
    // The imported document is the only file left in the batch.
    EXPECT_TRUE(FilesIn(batch).size() == 1) << "no work file is left in the batch";
}

// Keeps the first `share` of the file, rounded down: 0.6 of 1000 bytes keeps 600.
std::string Prefix(const fs::path& file, double share) {
    const std::string all = ReadFile(file);
    return all.substr(0, static_cast<std::size_t>(all.size() * share));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    ::testing::Values(BadFile{"NoImageAtAll", "notes.tif", [] { return std::string(3000, 'x'); }},
                      BadFile{"TruncatedTiff", "cut.tif",
                              [] {
                                  TempDir t;
                                  WriteTaggedTiff(t / "a.tif", {1, 2});
                                  return Prefix(t / "a.tif", 0.6);
                              }},
                      BadFile{"BrokenPage", "broken.tif",
                              [] {
                                  TempDir t;
                                  WriteTaggedTiff(t / "a.tif", {1, 2}, PageKind::Bitonal, {}, {2});
                                  return ReadFile(t / "a.tif");
                              }},
                      BadFile{"JpegWithGarbage", "photo.jpg",
                              [] {
                                  // Opens and closes with the JPEG start and end markers, so the
                                  // file looks whole by its ends, while the 500 filler bytes
                                  // between them hold no readable image.
                                  return std::string("\xFF\xD8\xFF\xE0") + std::string(500, 'q') +
                                         "\xFF\xD9";
                              }},
                      BadFile{"PdfWithoutStructure", "scan.pdf",
                              [] { return std::string("%PDF-1.4\nnothing here\n%%EOF\n"); }}),
    [](const auto& info) { return info.param.label; });

}  // namespace
