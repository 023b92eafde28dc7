// quire devices, quire scan and quire correct, run as the program they are.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "scan/docops/PageEditHistory.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/store/BatchRecovery.h"
#include "support/TempDir.h"

using namespace quire::test;
namespace fs = std::filesystem;

namespace {

// `status` stays -1 when the process could not be started or did not exit normally.
struct Result {
    int status = -1;
    std::string out;  // standard output and standard error
};

// Wraps a string in single quotes for the shell. An embedded quote closes the quoted run, adds an
// escaped quote and reopens, so "it's" becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Declared ahead because Quire, defined next, uses both.
FILE* Start(const TempDir& home, const std::string& args);
Result Finish(FILE* pipe);

Result Quire(const TempDir& home, const std::string& args) { return Finish(Start(home, args)); }

// The size and bit depth of one page, compared against what a profile's frame and resolution
// should give.
struct PageShape {
    int width, height, bits;
};

// Reads every page's size. The loop stops at the first page that fails to load, so a vector
// shorter than the page count means a page could not be read.
std::vector<PageShape> Shapes(const fs::path& file) {
    std::vector<PageShape> shapes;
    ImageInstance image;
    const int count = image.PageCount(file.string());
    for (int p = 1; p <= count; ++p) {
        if (!image.LoadPage(file.string(), p)) break;
        shapes.push_back({image.Width(), image.Height(), image.BitsPerPixel()});
    }
    return shapes;
}

// A configuration with one profile; the scanner scans grey at `dpi`, a
// frame of `width` x `height` inches. `scanner` is the profile's own
// scanner block.
std::string Config(const std::string& profile, const std::string& process,
                   const std::string& dpi = "100", const std::string& width = "2",
                   const std::string& height = "3", const std::string& scanner = "") {
    // The frame is given in inches and scanned at `dpi`, so the defaults (2 x 3 inches at 100 dpi)
    // give pages of 200 x 300 pixels. `scanner` goes inside the profile element, ahead of its
    // ImageProcess block.
    return "<Setting><Scanners><Scanner><ShowScanner>0</ShowScanner><Pixel>1</Pixel>"
           "<Resolution>" +
           dpi +
           "</Resolution><Duplex>0</Duplex><AutoFeed>1</AutoFeed>"
           "<PageSize>14</PageSize><LMargin>0</LMargin><TMargin>0</TMargin><WMargin>" +
           width + "</WMargin><HMargin>" + height + "</HMargin></Scanner></Scanners><" + profile +
           ">" + scanner + "<ImageProcess>" + process + "</ImageProcess></" + profile +
           "></Setting>";
}

// Files in the folder whose names hold `part`.
std::vector<std::string> FilesWith(const fs::path& folder, const std::string& part) {
    // The search does not recurse into subfolders and matches `part` anywhere in a name. The tests
    // use it to find work files (".~tmp", ".~scan") that should be gone.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(part) != std::string::npos) names.push_back(name);
    }
    return names;
}

// Starts `quire` without waiting; Finish collects it.
FILE* Start(const TempDir& home, const std::string& args) {
    // Only the binary path and home are quoted here; `args` goes to the shell as written, so
    // callers quote any paths they put in it. "2>&1" merges standard error into the captured text.
    const std::string command =
        Quote(QUIRE_BIN_DIR "/quire") + " --home " + Quote(home.str()) + " " + args + " 2>&1";
    // popen returns null when it cannot start the shell; Finish turns that into a Result with
    // status -1.
    return popen(command.c_str(), "r");
}

// Reads to end of file before pclose, which then waits for the process. Collecting output first
// keeps a process that writes a lot from blocking on a full pipe.
Result Finish(FILE* pipe) {
    Result r;
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    // pclose gives a wait status. Only a normal exit yields its code; death by a signal gives -1.
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// The line for the test device has tab-separated fields ending in a newline, so a partial match on
// the device name alone would not pass.
TEST(ScanCommands, DevicesListsTheTestScanner) {
    TempDir home;
    Result r = Quire(home, "devices");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("test:0\tNoname\tfrontend-tester\n"), std::string::npos) << r.out;
}

// A profile that ships with the program is used with no --config. The feeder of the test device
// gives ten sheets, and each page is about 1654 x 2338 pixels, twice the 827 x 1169 frame seen at
// 100 dpi further down.
TEST(ScanCommands, ScanWithADeliveredProfileFillsOneTiffFromTheFeeder) {
    TempDir home;
    const fs::path out = home / "Batchs/b/D1.tif";
    Result r = Quire(home, "scan --device test:0 --profile 黑白文档 --out " + Quote(out.string()));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(out.string() + ": 10 pages"), std::string::npos) << r.out;
    auto shapes = Shapes(out);
    ASSERT_EQ(shapes.size(), 10u);
    for (const auto& s : shapes) {
        EXPECT_EQ(s.bits, 1);  // the delivered scanner options scan 黑白
        EXPECT_NEAR(s.width, 1654, 40);
        EXPECT_NEAR(s.height, 2338, 40);
    }
    // After a successful scan, neither the working file in home nor the "OUT.part" file beside the
    // target is left behind.
    EXPECT_FALSE(fs::exists(home / "scanTemp.tif"));
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
}

// A 2 x 3 inch frame at 100 dpi is 200 x 300 pixels. Splitting each sheet in two along direction 0
// gives pages 200 wide and 149 high, so ten sheets become twenty pages, still 8-bit grey.
TEST(ScanCommands, ScanSplitsThePagesWhenTheProfileSaysSo) {
    TempDir home;
    WriteFile(home / "cfg.xml", Config("Halves",
                                       "<AutoSplitPage><Used>1</Used><SplitNum>2</SplitNum>"
                                       "<Direction>0</Direction></AutoSplitPage>"));
    const fs::path out = home / "split.tif";
    Result r =
        Quire(home, "scan --device test:0 --profile Halves --config " +
                        Quote((home / "cfg.xml").string()) + " --out " + Quote(out.string()));
    ASSERT_EQ(r.status, 0) << r.out;
    auto shapes = Shapes(out);
    ASSERT_EQ(shapes.size(), 20u);
    EXPECT_EQ(shapes[0].width, 200);
    EXPECT_EQ(shapes[0].height, 149);
    EXPECT_EQ(shapes[0].bits, 8);
    // The split writes its work files in home, and none may remain.
    EXPECT_EQ(FilesWith(home.path(), ".~tmp"), std::vector<std::string>{});
}

// The same ten pages go both to the TIFF and to one PDF, and the command reports the PDF's page
// count.
TEST(ScanCommands, ScanAlsoWritesThePagesAsOnePdf) {
    TempDir home;
    WriteFile(home / "cfg.xml", Config("Plain", ""));
    const fs::path pdf = home / "scan.pdf";
    Result r =
        Quire(home, "scan --device test:0 --profile Plain --config " +
                        Quote((home / "cfg.xml").string()) + " --out " +
                        Quote((home / "scan.tif").string()) + " --pdf " + Quote(pdf.string()));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(pdf.string() + ": 10 pages"), std::string::npos) << r.out;
    const std::string bytes = ReadFile(pdf);
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    size_t pages = 0;
    // Counts page objects by their "/Type /Page" entries, leaving out "/Type /Pages" (12
    // characters) of the page tree. A ten-page file has ten of the first and one of the second, so
    // the count is 10.
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 10u);
}

// Each of the three failures exits with 1 before anything is written. Even with --replace, the old
// file keeps its contents.
TEST(ScanCommands, AnUnknownProfileOrScannerKeepsTheOldFile) {
    TempDir home;
    const fs::path out = home / "old.tif";
    WriteFile(out, "the old document");
    // A profile name that the configuration does not have.
    Result r =
        Quire(home, "scan --device test:0 --profile 没有 --replace --out " + Quote(out.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("没有名为“没有”的扫描预设置"), std::string::npos) << r.out;
    // A device name that SANE does not offer.
    r = Quire(home, "scan --device nosuch:0 --replace --out " + Quote(out.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("找不到可用的扫描仪"), std::string::npos) << r.out;
    // A --config path that does not exist.
    r = Quire(home, "scan --device test:0 --replace --config " +
                        Quote((home / "none.xml").string()) + " --profile X --out " +
                        Quote(out.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("找不到扫描仪配置文件！"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(out), "the old document");
}

// The usual scan command: test device, the given profile from cfg.xml in home, and `out` as the
// TIFF.
std::string ScanArgs(const TempDir& home, const std::string& profile, const fs::path& out) {
    return "scan --device test:0 --profile " + profile + " --config " +
           Quote((home / "cfg.xml").string()) + " --out " + Quote(out.string());
}

// Both processes run at once, one with a 3 x 2 inch frame and one with 2 x 3. Each document must
// get only its own pages, 300 x 200 and 200 x 300, and no shared work file may be left.
TEST(ScanCommands, TwoScansAtOnceEachKeepTheirOwnPages) {
    TempDir home;
    WriteFile(home / "wide.xml", Config("Wide", "", "100", "3", "2"));
    WriteFile(home / "tall.xml", Config("Tall", "", "100", "2", "3"));
    auto args = [&](const std::string& name) {
        const std::string profile = name == "wide" ? "Wide" : "Tall";
        return "scan --device test:0 --profile " + profile + " --config " +
               Quote((home / (name + ".xml")).string()) + " --out " +
               Quote((home / (name + ".tif")).string());
    };
    // Both processes are started before either is collected, so their scans overlap.
    FILE* wide = Start(home, args("wide"));
    FILE* tall = Start(home, args("tall"));
    const Result wideRun = Finish(wide), tallRun = Finish(tall);
    ASSERT_EQ(wideRun.status, 0) << wideRun.out;
    ASSERT_EQ(tallRun.status, 0) << tallRun.out;
    for (const auto& [name, width, height] :
         {std::tuple{"wide.tif", 300, 200}, std::tuple{"tall.tif", 200, 300}}) {
        const auto shapes = Shapes(home / name);
        EXPECT_EQ(shapes.size(), 10u) << name;
        for (size_t p = 0; p < shapes.size(); ++p) {
            EXPECT_EQ(shapes[p].width, width) << name << " page " << p + 1;
            EXPECT_EQ(shapes[p].height, height) << name << " page " << p + 1;
        }
    }
    EXPECT_EQ(FilesWith(home.path(), ".~tmp"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(home / "scanTemp.tif"));
}

// One profile whose corrections fail, with the message the run must print.
struct PartialCase {
    const char* name;
    const char* process;  // the profile's corrections
    const char* message;
};

class ScanPartialFailure : public ::testing::TestWithParam<PartialCase> {};

// When corrections fail, the run still exits with 1 and stores all ten pages. They stay 200 pixels
// wide, as scanned, and no work file is left.
TEST_P(ScanPartialFailure, ExitsWithOneAndKeepsThePagesThatArrived) {
    TempDir home;
    WriteFile(home / "cfg.xml", Config("P", GetParam().process));
    const fs::path out = home / "scan.tif";
    Result r = Quire(home, ScanArgs(home, "P", out));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
    const auto shapes = Shapes(out);
    ASSERT_EQ(shapes.size(), 10u);
    EXPECT_EQ(shapes[0].width, 200);  // as scanned
    EXPECT_EQ(FilesWith(home.path(), ".~tmp"), std::vector<std::string>{});
}

// A split into 1000 parts along direction 1 fails as a whole. A left crop of 5000 fails on each
// page, and the message lists all ten pages.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanPartialFailure,
    ::testing::Values(PartialCase{"SplitFails",
                                  "<AutoSplitPage><Used>1</Used><SplitNum>1000</SplitNum>"
                                  "<Direction>1</Direction></AutoSplitPage>",
                                  "分割出现错误!"},
                      PartialCase{"PageCorrectionsFail",
                                  "<AutoCrop><Used>1</Used><Left>5000</Left><Up>0</Up>"
                                  "<Right>0</Right><Bottom>0</Bottom></AutoCrop>",
                                  "pages 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 kept as scanned"}),
    [](const auto& info) { return std::string(info.param.name); });

// `status` is the expected exit code, and `output` is a piece of text that must appear in what the
// run prints.
struct IntoExistingCase {
    const char* name;
    const char* args;
    int status;
    std::vector<int> widths;  // of the document's pages afterwards
    const char* output;
};

class ScanIntoExisting : public ::testing::TestWithParam<IntoExistingCase> {};

// The document's own pages are 10 and 20 pixels wide, the scanned ones 200.
TEST_P(ScanIntoExisting, PutsThePagesWhereAskedOrLeavesTheDocument) {
    // The document is built anew for each case, so every case starts from the same two pages.
    const auto& c = GetParam();
    TempDir home;
    WriteFile(home / "cfg.xml", Config("P", ""));
    const fs::path doc = home / "doc.tif";
    // Mode "w" creates the file and "a" adds a second page, giving pages 10 and 20 pixels wide.
    // The order of the widths afterwards shows where the scanned pages went.
    for (int w : {10, 20}) {
        Pix* pix = pixCreate(w, 30, 8);
        ASSERT_EQ(pixWriteTiff(doc.c_str(), pix, IFF_TIFF_ZIP, w == 10 ? "w" : "a"), 0);
        pixDestroy(&pix);
    }
    // The case's mode flags follow the usual scan arguments.
    Result r = Quire(home, ScanArgs(home, "P", doc) + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
    std::vector<int> widths;
    for (const auto& shape : Shapes(doc)) widths.push_back(shape.width);
    EXPECT_EQ(widths, c.widths);
    // Whatever the outcome, neither the scan's work files nor its ".~scan" waiting files may
    // remain.
    EXPECT_EQ(FilesWith(home.path(), ".~tmp"), std::vector<std::string>{});
    EXPECT_EQ(FilesWith(home.path(), ".~scan"), std::vector<std::string>{});
}

// Ten scanned pages, each 200 pixels wide (2 inches at 100 dpi).
const std::vector<int> kTenScanned(10, 200);

// Concatenates the lists in order. For example, Joined({{10}, kTenScanned, {20}}) gives 10, then
// ten 200s, then 20: twelve widths.
std::vector<int> Joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Exit 2 marks arguments that are wrong in themselves (page 0, modes that clash). Exit 1 marks a
// request that this document cannot take (no page 3, or an existing file with no mode given). In
// every failing case the two old pages stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanIntoExisting,
    ::testing::Values(
        IntoExistingCase{"Append", "--append", 0, Joined({{10, 20}, kTenScanned}), ": 12 pages"},
        IntoExistingCase{"InsertBeforeTwo", "--insert-before 2", 0,
                         Joined({{10}, kTenScanned, {20}}), ": 12 pages"},
        IntoExistingCase{"InsertBeforeOne", "--insert-before 1", 0, Joined({kTenScanned, {10, 20}}),
                         ": 12 pages"},
        IntoExistingCase{"NoSuchPage", "--insert-before 3", 1, {10, 20}, "has 2 pages, no page 3"},
        IntoExistingCase{"NotAPageNumber",
                         "--insert-before 0",
                         2,
                         {10, 20},
                         "--insert-before needs a page number: 0"},
        IntoExistingCase{"Replace", "--replace", 0, kTenScanned, ": 10 pages"},
        IntoExistingCase{
            "NoWaySaid", "", 1, {10, 20}, "exists; give --append, --insert-before N or --replace"},
        IntoExistingCase{"BothWays",
                         "--append --insert-before 1",
                         2,
                         {10, 20},
                         "--append, --insert-before and --replace exclude each other"},
        IntoExistingCase{"ReplaceAndAppend",
                         "--replace --append",
                         2,
                         {10, 20},
                         "--append, --insert-before and --replace exclude each other"}),
    [](const auto& info) { return std::string(info.param.name); });

// With --append and no document at the target, the run exits with 1 and creates no file.
TEST(ScanCommands, AppendingNeedsAnExistingDocument) {
    TempDir home;
    WriteFile(home / "cfg.xml", Config("P", ""));
    const fs::path doc = home / "none.tif";
    Result r = Quire(home, ScanArgs(home, "P", doc) + " --append");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("is no document to add pages to"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(doc));
}

// `refused` and `logged` are pieces of text expected in the printed output and in the log.
// `pageWidth` and `pageHeight` are the pixel sizes the device's own values give.
struct RefusedCase {
    const char* name;
    const char* dpi;
    const char* width;    // inches
    const char* height;   // inches
    const char* scanner;  // the profile's own scanner block
    const char* refused;  // in the operator's message
    const char* logged;   // in the log line
    int pageWidth, pageHeight;
};

class ScanRefusedValue : public ::testing::TestWithParam<RefusedCase> {};

// A value the scanner cannot take is refused, reported and logged; the
// device keeps its own value and the feeder still feeds every sheet.
TEST_P(ScanRefusedValue, IsReportedAndTheDeviceKeepsItsOwn) {
    const auto& c = GetParam();
    TempDir home;
    // `scanner` is the profile's own scanner block. Its values are sent on top of the shared
    // Scanners block.
    WriteFile(home / "cfg.xml", Config("P", "", c.dpi, c.width, c.height, c.scanner));
    const fs::path out = home / "scan.tif";
    Result r = Quire(home, ScanArgs(home, "P", out));
    // A refused value does not fail the scan: the exit status stays 0 and all ten sheets are fed.
    EXPECT_EQ(r.status, 0) << r.out;
    // Every refusal prints this common text, and the case-specific reason follows it.
    EXPECT_NE(
        r.out.find(std::string("the scanner keeps its own value: ") + "扫描仪不支持该设置。（"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.refused), std::string::npos) << r.out;
    const auto shapes = Shapes(out);
    ASSERT_EQ(shapes.size(), 10u);
    EXPECT_NEAR(shapes[0].width, c.pageWidth, 2);
    EXPECT_NEAR(shapes[0].height, c.pageHeight, 2);
    std::string log;
    // All files in the Log folder are joined, so the check does not depend on the log file's name.
    for (const auto& entry : fs::directory_iterator(home / "Log")) log += ReadFile(entry.path());
    EXPECT_NE(log.find("SetTwainPRO1CapOut-Err:"), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

// A duplex refusal leaves the 2 x 3 inch frame at 100 dpi, so 200 x 300. Resolution 0 leaves the
// device's 200 dpi, so 400 x 600. Either frame refusal leaves the device's frame at 100 dpi, so
// 827 x 1169.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanRefusedValue,
    ::testing::Values(
        // The test device has no duplex source: its feeder, not its flatbed.
        RefusedCase{"DuplexOnASimplexFeeder", "100", "2", "3",
                    "<Scanner><Duplex>1</Duplex></Scanner>", "no duplex source",
                    " eType=Duplex value=1", 200, 300},
        // The device's own 200 dpi, not its least 1 dpi.
        RefusedCase{"ResolutionZero", "0", "2", "3", "", "resolution 0 outside 1-1200",
                    " eType=XResolution value=0", 400, 600},
        // The device's own A4 frame, not a frame of one pixel.
        RefusedCase{"ZeroSizeFrame", "100", "0", "0", "", "frame 0,0,0,0 has no area",
                    " eType=Frame value=0,0,0,0", 827, 1169},
        RefusedCase{"FrameBeyondTheBed", "100", "2", "30", "", "frame 0,0,2,30 outside",
                    " eType=Frame value=0,0,2,30", 827, 1169}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
    const char* name;
    const char* dpi;
    const char* process;
    const char* message;
};

class ScanUnreadableProfile : public ::testing::TestWithParam<UnreadableCase> {};

// A value in the configuration that cannot be read stops the run with 1 before scanning, and no
// target file appears.
TEST_P(ScanUnreadableProfile, IsReportedAndNothingIsScanned) {
    TempDir home;
    WriteFile(home / "cfg.xml", Config("P", GetParam().process, GetParam().dpi));
    Result r = Quire(home, ScanArgs(home, "P", home / "scan.tif"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(home / "scan.tif"));
}

// The message names the XML path of the bad value and quotes the text found there: "high" as the
// resolution, or "abc" as the crop's left edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanUnreadableProfile,
    ::testing::Values(UnreadableCase{"ScannerOption", "high", "",
                                     "扫描仪配置文件中有无法读取的值：Setting/Scanners/Scanner/"
                                     "Resolution 类型不匹配: \"high\""},
                      UnreadableCase{"ProfileValue", "100",
                                     "<AutoDeskew>1</AutoDeskew><AutoCrop><Used>1</Used>"
                                     "<Left>abc</Left></AutoCrop>",
                                     "扫描预设置“P”中有无法读取的值：Setting/P/ImageProcess/"
                                     "AutoCrop/Left 类型不匹配: \"abc\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts `quire` with its standard error on a pipe; the caller reads it and
// may kill the process.
struct Running {
    // `pid` stays -1 and `err` stays null when the pipe cannot be made. A failed fork also leaves
    // `pid` at -1.
    pid_t pid = -1;
    FILE* err = nullptr;
};

// In the child, standard error goes to the pipe's write end, and both original ends are closed.
// The parent closes its write end so that reads reach end of file once the child is gone. execv
// does not search PATH, so the full path is given, and _exit(127) ends a child whose exec failed
// without running this test's exit handlers.
Running StartQuire(const TempDir& home, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<std::string> all{QUIRE_BIN_DIR "/quire", "--home", home.str()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers point into `all`, which lives until execv replaces the process.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

// Counts the lines ending in " received", one per page the scan reports. Output holding "page 1
// received\npage 2 received\n" gives 2.
int Received(const std::string& output) {
    int pages = 0;
    for (size_t at = output.find(" received\n"); at != std::string::npos;
         at = output.find(" received\n", at + 1))
        ++pages;
    return pages;
}

// A scan killed after its third page keeps every page it received: the
// document holds them at once or, for the one in hand at the kill, once the
// next scan into it (or the batch's opening) puts it back, where the scan
// was putting its pages. No file but the document is left.
struct KilledScanCase {
    // `kept` is how many old pages come before the scanned ones: 0 for a new document, 2 when
    // appending to two pages, 1 when inserting before page 2.
    const char* name;
    const char* into;  // "" for a new document
    int kept;          // pages of the old document before the scanned ones
};

class KilledScan : public testing::TestWithParam<KilledScanCase> {};

TEST_P(KilledScan, KeepsEveryPageItReceivedInItsPlace) {
    const KilledScanCase& c = GetParam();
    TempDir home;
    // At 150 dpi the 8 x 11 inch frame gives pages of 1200 x 1650 pixels, and each page is
    // deskewed.
    WriteFile(home / "cfg.xml", Config("P", "<AutoDeskew>1</AutoDeskew>", "150", "8", "11"));
    const fs::path batch = home / "Batchs/b";
    fs::create_directories(batch);
    const fs::path doc = batch / "D1.tif";
    std::vector<std::string> args{
        "scan",  "--device",  "test:0", "--profile", "P", "--config", (home / "cfg.xml").string(),
        "--out", doc.string()};
    std::vector<PageShape> before;
    // For the cases that scan into an existing document, two pages 10 and 20 pixels wide are
    // written first, and the case's flags are split at spaces into separate arguments.
    if (*c.into) {
        for (int width : {10, 20}) {
            Pix* pix = pixCreate(width, 30, 8);
            ASSERT_EQ(pixWriteTiff(doc.c_str(), pix, IFF_TIFF_ZIP, width == 10 ? "w" : "a"), 0);
            pixDestroy(&pix);
        }
        before = Shapes(doc);
        std::istringstream words(c.into);
        for (std::string word; words >> word;) args.push_back(word);
    }
    Running run = StartQuire(home, args);
    ASSERT_GT(run.pid, 0);
    std::string output;
    char line[512];
    while (Received(output) < 3 && fgets(line, sizeof line, run.err)) output += line;
    // SIGKILL cannot be caught, so quire runs none of its own cleanup. What it had already written
    // is read after the process is reaped.
    kill(run.pid, SIGKILL);
    int status = 0;
    waitpid(run.pid, &status, 0);
    while (fgets(line, sizeof line, run.err)) output += line;
    fclose(run.err);
    // Fewer than three pages means the scan ended or failed before the kill, and the rest of the
    // test would prove nothing.
    ASSERT_GE(Received(output), 3) << output;
    const int received = Received(output);
    const int old = static_cast<int>(before.size());
    // Right after the kill, the document holds every received page except at most the one in hand,
    // which may still be waiting outside it.
    EXPECT_GE(static_cast<int>(Shapes(doc).size()), old + received - 1) << output;

    // Opening the batch puts back the waiting page, so after this the scanned pages are complete.
    quire::RecoverBatch(batch);
    const std::vector<PageShape> after = Shapes(doc);
    const int scanned = static_cast<int>(after.size()) - old;
    // A page written out but not yet announced when the kill came is kept too.
    EXPECT_TRUE(scanned == received || scanned == received + 1) << scanned << " " << output;
    // The old pages stay around the scanned ones, where the scan began.
    for (int p = 0; p < old; ++p) {
        // Old pages before the insertion point keep their index, and the others move back by the
        // number of scanned pages. With `kept` 1 and 3 pages scanned, old page 2 goes from index 1
        // to index 4.
        const int at = p < c.kept ? p : p + scanned;
        ASSERT_LT(at, static_cast<int>(after.size()));
        EXPECT_EQ(after[static_cast<std::size_t>(at)].width,
                  before[static_cast<std::size_t>(p)].width)
            << "old page " << p + 1;
    }
    // (The scan into an existing document is a step of the batch's undo
    // history, which lives in a hidden folder of its own.)
    std::vector<std::string> left;
    // Everything in the batch folder except the history folder is listed, and only the document
    // itself may be there: no work file and no waiting file.
    for (const auto& e : fs::directory_iterator(batch))
        if (e.path().filename() != quire::kHistoryFolderName) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"D1.tif"});
}

INSTANTIATE_TEST_SUITE_P(Scans, KilledScan,
                         testing::Values(KilledScanCase{"NewDocument", "", 0},
                                         KilledScanCase{"Append", "--append", 2},
                                         KilledScanCase{"InsertBeforeTwo", "--insert-before 2", 1}),
                         [](const testing::TestParamInfo<KilledScanCase>& info) {
                             return std::string(info.param.name);
                         });

// The next scan into a document first puts back what a killed scan into it
// was holding, and tells so.
TEST(ScanCommands, TheNextScanPutsBackTheWaitingPagesFirst) {
    // The waiting file is named after the document with ".~scan", a process id and a counter. The
    // id belongs to a child that has already exited and been reaped, as a killed scan's id would
    // be.
    TempDir home;
    WriteFile(home / "cfg.xml", Config("P", ""));
    const fs::path doc = home / "doc.tif";
    Pix* pix = pixCreate(10, 30, 8);
    ASSERT_EQ(pixWriteTiff(doc.c_str(), pix, IFF_TIFF_ZIP, "w"), 0);
    pixDestroy(&pix);
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path waiting = doc.string() + ".~scan" + std::to_string(gone) + ".000000.tif";
    pix = pixCreate(20, 30, 8);
    ASSERT_EQ(pixWriteTiff(waiting.c_str(), pix, IFF_TIFF_ZIP, "w"), 0);
    pixDestroy(&pix);
    // Before it appends, the scan puts the waiting 20-pixel page back as page 2 and reports it,
    // then adds its ten pages. The waiting file is removed afterwards.
    Result r = Quire(home, ScanArgs(home, "P", doc) + " --append");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("pages 2-2 put back from a scan that was interrupted"), std::string::npos)
        << r.out;
    std::vector<int> widths;
    for (const auto& shape : Shapes(doc)) widths.push_back(shape.width);
    EXPECT_EQ(widths, Joined({{10, 20}, kTenScanned}));
    EXPECT_FALSE(fs::exists(waiting));
}

// Each test gets three 400 x 300 one-bit pages in in.tif, and a profile "Trim" that crops 10, 20,
// 30 and 40 from the left, top, right and bottom edges.
class CorrectCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int p = 0; p < 3; ++p) {
            Pix* pix = pixCreate(400, 300, 1);
            pixWriteTiff(in.c_str(), pix, IFF_TIFF_G4, p == 0 ? "w" : "a");
            pixDestroy(&pix);
        }
        // A page that loses 10 + 30 from its width and 20 + 40 from its height goes from 400 x 300
        // to 360 x 240.
        WriteFile(home / "cfg.xml", Config("Trim",
                                           "<AutoCrop><Used>1</Used><Left>10</Left>"
                                           "<Up>20</Up><Right>30</Right><Bottom>40</Bottom>"
                                           "</AutoCrop>"));
    }
    std::string Args(const fs::path& from, const fs::path& to) const {
        return "correct --profile Trim --config " + Quote((home / "cfg.xml").string()) + " " +
               Quote(from.string()) + " " + Quote(to.string());
    }
    TempDir home;
    // Declared after `home` because members are initialised in declaration order, and `in` is
    // built from `home`'s path.
    fs::path in = home / "in.tif";
};

// Every page is corrected into the new file while the source stays at 400 pixels wide. The same
// run with the source as target then corrects it in place.
TEST_F(CorrectCommand, CorrectsEveryPageIntoTheTarget) {
    Result r = Quire(home, Args(in, home / "out.tif"));
    ASSERT_EQ(r.status, 0) << r.out;
    auto shapes = Shapes(home / "out.tif");
    ASSERT_EQ(shapes.size(), 3u);
    for (const auto& s : shapes) {
        EXPECT_EQ(s.width, 360);
        EXPECT_EQ(s.height, 240);
    }
    ASSERT_EQ(Shapes(in).size(), 3u);
    EXPECT_EQ(Shapes(in)[0].width, 400);  // the source stays as it was
    // In place.
    r = Quire(home, Args(in, in));
    // The in-place run must read every page before it overwrites the file; the third page being
    // corrected shows that all three came through.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Shapes(in).at(2).width, 360);
}

// A source that is not an image fails with 1, and no target is created.
TEST_F(CorrectCommand, AnUnreadableSourceWritesNothing) {
    WriteFile(home / "bad.tif", "no image");
    Result r = Quire(home, Args(home / "bad.tif", home / "out.tif"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(home / "out.tif"));
}

// A crop of 5000 from the left fails on every page, so all three are copied unchanged at 400
// pixels wide and the run exits with 1.
TEST_F(CorrectCommand, APageWhoseCorrectionsFailIsKeptAndTheExitStatusIsOne) {
    WriteFile(home / "cfg.xml", Config("Trim",
                                       "<AutoCrop><Used>1</Used><Left>5000</Left><Up>0</Up>"
                                       "<Right>0</Right><Bottom>0</Bottom></AutoCrop>"));
    Result r = Quire(home, Args(in, home / "out.tif"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("pages 1, 2, 3 kept as they were"), std::string::npos) << r.out;
    auto shapes = Shapes(home / "out.tif");
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[2].width, 400);
}

struct TargetCase {
    const char* name;
    const char* command;  // "scan", "scan-pdf" (the target is the PDF) or "correct"
    const char* target;   // "taken.tif" is a folder
    int status;
    const char* message;
};

// Takes the fixture's in.tif and the cfg.xml with profile "Trim", and adds the case parameter.
class RefusedTarget : public CorrectCommand, public ::testing::WithParamInterface<TargetCase> {};

// A target the command cannot write as the document it makes is refused
// before any work, and the folder is left as it was: no work files, no
// "OUT.part".
TEST_P(RefusedTarget, LeavesTheFolderAsItWas) {
    // A folder named taken.tif, holding a file, stands where a document would go. The recursive
    // listing is taken before and after the run, and the two must be equal: no work file, no
    // "OUT.part" and no change to the folder in the way.
    const auto& c = GetParam();
    const fs::path folder = home / "out";
    fs::create_directories(folder / "taken.tif");
    WriteFile(folder / "taken.tif" / "inside", "kept");
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.push_back(e.path().lexically_relative(folder).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    const fs::path target = folder / c.target;
    const std::string command = c.command;
    // In "scan-pdf" the TIFF target is a valid ok.tif, so only the PDF target is being tested.
    Result r = command == "scan"       ? Quire(home, ScanArgs(home, "Trim", target))
               : command == "scan-pdf" ? Quire(home, ScanArgs(home, "Trim", folder / "ok.tif") +
                                                         " --pdf " + Quote(target.string()))
                                       : Quire(home, Args(in, target));
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(listing(), before);
}

// A target with the wrong extension is rejected as a bad argument with exit 2. A folder standing
// where the target should be is rejected with exit 1. Either way nothing is created.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTarget,
    ::testing::Values(
        TargetCase{"CorrectIntoJpg", "correct", "out.jpg", 2, "OUT names a TIFF file (.tif)"},
        TargetCase{"ScanIntoJpg", "scan", "out.jpg", 2, "--out names a TIFF file (.tif)"},
        TargetCase{"ScanPdfIntoTif", "scan-pdf", "out.tif", 2, "--pdf names a PDF file (.pdf)"},
        TargetCase{"CorrectOverAFolder", "correct", "taken.tif", 1, "is no document file"},
        TargetCase{"ScanOverAFolder", "scan", "taken.tif", 1, "is no document file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
