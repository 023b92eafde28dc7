// Loading scan profiles from ScannerConfig.xml.

#include <gtest/gtest.h>

#include <ctime>

#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/store/WriteLog.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

using namespace quire;
using namespace quire::test;

namespace {

// The Scanners block most tests share. Its values (ShowScanner 0, Pixel 1, Resolution 200,
// AutoFeed 1, margins 0.5, 0.25, 8.27 and 11.69) are what ReadsEveryValueOfAProfile expects in a
// profile, because scanner options come from here. Its Duplex 1 does not reach a profile: the bare
// profile in AProfileWithoutImageProcessHasEveryCorrectionOff still reads Duplex 0.
const char* kScannerBlock = R"(<Scanners><Scanner>
  <ShowScanner>0</ShowScanner><Pixel>1</Pixel><Resolution>200</Resolution><Duplex>1</Duplex>
  <AutoFeed>1</AutoFeed><PageSize>1</PageSize><LMargin>0.5</LMargin><TMargin>0.25</TMargin>
  <WMargin>8.27</WMargin><HMargin>11.69</HMargin></Scanner></Scanners>)";

// Puts the Scanners block first and the profiles after it, inside a Setting root. Each other child
// of Setting loads as one profile named by its element, such as P1, A or Kept. Passing "" for
// profiles gives a root that holds only Scanners.
std::string Config(const std::string& profiles, const std::string& scanners = kScannerBlock) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>" + scanners + profiles +
           "</Setting>";
}

// Reads the log for the current local day, which the logger writes to home/Log/YYYYMMDD.log.
// localtime_r picks local time so the name matches that day.
std::string TodayLog(const TempHome& home) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof day, "%Y%m%d", &local);
    return ReadFile(home / ("Log/" + std::string(day) + ".log"));
}

// Load writes ScannerConfig.xml under the test's home before it constructs the helper. The default
// constructor reads that file, so the file has to be written first. Any message the helper shows
// is recorded in host, which tests check with Messages() and Last().
class ScannerSettingTest : public ::testing::Test {
  protected:
    ScannerSettingHelper Load(const std::string& xml) {
        WriteFile(home / "ScannerConfig.xml", xml);
        return ScannerSettingHelper();
    }
    TempHome home;
    ScriptedHost host;
};

// Passes the delivered configuration by path rather than through the home directory. The three
// profiles must keep the file's order, and loading must show no message.
TEST_F(ScannerSettingTest, TheDeliveredFileOffersItsProfiles) {
    ScannerSettingHelper helper(std::filesystem::path(QUIRE_BIN_DIR) / "ScannerConfig.xml");
    ASSERT_EQ(helper.ScannerSettings().size(), 3u);
    EXPECT_EQ(helper.ScannerSettings()[0].ScannerName, "黑白文档");
    EXPECT_EQ(helper.ScannerSettings()[1].ScannerName, "彩色文档");
    EXPECT_EQ(helper.ScannerSettings()[2].ScannerName, "双页书籍");
    auto bw = *helper.GetScannerSetting("黑白文档");
    EXPECT_TRUE(bw.ImageProcess_AutoDeskew);
    EXPECT_TRUE(bw.ImageProcess_AutoClearBlack);
    // 0.9 is also the default for a missing BlackScale (see MissingDefaultsKeepTheDialogDefaults),
    // so this line cannot tell whether the file sets it.
    EXPECT_FLOAT_EQ(bw.ImageProcess_AutoClearBlack_BlackScale, 0.9f);
    EXPECT_EQ(bw.Scanner_AutoFeed, 1);
    EXPECT_EQ(bw.Scanner_Resolution, "200");
    auto book = *helper.GetScannerSetting("双页书籍");
    EXPECT_TRUE(book.ImageProcess_AutoSplitPage_Used);
    EXPECT_EQ(book.ImageProcess_AutoSplitPage_Num, 2);
    EXPECT_EQ(book.ImageProcess_AutoSplitPage_Direction, 1);
    EXPECT_TRUE(host.Messages().empty());
}

// The profile's own Scanner block holds ShowScanner 1, Pixel 2 and Resolution 600, yet the
// expected values are kScannerBlock's. Unknown and SomethingNew are ignored without a message.
// AutoCrop's children load by name, though Bottom comes first. MergePage True sets the DoubleScan
// field, and Used 2 turns split-page on.
TEST_F(ScannerSettingTest, ReadsEveryValueOfAProfile) {
    auto helper = Load(Config(R"(<P1>
      <Scanner><ShowScanner>1</ShowScanner><Duplex>1</Duplex><Pixel>2</Pixel>
        <Resolution>600</Resolution><Unknown>x</Unknown></Scanner>
      <ImageProcess>
        <AutoRotate>向左旋转90度</AutoRotate><AutoDeskew>1</AutoDeskew>
        <AutoClearBlack>1</AutoClearBlack><AutoClearBlack_BlackScale>0.75</AutoClearBlack_BlackScale>
        <AutoClearBlack_AutoCropBlank>1</AutoClearBlack_AutoCropBlank>
        <AutoCrop><Bottom>4</Bottom><Used>1</Used><Left>1</Left><Up>2</Up><Right>3</Right></AutoCrop>
        <AutoMergePage><Used>1</Used><MergePage>True</MergePage></AutoMergePage>
        <AutoSplitPage><Used>2</Used><SplitNum>3</SplitNum><Direction>1</Direction></AutoSplitPage>
        <RizUScanner><DoubleFaceScan>1</DoubleFaceScan></RizUScanner>
        <SomethingNew>1</SomethingNew>
      </ImageProcess></P1>)"));
    ASSERT_EQ(helper.ScannerSettings().size(), 1u);
    const auto& s = helper.ScannerSettings()[0];
    EXPECT_EQ(s.ScannerName, "P1");
    // Scanner options come from the Scanners block; of the profile's own
    // block only Duplex counts.
    EXPECT_EQ(s.Scanner_ShowScanner, 0);
    EXPECT_EQ(s.Scanner_Pixel, "1");
    EXPECT_EQ(s.Scanner_Resolution, "200");
    // Both blocks say 1 here, so this line alone does not show where Duplex comes from.
    EXPECT_EQ(s.Scanner_Duplex, 1);
    EXPECT_EQ(s.Scanner_AutoFeed, 1);
    EXPECT_FLOAT_EQ(s.Scanner_LMargin, 0.5f);
    EXPECT_FLOAT_EQ(s.Scanner_TMargin, 0.25f);
    EXPECT_FLOAT_EQ(s.Scanner_WMargin, 8.27f);
    EXPECT_FLOAT_EQ(s.Scanner_HMargin, 11.69f);
    EXPECT_EQ(s.ImageProcess_AutoRotate, "向左旋转90度");
    EXPECT_TRUE(s.ImageProcess_AutoDeskew);
    EXPECT_TRUE(s.ImageProcess_AutoClearBlack);
    EXPECT_FLOAT_EQ(s.ImageProcess_AutoClearBlack_BlackScale, 0.75f);
    EXPECT_TRUE(s.ImageProcess_AutoClearBlack_AutoCropBlank);
    EXPECT_TRUE(s.ImageProcess_AutoCrop_Used);
    EXPECT_EQ(s.ImageProcess_AutoCrop_Left, 1);
    EXPECT_EQ(s.ImageProcess_AutoCrop_Up, 2);
    EXPECT_EQ(s.ImageProcess_AutoCrop_Right, 3);
    EXPECT_EQ(s.ImageProcess_AutoCrop_Bottom, 4);
    EXPECT_TRUE(s.ImageProcess_AutoMergePage_Used);
    EXPECT_TRUE(s.ImageProcess_AutoMergePage_DoubleScan);
    EXPECT_TRUE(s.ImageProcess_AutoSplitPage_Used);
    EXPECT_EQ(s.ImageProcess_AutoSplitPage_Num, 3);
    EXPECT_EQ(s.ImageProcess_AutoSplitPage_Direction, 1);
    EXPECT_TRUE(s.ImageProcess_RizUScanner_DoubleFaceScan);
}

// The member pointer picks the bool field to check, so one test body covers flags of different
// profile fields.
struct FlagCase {
    const char* process;  // the ImageProcess content
    bool ScannerSetting::*flag;
    bool on;
};

class FlagReading : public ScannerSettingTest, public ::testing::WithParamInterface<FlagCase> {};

// Two rules show in the cases. AutoDeskew and AutoClearBlack are on only for the exact text "1":
// "2" and " 1" with a leading space both read as off. Used and DoubleFaceScan are on for any
// non-zero number, -1 and 2 included. MergePage takes True or False.
TEST_P(FlagReading, OneZeroFlagsNeedExactlyOneAndNumberFlagsAnyNonZero) {
    auto helper =
        Load(Config(std::string("<P><ImageProcess>") + GetParam().process + "</ImageProcess></P>"));
    ASSERT_EQ(helper.ScannerSettings().size(), 1u);
    EXPECT_EQ(helper.ScannerSettings()[0].*GetParam().flag, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FlagReading,
    ::testing::Values(
        FlagCase{"<AutoDeskew>2</AutoDeskew>", &ScannerSetting::ImageProcess_AutoDeskew, false},
        FlagCase{"<AutoDeskew>1</AutoDeskew>", &ScannerSetting::ImageProcess_AutoDeskew, true},
        FlagCase{"<AutoClearBlack> 1</AutoClearBlack>",
                 &ScannerSetting::ImageProcess_AutoClearBlack, false},
        FlagCase{"<AutoSplitPage><Used>2</Used></AutoSplitPage>",
                 &ScannerSetting::ImageProcess_AutoSplitPage_Used, true},
        FlagCase{"<AutoSplitPage><Used>0</Used></AutoSplitPage>",
                 &ScannerSetting::ImageProcess_AutoSplitPage_Used, false},
        FlagCase{"<RizUScanner><DoubleFaceScan>-1</DoubleFaceScan></RizUScanner>",
                 &ScannerSetting::ImageProcess_RizUScanner_DoubleFaceScan, true},
        FlagCase{"<AutoMergePage><MergePage>True</MergePage></AutoMergePage>",
                 &ScannerSetting::ImageProcess_AutoMergePage_DoubleScan, true},
        FlagCase{"<AutoMergePage><MergePage>False</MergePage></AutoMergePage>",
                 &ScannerSetting::ImageProcess_AutoMergePage_DoubleScan, false}));

// A root with no profile is not an error. The list is empty, no message is shown, and a lookup by
// name returns an empty optional.
TEST_F(ScannerSettingTest, ARootWithOnlyScannersGivesNoProfileAndNoMessage) {
    auto helper = Load(Config(""));
    EXPECT_TRUE(helper.ScannerSettings().empty());
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_FALSE(helper.GetScannerSetting("黑白文档").has_value());
}

// Plain has a Scanner block but no ImageProcess, and Bare is an empty element. Both still load,
// with an empty rotation and every correction off.
TEST_F(ScannerSettingTest, AProfileWithoutImageProcessHasEveryCorrectionOff) {
    auto helper = Load(Config("<Plain><Scanner><Duplex>1</Duplex></Scanner></Plain><Bare/>"));
    ASSERT_EQ(helper.ScannerSettings().size(), 2u);
    for (const auto& s : helper.ScannerSettings()) {
        EXPECT_EQ(s.ImageProcess_AutoRotate, "");
        EXPECT_FALSE(s.ImageProcess_AutoDeskew);
        EXPECT_FALSE(s.ImageProcess_AutoClearBlack);
        EXPECT_FALSE(s.ImageProcess_AutoCrop_Used);
        EXPECT_FALSE(s.ImageProcess_AutoSplitPage_Used);
        EXPECT_FALSE(s.ImageProcess_AutoMergePage_Used);
        EXPECT_FALSE(s.ImageProcess_RizUScanner_DoubleFaceScan);
    }
    // Duplex comes only from the profile's own block.
    EXPECT_EQ(helper.ScannerSettings()[0].Scanner_Duplex, 1);
    // Bare has no Duplex of its own, so it reads 0 although kScannerBlock says 1.
    EXPECT_EQ(helper.ScannerSettings()[1].Scanner_Duplex, 0);
}

// When create is false the file is deleted and not written again, which gives the missing-file
// case.
struct FileFault {
    const char* name;
    bool create;
    const char* content;
    const char* message;
};

class BadFile : public ScannerSettingTest, public ::testing::WithParamInterface<FileFault> {};

// A good file loads the profile Kept first, then the file is replaced and reloaded. A failed
// reload shows exactly one error message under the scan title. It keeps the list it had before
// instead of clearing it.
TEST_P(BadFile, ShowsItsMessageAndKeepsTheProfilesLoadedBefore) {
    auto helper = Load(Config("<Kept/>"));
    ASSERT_EQ(helper.ScannerSettings().size(), 1u);
    std::filesystem::remove(home / "ScannerConfig.xml");
    if (GetParam().create) WriteFile(home / "ScannerConfig.xml", GetParam().content);
    helper.ReLoadScannerSettings();
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, GetParam().message);
    EXPECT_EQ(host.Last().title, kScanTitle);
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    ASSERT_EQ(helper.ScannerSettings().size(), 1u);
    EXPECT_EQ(helper.ScannerSettings()[0].ScannerName, "Kept");
}

// A missing file has its own message. An empty file and a cut-off document share the damaged-file
// message.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadFile,
    ::testing::Values(FileFault{"Missing", false, "", "找不到扫描仪配置文件！"},
                      FileFault{"Empty", true, "", "扫描仪配置文件已损坏！"},
                      FileFault{"NotXml", true, "<Setting><Scanners>", "扫描仪配置文件已损坏！"}),
    [](const auto& info) { return std::string(info.param.name); });

// Within Broken, reading stops at the first value that does not convert, the Left value "wide".
// The values read before it are kept, and those after it (Up, AutoClearBlack) keep their defaults.
// Scanner options still apply and the next profile, Fine, loads fully. The fault is logged under
// the function's name and shown once, with the element's path and the bad text.
TEST_F(ScannerSettingTest, AValueThatDoesNotConvertStopsThatProfileOnly) {
    auto helper = Load(Config(R"(<Broken><ImageProcess><AutoDeskew>1</AutoDeskew>
        <AutoCrop><Used>1</Used><Left>wide</Left><Up>5</Up></AutoCrop>
        <AutoClearBlack>1</AutoClearBlack></ImageProcess></Broken>
        <Fine><ImageProcess><AutoClearBlack>1</AutoClearBlack></ImageProcess></Fine>)"));
    ASSERT_EQ(helper.ScannerSettings().size(), 2u);
    const auto& broken = helper.ScannerSettings()[0];
    EXPECT_TRUE(broken.ImageProcess_AutoDeskew);
    EXPECT_TRUE(broken.ImageProcess_AutoCrop_Used);
    EXPECT_EQ(broken.ImageProcess_AutoCrop_Up, 0);     // after the fault: not read
    EXPECT_FALSE(broken.ImageProcess_AutoClearBlack);  // after the fault: not read
    EXPECT_EQ(broken.Scanner_Resolution, "200");       // scanner options still apply
    EXPECT_TRUE(helper.ScannerSettings()[1].ImageProcess_AutoClearBlack);
    EXPECT_NE(TodayLog(home).find("ScannerSettingHelper-FillScannerSetting-"), std::string::npos);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_NE(
        host.Last().text.find("Setting/Broken/ImageProcess/AutoCrop/Left 类型不匹配: \"wide\""),
        std::string::npos)
        << host.Last().text;
}

// A bad scanner option names its path in LoadError() and in one message, and is logged under
// GetScannerSettingNames. Both profiles still load, in order.
TEST_F(ScannerSettingTest, ABadScannerOptionIsNamedAndTheProfilesStillLoad) {
    auto helper = Load(Config("<A/><B/>",
                              "<Scanners><Scanner><ShowScanner>0</ShowScanner>"
                              "<Pixel>0</Pixel><Resolution>x</Resolution></Scanner></Scanners>"));
    ASSERT_EQ(helper.ScannerSettings().size(), 2u);
    EXPECT_EQ(helper.ScannerSettings()[1].ScannerName, "B");
    EXPECT_EQ(helper.LoadError(), "Setting/Scanners/Scanner/Resolution 类型不匹配: \"x\"");
    EXPECT_NE(TodayLog(home).find("ScannerSettingHelper-GetScannerSettingNames-"),
              std::string::npos);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_NE(host.Last().text.find("Resolution 类型不匹配: \"x\""), std::string::npos);
}

// The second A is dropped and the order A, B, C stays. One message names the repeated profile.
TEST_F(ScannerSettingTest, ADuplicateNameIsSkippedAndTheRestLoads) {
    auto helper = Load(Config("<A/><B/><A/><C/>"));
    ASSERT_EQ(helper.ScannerSettings().size(), 3u);
    EXPECT_EQ(helper.ScannerSettings()[1].ScannerName, "B");
    EXPECT_EQ(helper.ScannerSettings()[2].ScannerName, "C");
    EXPECT_NE(TodayLog(home).find("ScannerSettingHelper-GetScannerSettingNames-"),
              std::string::npos);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_NE(host.Last().text.find("扫描预设置名称重复: A"), std::string::npos);
}

TEST_F(ScannerSettingTest, MissingDefaultsKeepTheDialogDefaults) {
    auto helper =
        Load(Config("<P><ImageProcess><AutoClearBlack>1</AutoClearBlack>"
                    "<AutoSplitPage><Used>1</Used></AutoSplitPage></ImageProcess></P>"));
    const auto& s = helper.ScannerSettings().at(0);
    EXPECT_FLOAT_EQ(s.ImageProcess_AutoClearBlack_BlackScale, 0.9f);
    EXPECT_EQ(s.ImageProcess_AutoSplitPage_Num, 2);
}

// GetScannerOption works on a document the caller has parsed and returns the text of the named
// option in the Scanner block. An option that does not exist gives "", and so does a name made of
// path steps.
TEST_F(ScannerSettingTest, GetScannerOptionReadsTheScannerBlock) {
    auto helper = Load(Config(""));
    pugi::xml_document dom;
    dom.load_string(Config("").c_str());
    EXPECT_EQ(helper.GetScannerOption(dom, "WMargin"), "8.27");
    EXPECT_EQ(helper.GetScannerOption(dom, "NoSuchOption"), "");
    EXPECT_EQ(helper.GetScannerOption(dom, "../../Scanners"), "");
}

// Row 1 is A4, framed in inches as 0,0,8.27,11.69, the same size as kScannerBlock's W and H
// margins. Row 13 is 8.5 x 11 inches, and the last row, index 14, is the custom size.
TEST(PageSizes, TheTableHasFifteenRowsEndingInCustom) {
    const auto& table = PageSizeTable();
    ASSERT_EQ(table.size(), 15u);
    EXPECT_STREQ(table[1].caption, "A4 - 210 x 297");
    EXPECT_STREQ(table[1].frame, "0,0,8.27,11.69");
    EXPECT_STREQ(table[13].frame, "0,0,8.5,11");
    EXPECT_STREQ(table[14].caption, "自定义");
}

}  // namespace
