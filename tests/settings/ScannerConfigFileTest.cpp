// Reading and writing ScannerConfig.xml as the dialogs do, and the rules
// the dialogs apply to it, without windows.

#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "scan/scanning/ScannerConfigFile.h"
#include "scan/scanning/ScannerConfigForms.h"
#include "scan/scanning/ScannerSettingHelper.h"

using namespace quire;
using quire::test::ReadFile;
using quire::test::WriteFile;
using settings::test::kConfig;
using settings::test::SettingsFixture;

namespace {

// Builds UTF-16LE bytes from ASCII text: the byte order mark FF FE, then each character followed
// by a zero byte, so "<A>" becomes FF FE 3C 00 41 00 3E 00. The input must be ASCII, because each
// byte becomes one code unit.
std::string Utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

// Loading and then saving with no edit must give back the exact bytes. This is checked for a
// declaration, a UTF-8 byte order mark, CRLF lines without a declaration, and UTF-16.
TEST(ScannerConfigFileTest, AnUnchangedDocumentIsWrittenBackByteForByte) {
    const std::string plain = "<Setting>\r\n  <!-- x -->\r\n  <A>1</A>\r\n</Setting>";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf-8 with declaration", kConfig},
        {"utf-8 with byte order mark", "\xEF\xBB\xBF" + std::string(kConfig)},
        {"no declaration, CRLF", plain},
        // Wide encodings keep everything inside the root element.
        {"utf-16", Utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + plain)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so the file and backup saved in one case cannot be read
        // by the next.
        quire::test::TempDir dir;
        WriteFile(dir / "ScannerConfig.xml", c.bytes);
        ScannerConfigFile file(dir / "ScannerConfig.xml");
        ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
        file.Save();
        EXPECT_EQ(ReadFile(dir / "ScannerConfig.xml"), c.bytes);
    }
}

TEST(ScannerConfigFileTest, ASaveKeepsWhatItDoesNotOwnAndTheOldFileAsBackup) {
    SettingsFixture f;
    ScannerConfigFile file(f.file);
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    auto form = ReadScannerOptions(file.ScannerOptions());
    form.resolution = "300";
    form.pageSize = 1;
    // Setting pageSize alone leaves the four margin texts as they were. The frame is taken from
    // PageSizeFrame so the saved margins become A4's 0, 0, 8.27 and 11.69.
    form.frame = PageSizeFrame(1, form.frame);
    WriteScannerOptions(file.ScannerOptions(), form, true);
    file.Save();

    // Replaces the first match of each old value in kConfig. Only resolution, page size and the
    // four margins may differ from the original bytes.
    std::string expected = kConfig;
    for (auto [from, to] : {std::pair{"<Resolution>200<", "<Resolution>300<"},
                            {"<PageSize>13<", "<PageSize>1<"},
                            {"<LMargin>0.5<", "<LMargin>0<"},
                            {"<TMargin>0.25<", "<TMargin>0<"},
                            {"<WMargin>8<", "<WMargin>8.27<"},
                            {"<HMargin>10.5<", "<HMargin>11.69<"}}) {
        expected.replace(expected.find(from), std::string(from).size(), to);
    }
    EXPECT_EQ(f.Text(), expected);
    // The backup holds the bytes from before the save.
    EXPECT_EQ(ReadFile(file.BackupFile()), kConfig);
    // Nothing else is left beside the file.
    int entries = 0;
    // rfind(..., 0) == 0 tests for a name prefix. Two matches, the file and its backup, means the
    // save left no other file behind.
    for (auto& entry : std::filesystem::directory_iterator(f.home.path()))
        entries += entry.path().filename().string().rfind("ScannerConfig", 0) == 0;
    EXPECT_EQ(entries, 2);
}

// Unclosed XML loads as Damaged. A missing file loads as Missing. In both cases Save throws, and
// nothing is written, backed up or created.
TEST(ScannerConfigFileTest, AFileThatCannotBeParsedIsNeverWritten) {
    SettingsFixture f;
    const std::string broken = "<Setting><Scanners></Setting>";
    WriteFile(f.file, broken);
    ScannerConfigFile file(f.file);
    EXPECT_EQ(file.Load(), ScannerConfigFile::State::Damaged);
    EXPECT_THROW(file.Save(), std::exception);
    EXPECT_EQ(f.Text(), broken);
    EXPECT_FALSE(std::filesystem::exists(file.BackupFile()));

    ScannerConfigFile missing(f.home / "none.xml");
    EXPECT_EQ(missing.Load(), ScannerConfigFile::State::Missing);
    EXPECT_THROW(missing.Save(), std::exception);
    EXPECT_FALSE(std::filesystem::exists(f.home / "none.xml"));
}

TEST(ScannerConfigFormsTest, NumbersAreReadFromTheStartOfTheText) {
    const std::pair<const char*, double> cases[] = {
        {"12abc", 12}, {"abc", 0}, {"", 0},     {" 3.5", 3.5}, {"-2", -2},
        {"0x10", 0},   {"inf", 0}, {".5", 0.5}, {"1e2", 100},  {"+7 dpi", 7},
    };
    // LeadingNumber reads a number at the start of the text and ignores what follows: "12abc"
    // gives 12 and "+7 dpi" gives 7. Hex, "inf" and text with no leading number give 0.
    for (const auto& [text, number] : cases) EXPECT_EQ(LeadingNumber(text), number) << text;
}

TEST(ScannerConfigFormsTest, ProfileNamesMustBeElementNamesNotInUse) {
    SettingsFixture f;
    ScannerConfigFile file(f.file);
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    const std::pair<const char*, bool> cases[] = {
        {"新预处理2", true},  {"Office_scan-2.v", true},
        {"新预处理1", false}, {"Scanners", false},
        {"新预处理3", false}, {"", false},
        {"1abc", false},      {"a b", false},
        {"a/b", false},       {"ns:x", false},
        {"-x", false},        {"\xE6\x96", false},
    };
    // Refused names: ones already used in the fixture file, "Scanners", empty, starting with a
    // digit or hyphen, containing a space, slash or colon, and a cut-off UTF-8 sequence.
    for (const auto& [name, available] : cases)
        EXPECT_EQ(IsAvailableName(file.Root(), name), available) << name;
    // Profiles named with 1 and 3 leave 2 as the first free name.
    EXPECT_EQ(GetNewName(file.Root()), "新预处理2");
    // The Scanners element is never returned as a profile.
    EXPECT_FALSE(FindProfile(file.Root(), "Scanners"));
}

TEST(ScannerConfigFormsTest, PageSizesGiveTheirFramesAndTheCustomRowTheStoredOne) {
    const std::array<std::string, 4> custom{"0.5", "0.25", "8", "10.5"};
    using Frame = std::array<std::string, 4>;
    EXPECT_EQ(PageSizeFrame(1, custom), (Frame{"0", "0", "8.27", "11.69"}));
    EXPECT_EQ(PageSizeFrame(12, custom), (Frame{"0", "0", "8.5", "14"}));
    // Index 14 returns the given custom frame unchanged, and so does index 15.
    EXPECT_EQ(PageSizeFrame(14, custom), custom);
    EXPECT_EQ(PageSizeFrame(15, custom), custom);
    EXPECT_EQ(FrameNumbers(custom), (std::array<float, 4>{0.5f, 0.25f, 8.f, 10.5f}));
    // FrameNumbers fails unless all four texts are whole numbers. "8in" is refused here, although
    // LeadingNumber would read 8 from it.
    for (Frame bad :
         {Frame{"0", "0", "8", ""}, Frame{"0", "a", "8", "9"}, Frame{"0", "0", "8in", "9"}})
        EXPECT_FALSE(FrameNumbers(bad));
}

TEST(ScannerConfigFormsTest, ANewProfileHasEveryElementInOrderAndReadsBack) {
    SettingsFixture f;
    ScannerConfigFile file(f.file);
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    // An invalid name throws before anything is added to the tree.
    EXPECT_THROW(NewScanProfile(file.Root(), "a b"), std::invalid_argument);
    auto profile = NewScanProfile(file.Root(), "新预处理2");
    // The new profile is the root's next-to-last child. The text checks at the end show it sits
    // after the last profile, with only the line end before </Setting> after it.
    EXPECT_EQ(file.Root().last_child().previous_sibling(), profile);
    std::string order;
    // Collects element children and their element leaves in order, skipping whitespace text nodes,
    // so the check sees only element structure.
    for (auto node : profile.child("ImageProcess").children()) {
        if (node.type() != pugi::node_element) continue;
        order += std::string(node.name()) + "(";
        for (auto leaf : node.children())
            if (leaf.type() == pugi::node_element) order += std::string(leaf.name()) + " ";
        order += ")";
    }
    EXPECT_EQ(order,
              "AutoRotate()AutoDeskew()AutoClearBlack()AutoClearBlack_BlackScale()"
              "AutoClearBlack_AutoCropBlank()AutoCrop(Used Left Up Right Bottom )"
              "AutoMergePage(Used MergePage )AutoSplitPage(Used SplitNum Direction )"
              "RizUScanner(DoubleFaceScan )");
    EXPECT_FALSE(profile.child("Scanner"));

    ScanProfileForm form;
    form.rotate = "向左旋转180度";
    form.clearBlack = true;
    form.blackScale = "0.75";
    form.crop = {"1", "2", "3", "4"};
    form.mergeUsed = true;
    form.mergePage = true;
    form.splitUsed = true;
    form.splitNum = "3";
    form.splitDirection = 1;
    WriteScanProfile(profile, form);
    file.Save();

    ScannerSettingHelper helper(f.file);
    auto read = helper.GetScannerSetting("新预处理2");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ImageProcess_AutoRotate, "向左旋转180度");
    EXPECT_TRUE(read->ImageProcess_AutoClearBlack);
    EXPECT_FLOAT_EQ(read->ImageProcess_AutoClearBlack_BlackScale, 0.75f);
    // Boxes in control order left, right, up, bottom.
    EXPECT_EQ(read->ImageProcess_AutoCrop_Left, 1);
    EXPECT_EQ(read->ImageProcess_AutoCrop_Right, 2);
    EXPECT_EQ(read->ImageProcess_AutoCrop_Up, 3);
    EXPECT_EQ(read->ImageProcess_AutoCrop_Bottom, 4);
    EXPECT_TRUE(read->ImageProcess_AutoMergePage_DoubleScan);
    EXPECT_EQ(read->ImageProcess_AutoSplitPage_Num, 3);
    EXPECT_EQ(read->ImageProcess_AutoSplitPage_Direction, 1);
    EXPECT_TRUE(read->ReadError.empty());
    // The file still reads as it did around the new profile.
    EXPECT_NE(f.Text().find("<!-- 本机扫描仪: 请勿删除 -->"), std::string::npos);
    // The new profile follows </新预处理3> with the file's own LF line ends and tab indentation.
    EXPECT_NE(f.Text().find("</新预处理3>\n\t<新预处理2>\n\t\t<ImageProcess>\n\t\t\t<AutoRotate>"),
              std::string::npos);
    EXPECT_NE(f.Text().find("\t\t</ImageProcess>\n\t</新预处理2>\n</Setting>"), std::string::npos);
}
