// `quire info` run as the program it is.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "Fixtures.h"
#include "support/TempDir.h"

using namespace imgtest;
using quire::test::TempHome;

namespace {

// Outcome of one run: the exit code, or -1 when the process did not exit normally (for example
// killed by a signal), and everything it wrote to stdout.
struct Result {
    int status = -1;
    std::string out;
};

// Runs the built binary's `info` subcommand with --home pointed at the temporary folder, and drops
// stderr so that `out` holds stdout alone. `args` is pasted into a shell command unchanged, so
// callers wrap paths in single quotes themselves.
Result Quire(const TempHome& home, const std::string& args) {
    Result r;
    const std::string command = std::string(QUIRE_BIN_DIR) + "/quire --home '" + home.str() +
                                "' info " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    // The pipe is drained in 4096-byte chunks until fread returns 0; only the n bytes actually
    // read are appended.
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code; WEXITSTATUS is read only when WIFEXITED says
    // the program ended by itself.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// WriteTiff stores the 1-bit page as Group 4 and the other two as JPEG, which the expected "g4"
// and "jpeg" reflect. The 32-bit page carries 3 samples per pixel, so it is reported as 24 bits.
TEST(QuireInfo, PrintsEveryPageAsJsonWithTheBlankVerdict) {
    TempHome home;
    auto white = MakePage(1654, 2339, 1, 0, 200);
    // Clearing every pixel of the 1-bit page removes the marks MakePage drew, so this page is the
    // blank one.
    pixClearAll(white.get());
    auto photo = MakePage(400, 300, 32, 2);
    auto grey = MakePage(500, 700, 8, 3);
    // A rule across the middle of each picture makes it content.
    pixRenderLineArb(photo.get(), 50, 150, 350, 150, 4, 0, 0, 0);
    pixRenderLine(grey.get(), 50, 350, 450, 350, 4, L_CLEAR_PIXELS);
    WriteTiff(home / "doc.tif", {white.get(), photo.get(), grey.get()});
    const auto r = Quire(home, "'" + (home / "doc.tif").string() + "' --json --blank");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"pages\":["
              "{\"no\":1,\"width\":1654,\"height\":2339,\"bits\":1,\"compression\":\"g4\","
              "\"blank\":true},"
              "{\"no\":2,\"width\":400,\"height\":300,\"bits\":24,\"compression\":\"jpeg\","
              "\"blank\":false},"
              "{\"no\":3,\"width\":500,\"height\":700,\"bits\":8,\"compression\":\"jpeg\","
              "\"blank\":false}]}\n");
}

TEST(QuireInfo, PrintsTextForAJpegFile) {
    TempHome home;
    auto photo = MakePage(400, 300, 32, 2);
    // The JPEG is written straight by leptonica, not through WriteTiff, so this checks a plain
    // one-page JPEG file.
    ASSERT_EQ(pixWrite((home / "p.jpg").c_str(), photo.get(), IFF_JFIF_JPEG), 0);
    const auto r = Quire(home, "'" + (home / "p.jpg").string() + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (home / "p.jpg").string() + ": 1 page\n  page 1: 400 x 300, 24 bit, jpeg\n");
}

struct FailCase {
    const char* name;
    const char* args;
    int status;
};

class QuireInfoFails : public ::testing::TestWithParam<FailCase> {};

// Only the first "FILE" in the arguments is replaced, by a .tif file that holds text. Errors go to
// stderr, which Quire discards, so `out` must be empty.
TEST_P(QuireInfoFails, WithAStatusAndNoOutput) {
    TempHome home;
    quire::test::WriteFile(home / "text.tif", "plain text");
    std::string args = GetParam().args;
    if (args.find("FILE") != std::string::npos) {
        args.replace(args.find("FILE"), 4, (home / "text.tif").string());
    }
    const auto r = Quire(home, args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out, "");
}

// Exit 1 is expected when the file cannot be used, and 2 when the command line itself is wrong.
// The case names become the test names.
INSTANTIATE_TEST_SUITE_P(Cases, QuireInfoFails,
                         ::testing::Values(FailCase{"unreadable", "FILE", 1},
                                           FailCase{"missing", "/nonexistent/x.tif", 1},
                                           FailCase{"no_file", "--json", 2},
                                           FailCase{"bad_option", "FILE --fast", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
