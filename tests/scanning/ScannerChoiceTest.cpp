// The chosen scanner survives a restart: the file that remembers it, read
// as another system may have written it, and a scanner that finds its
// device again when the remembered name is gone.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "scan/scanning/Scanner.h"
#include "scan/scanning/ScannerChoice.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

using namespace quire;
using quire::test::ReadFile;
using quire::test::TempHome;
using quire::test::WriteFile;

namespace fs = std::filesystem;

namespace {

const bool kSaneConfigured = [] {
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    return true;
}();

struct ChoiceText {
    const char* name;
    const char* text;
    const char* device;  // nullptr: nothing remembered
    const char* model;
    const char* serial;
};

class ScannerChoiceFile : public testing::TestWithParam<ChoiceText> {};

TEST_P(ScannerChoiceFile, ReadsWhatItHolds) {
    const ChoiceText& c = GetParam();
    TempHome home;
    const fs::path file = home / kScannerChoiceFile;
    WriteFile(file, c.text);
    const auto choice = LoadScannerChoice(file);
    if (!c.device) {
        EXPECT_FALSE(choice);
        return;
    }
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->device.name, c.device);
    EXPECT_EQ(choice->device.model, c.model);
    EXPECT_EQ(choice->serial, c.serial);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScannerChoiceFile,
    testing::Values(ChoiceText{"AsWritten",
                               "[Scanner]\nDevice=test:0\nModel=frontend-tester\nSerial=42\n",
                               "test:0", "frontend-tester", "42"},
                    ChoiceText{"CrLfCommentsCaseAndOtherSections",
                               "; written elsewhere\r\n[Other]\r\nDevice=no\r\n[SCANNER]\r\n# c\r\n"
                               " device = fujitsu:libusb:001:004 \r\nMODEL=fi-7160\r\n",
                               "fujitsu:libusb:001:004", "fi-7160", ""},
                    ChoiceText{"NoDevice", "[Scanner]\nModel=fi-7160\n", nullptr, "", ""},
                    ChoiceText{"Empty", "", nullptr, "", ""}),
    [](const testing::TestParamInfo<ChoiceText>& info) { return std::string(info.param.name); });

TEST(ScannerChoice, AValueThatWouldBreakTheFileIsRefusedAndTheOldFileStays) {
    TempHome home;
    const fs::path file = home / kScannerChoiceFile;
    SaveScannerChoice(file, {{"test:0", "Noname", "frontend-tester", ""}, ""});
    const std::string before = ReadFile(file);
    for (const char* model : {"x\nDevice=evil:0", "tab\there", " padded"}) {
        EXPECT_THROW(SaveScannerChoice(file, {{"test:0", "Noname", model, ""}, ""}),
                     std::runtime_error)
            << model;
        EXPECT_EQ(ReadFile(file), before);
    }
    EXPECT_EQ(LoadScannerChoice(fs::path(home / "absent.ini")), std::nullopt);
}

// One run chooses; the next run's scanner starts on that choice, and one
// whose remembered name is gone opens the same make and remembers its new
// name.
TEST(ScannerChoice, TheNextRunScansFromTheRememberedScanner) {
    TempHome home;
    const fs::path file = home / kScannerChoiceFile;
    Scanner::ListDevices();
    {
        Scanner first;
        first.RememberChoiceIn(file);
        EXPECT_EQ(first.SelectedSource(), "");
        first.SelectSource("test:0");
    }
    {
        Scanner next;
        next.RememberChoiceIn(file);
        EXPECT_EQ(next.SelectedSource(), "test:0");
        EXPECT_EQ(next.SelectedDevice().model, "frontend-tester");
        // A selection made before is not replaced by the remembered one.
        Scanner chosen;
        chosen.SelectSource("test:9");
        chosen.RememberChoiceIn(file);
        EXPECT_EQ(chosen.SelectedSource(), "test:9");
    }
    WriteFile(file, "[Scanner]\nDevice=test:7\nVendor=Noname\nModel=frontend-tester\n");
    Scanner restarted;
    restarted.RememberChoiceIn(file);
    restarted.OpenSession();
    EXPECT_EQ(restarted.SelectedSource(), "test:0");
    EXPECT_NE(quire::test::TodayLog(home).find("Scanner-Reselect:test:7 -> test:0"),
              std::string::npos);
    ASSERT_TRUE(LoadScannerChoice(file));
    EXPECT_EQ(LoadScannerChoice(file)->device.name, "test:0");
}

}  // namespace
