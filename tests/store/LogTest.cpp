/*
 * Tests the two logs. WriteLog appends a timestamped entry and a blank line to the daily file
 * Log/<day>.log under the home and can also raise an error box; Guarded runs a call and turns an
 * exception into a log entry and a failure value. WriteBarcodeLog writes to Log/Quire.log with a
 * tick count and, once the file passes its size limit, moves it to the first free numbered name
 * before writing. WriteLog stays silent when it cannot write, while WriteBarcodeLog throws and
 * BarcodeGuarded catches.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "barcode/WriteBarcodeLog.h"
#include "scan/store/Guard.h"
#include "scan/store/WriteLog.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// Builds today's daily log file name from the local date.
std::string TodayLogName() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof day, "%Y%m%d", &local);
    return std::string(day) + ".log";
}

TEST(WriteLog, WritesEntryLineAndEmptyLineIntoTheDailyFile) {
    TempHome home;
    WriteLog("mdlImageProcess-SaveImageEx-disk full", "QuireScan");
    WriteLog("LoadImage-Err:bad file", quire::ControlTag("ImageView"));
    const std::string text = ReadFile(home / ("Log/" + TodayLogName()));
    // Each entry is date and time, "QuireScan - ", the source, a colon and the text, then an empty
    // line; ControlTag gives the source "QuireScan[ImageView]". regex_match requires the file to
    // hold exactly these two entries.
    std::regex entry(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d QuireScan - QuireScan:mdlImageProcess-SaveImageEx-disk full\n\n)"
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d QuireScan - QuireScan\[ImageView\]:LoadImage-Err:bad file\n\n)");
    EXPECT_TRUE(std::regex_match(text, entry)) << text;
}

TEST(WriteLog, ShowFlagRaisesAnErrorBoxTitledWithTheSource) {
    TempHome home;
    ScriptedHost host;
    // With the show flag set, one message is raised with the entry as text, the source as title
    // and the error icon.
    WriteLog("boom", "Global", true);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "boom");
    EXPECT_EQ(host.Last().title, "Global");
    EXPECT_EQ(host.Last().icon, quire::MsgIcon::Error);
}

TEST(WriteLog, FailureToWriteIsSilent) {
    TempHome home;
    WriteFile(home / "Log", "a file where the folder should be");
    // A file named Log blocks the log folder, and WriteLog must still not throw.
    EXPECT_NO_THROW(WriteLog("x", "QuireScan"));
}

TEST(Guarded, LogsPrefixAndDescriptionAndReturnsFailureValue) {
    TempHome home;
    // The exception's text is appended to the prefix under source QuireScan, and the given failure
    // value -7 is returned.
    int r = quire::Guarded("mdlX-Member-", -7, []() -> int { throw std::runtime_error("nope"); });
    EXPECT_EQ(r, -7);
    EXPECT_NE(ReadFile(home / ("Log/" + TodayLogName())).find("QuireScan:mdlX-Member-nope"),
              std::string::npos);
}

struct RollCase {
    std::uintmax_t size;
    // Numbers whose Quire.log.<n> files exist before the write.
    std::vector<int> taken;  // numbered files already present
    int expectRolledTo;      // 0: not rolled
};

class BarcodeLogRoll : public ::testing::TestWithParam<RollCase> {};

TEST_P(BarcodeLogRoll, RollsOnlyPastTheLimitToTheFirstFreeNumber) {
    TempHome home;
    const auto& c = GetParam();
    fs::create_directories(home / "Log");
    const fs::path log = home / "Log/Quire.log";
    // Fills the log with exactly size bytes, so the limit test can sit one byte either side of the
    // threshold.
    WriteFile(log, std::string(c.size, 'x'));
    for (int n : c.taken) WriteFile(log.string() + "." + std::to_string(n), "old");
    WriteBarcodeLog("Barcode.GetBarcodeResult --bad");
    const std::string fresh = ReadFile(log);
    // At 1048576 bytes there is no roll: the new entry is appended after the existing bytes and no
    // Quire.log.1 appears.
    if (c.expectRolledTo == 0) {
        EXPECT_GT(fresh.size(), c.size);
        EXPECT_EQ(fresh.substr(0, c.size), std::string(c.size, 'x'));
        EXPECT_FALSE(fs::exists(log.string() + ".1"));
    } else {
        // The rolled file keeps the old size, and the fresh log holds only the new entry with its
        // tick count.
        EXPECT_EQ(fs::file_size(log.string() + "." + std::to_string(c.expectRolledTo)), c.size);
        EXPECT_TRUE(std::regex_match(
            fresh,
            std::regex(
                R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\(GetTickCount:-?\d+\)Barcode.GetBarcodeResult --bad\n\n)")))
            << fresh;
    }
}

// One byte over the limit rolls to .1; with .1 and .2 taken it rolls to .3; with only .2 taken it
// still takes .1, the first free number counted from 1.
INSTANTIATE_TEST_SUITE_P(Limit, BarcodeLogRoll,
                         ::testing::Values(RollCase{1048576, {}, 0}, RollCase{1048577, {}, 1},
                                           RollCase{1048577, {1, 2}, 3}, RollCase{1048577, {2}, 1}),
                         [](const auto& info) {
                             // Two cases share both size and target number, so the index keeps the
                             // generated names unique.
                             return "size" + std::to_string(info.param.size) + "_to" +
                                    std::to_string(info.param.expectRolledTo) + "_case" +
                                    std::to_string(info.index);
                         });

TEST(WriteBarcodeLog, MakesAMissingLogFolderAndKeepsTheLine) {
    TempHome home;
    WriteBarcodeLog("Barcode.GetBarcodeResult --first");
    EXPECT_NE(ReadFile(home / "Log/Quire.log").find("Barcode.GetBarcodeResult --first\n\n"),
              std::string::npos);
}

TEST(WriteBarcodeLog, ALogThatCannotBeOpenedThrowsToTheCaller) {
    TempHome home;
    WriteFile(home / "Log", "a file where the folder belongs");
    // A blocked Log folder makes WriteBarcodeLog throw, while BarcodeGuarded catches any thrown
    // value, here an int, and returns its failure value.
    EXPECT_THROW(WriteBarcodeLog("x"), std::exception);
    EXPECT_EQ(quire::BarcodeGuarded("Barcode.Member", 5, []() -> int { throw 1; }), 5);
}

}  // namespace
