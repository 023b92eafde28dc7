// ScannerConfig.xml as offices keep it: written on other systems in their
// own encodings, with comments, entities and line ends of their own, reached
// through links, and with the odd typo. Each must survive a save.

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include "SettingsFixture.h"
#include "scan/scanning/ScannerConfigFile.h"
#include "scan/scanning/ScannerConfigForms.h"
#include "scan/scanning/ScannerSettingHelper.h"

namespace fs = std::filesystem;
using namespace quire;
using quire::test::ReadFile;
using quire::test::TempHome;
using quire::test::WriteFile;

namespace {

// The text in another encoding, by the system's iconv; the test data is
// chosen to convert.
std::string Iconv(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* outPtr = out.data();
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    EXPECT_NE(result, static_cast<size_t>(-1)) << text;
    out.resize(out.size() - outLeft);
    return out;
}

// A configuration of one profile; `rotate` empty leaves out its rotation.
std::string Config(const std::string& encoding, const std::string& comment,
                   const std::string& profile, const std::string& rotate) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<!-- " + comment +
           " -->\n<Setting>\n\t<Scanners>\n\t\t<Scanner>\n"
           "\t\t\t<ShowScanner>0</ShowScanner>\n\t\t\t<Pixel>0</Pixel>\n"
           "\t\t\t<Resolution>200</Resolution>\n\t\t\t<AutoFeed>1</AutoFeed>\n"
           "\t\t\t<LMargin>0</LMargin>\n\t\t\t<TMargin>0</TMargin>\n"
           "\t\t\t<WMargin>8.27</WMargin>\n\t\t\t<HMargin>11.69</HMargin>\n"
           "\t\t</Scanner>\n\t</Scanners>\n\t<" +
           profile + ">\n\t\t<ImageProcess>\n" +
           (rotate.empty() ? "" : "\t\t\t<AutoRotate>" + rotate + "</AutoRotate>\n") +
           "\t\t\t<AutoDeskew>0</AutoDeskew>\n\t\t</ImageProcess>\n\t</" + profile +
           ">\n</Setting>\n";
}

std::vector<std::string> Names(const fs::path& file) {
    ScannerSettingHelper helper(file);
    std::vector<std::string> names;
    for (const auto& s : helper.ScannerSettings()) names.push_back(s.ScannerName);
    return names;
}

struct EncodingCase {
    const char* encoding;
    const char* comment;  // in the prolog, kept byte for byte
    const char* kept;     // the profile the file has
    const char* added;    // a name the encoding holds
    const char* rotate;   // a rotation text it holds, or empty
    const char* refused;  // a name it cannot hold; null when it holds every name
};

class ForeignEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Load, add, modify, delete and save, each read back by the loader with
// the names as written; the file stays in its encoding throughout, and a
// name it cannot hold is refused without touching the file.
TEST_P(ForeignEncoding, RoundTripsThroughEveryEdit) {
    const auto& c = GetParam();
    TempHome home;
    test::ScriptedHost host;
    const fs::path path = home / "ScannerConfig.xml";
    const std::string original =
        Iconv(Config(c.encoding, c.comment, c.kept, c.rotate), c.encoding, "UTF-8");
    WriteFile(path, original);
    EXPECT_EQ(Names(path), std::vector<std::string>{c.kept});

    // Add.
    ScannerConfigFile file(path);
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    ASSERT_TRUE(IsAvailableName(file.Root(), c.added));
    ScanProfileForm form;
    form.deskew = true;
    WriteScanProfile(NewScanProfile(file.Root(), c.added), form);
    file.Save();
    EXPECT_EQ(Names(path), (std::vector<std::string>{c.kept, c.added}));
    const std::string added = ReadFile(path);
    EXPECT_EQ(added.find('?', added.find("?>") + 2), std::string::npos);
    EXPECT_EQ(added.compare(0, original.find("<Setting>"), original, 0, original.find("<Setting>")),
              0);
    EXPECT_NE(Iconv(added, "UTF-8", c.encoding).find(std::string("<") + c.added + ">"),
              std::string::npos);

    // Modify the profile that was there.
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    auto kept = FindProfile(file.Root(), c.kept);
    ASSERT_TRUE(kept);
    auto keptForm = ReadScanProfile(kept);
    keptForm.deskew = true;
    WriteScanProfile(kept, keptForm);
    file.Save();
    ScannerSettingHelper modified(path);
    ASSERT_TRUE(modified.GetScannerSetting(c.kept));
    EXPECT_TRUE(modified.GetScannerSetting(c.kept)->ImageProcess_AutoDeskew);

    // Delete the added one: back to the original, but for the modification.
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    RemoveIndentedChild(file.Root(), FindProfile(file.Root(), c.added));
    file.Save();
    std::string expected = original;
    const std::string off = "<AutoDeskew>0</AutoDeskew>";
    expected.replace(expected.find(off), off.size(), "<AutoDeskew>1</AutoDeskew>");
    EXPECT_EQ(ReadFile(path), expected);

    // A name the encoding cannot hold: refused, named, and nothing written.
    if (!c.refused) return;
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    NewScanProfile(file.Root(), c.refused);
    try {
        file.Save();
        ADD_FAILURE() << "saved " << c.refused;
    } catch (const ConfigSaveRefused& e) {
        EXPECT_NE(std::string(e.what()).find(c.encoding), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(host.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ForeignEncoding,
    ::testing::Values(
        // GB18030 holds every character.
        EncodingCase{"GB18030", "办公室的扫描仪", "黑白文档", "彩色文档", "向右旋转90度", nullptr},
        EncodingCase{"GBK", "办公室的扫描仪", "黑白文档", "彩色文档", "不旋转", "𠀀"},
        EncodingCase{"GB2312", "办公室的扫描仪", "黑白文档", "彩色文档", "不旋转", "𠀀"},
        EncodingCase{"ISO-8859-1", "numérisé à Genève", "Réglage", "Copie_été", "", "黑白"}),
    [](const auto& info) {
        std::string name = info.param.encoding;
        std::erase(name, '-');
        return name;
    });

struct KeptCase {
    const char* name;
    std::string before;  // the file; "<Resolution>200<" becomes 300 by the save
};

class KeptAsWritten : public ::testing::TestWithParam<KeptCase> {};

// A save changes the one value it owns and nothing else of the file.
TEST_P(KeptAsWritten, BySaveOfOneValue) {
    TempHome home;
    const fs::path path = home / "ScannerConfig.xml";
    const std::string before = GetParam().before;
    WriteFile(path, before);
    ScannerConfigFile file(path);
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    auto form = ReadScannerOptions(file.ScannerOptions());
    form.resolution = "300";
    WriteScannerOptions(file.ScannerOptions(), form, true);
    file.Save();
    std::string expected = before;
    expected.replace(expected.find("<Resolution>200<"), 16, "<Resolution>300<");
    EXPECT_EQ(ReadFile(path), expected);
}

const std::string kScanner =
    "<Scanners><Scanner><ShowScanner>0</ShowScanner><Pixel>0</Pixel><Resolution>200</Resolution>"
    "<AutoFeed>1</AutoFeed><LMargin>0</LMargin><TMargin>0</TMargin><WMargin>8</WMargin>"
    "<HMargin>11</HMargin></Scanner></Scanners>";

INSTANTIATE_TEST_SUITE_P(
    Files, KeptAsWritten,
    ::testing::Values(
        KeptCase{"ACommentAfterTheRootNamingItsEndTag",
                 "<Setting>" + kScanner + "</Setting>\n<!-- was: </Setting> <A> -->\n"},
        KeptCase{"ACommentInsideNamingTheEndTag",
                 "<Setting><!-- </Setting> -->" + kScanner + "</Setting>\n"},
        KeptCase{"EntityAndCharacterReferences",
                 "<?xml version=\"1.0\"?>\n<!DOCTYPE Setting [\n<!ENTITY office \"Archive\">\n]>\n"
                 "<Setting><Note>&office; &amp; &#x5B57; &lt;tag&gt;</Note>" +
                     kScanner + "</Setting>"},
        KeptCase{
            "CdataAndAnInstruction",
            "<Setting><?keep this?><N><![CDATA[</Setting> & <x>]]></N>" + kScanner + "</Setting>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines the dialogs add end as the file's own lines do.
TEST(ScannerConfigLineEnds, AnAddedProfileTakesTheFilesCrLf) {
    settings::test::SettingsFixture f;
    std::string crlf;
    for (char ch : std::string(settings::test::kConfig))
        crlf += ch == '\n' ? "\r\n" : std::string(1, ch);
    WriteFile(f.file, crlf);
    ScannerConfigFile file(f.file);
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    WriteScanProfile(NewScanProfile(file.Root(), "新预处理2"), ScanProfileForm{});
    file.Save();
    const std::string after = f.Text();
    EXPECT_NE(after.find("<新预处理2>\r\n\t\t<ImageProcess>"), std::string::npos);
    for (size_t at = after.find('\n'); at != std::string::npos; at = after.find('\n', at + 1))
        ASSERT_EQ(after[at - 1], '\r') << after.substr(at > 40 ? at - 40 : 0, 50);
}

// A configuration reached through a link is written through it, and the
// backup is a copy of the old version beside the real file.
TEST(ScannerConfigLink, IsWrittenThroughWithARealBackupBesideTheTarget) {
    TempHome home;
    fs::create_directories(home / "shared");
    const fs::path real = home / "shared/ScannerConfig.xml";
    const std::string before = "<Setting>" + kScanner + "</Setting>";
    WriteFile(real, before);
    fs::create_symlink(real, home / "ScannerConfig.xml");
    ScannerConfigFile file(home / "ScannerConfig.xml");
    ASSERT_EQ(file.Load(), ScannerConfigFile::State::Loaded);
    auto form = ReadScannerOptions(file.ScannerOptions());
    form.resolution = "300";
    WriteScannerOptions(file.ScannerOptions(), form, true);
    file.Save();
    EXPECT_TRUE(fs::is_symlink(home / "ScannerConfig.xml"));
    EXPECT_NE(ReadFile(real).find("<Resolution>300<"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / "ScannerConfig.xml.bak")));
    const fs::path backup = home / "shared/ScannerConfig.xml.bak";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
    EXPECT_EQ(ReadFile(backup), before);
    EXPECT_FALSE(fs::equivalent(backup, real));
}

TEST(ScannerConfigForms, EveryNumberIsCheckedBeforeASave) {
    ScannerOptionsForm options;
    options.resolution = "200";
    options.frame = {"0", "0", "8.27", "11.69"};
    EXPECT_EQ(ScannerOptionsProblem(options, true), "");
    for (const auto& [box, text, label] :
         std::vector<std::tuple<int, std::string, std::string>>{{0, "0,5", "左边距"},
                                                                {1, "", "上边距"},
                                                                {2, "8.27in", "右边距"},
                                                                {3, "-1", "底边距"},
                                                                {-1, "abc", "分辨率"},
                                                                {-1, "0", "分辨率"}}) {
        ScannerOptionsForm bad = options;
        (box < 0 ? bad.resolution : bad.frame[box]) = text;
        const std::string problem = ScannerOptionsProblem(bad, true);
        EXPECT_NE(problem.find("“" + label + "”的值“" + text + "”"), std::string::npos) << problem;
        // A scanner that cannot be asked writes none of these.
        EXPECT_EQ(ScannerOptionsProblem(bad, false), "");
    }
    ScanProfileForm profile;
    EXPECT_EQ(ScanProfileProblem(profile), "");
    for (auto change : std::vector<std::function<void(ScanProfileForm&)>>{
             [](ScanProfileForm& p) { p.blackScale = "0..9"; },
             [](ScanProfileForm& p) { p.blackScale = "1.5"; },
             [](ScanProfileForm& p) { p.crop[2] = ""; },
             [](ScanProfileForm& p) { p.crop[0] = "40000"; },
             [](ScanProfileForm& p) { p.splitNum = "0"; }}) {
        ScanProfileForm bad;
        change(bad);
        EXPECT_NE(ScanProfileProblem(bad), "");
    }
}

struct BadValueCase {
    const char* name;
    std::string config;
    std::vector<std::string> profiles;  // loaded, in order
    const char* named;                  // in the operator's message
};

class OneBadValue : public ::testing::TestWithParam<BadValueCase> {};

// One value that does not read costs only what depends on it, and the
// operator is told which it is.
TEST_P(OneBadValue, KeepsTheOtherProfilesAndNamesIt) {
    const auto& c = GetParam();
    TempHome home;
    test::ScriptedHost host;
    WriteFile(home / "ScannerConfig.xml", c.config);
    ScannerSettingHelper helper(home / "ScannerConfig.xml");
    std::vector<std::string> names;
    for (const auto& s : helper.ScannerSettings()) names.push_back(s.ScannerName);
    EXPECT_EQ(names, c.profiles);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().icon, MsgIcon::Warning);
    EXPECT_NE(host.Last().text.find("扫描仪配置文件中有无法读取的值："), std::string::npos);
    EXPECT_NE(host.Last().text.find(c.named), std::string::npos) << host.Last().text;
}

std::string WithFrame(const std::string& left) {
    std::string scanner = kScanner;
    scanner.replace(scanner.find("<LMargin>0<"), 11, "<LMargin>" + left + "<");
    return "<Setting>" + scanner + "<A/><B/></Setting>";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneBadValue,
    ::testing::Values(
        BadValueCase{"DecimalComma",
                     WithFrame("0,5"),
                     {"A", "B"},
                     "Setting/Scanners/Scanner/LMargin 类型不匹配: \"0,5\""},
        BadValueCase{"EmptyFrameBox",
                     WithFrame(""),
                     {"A", "B"},
                     "Setting/Scanners/Scanner/LMargin 类型不匹配: \"\""},
        BadValueCase{"ProfileValue",
                     "<Setting>" + kScanner +
                         "<A><ImageProcess><AutoCrop><Left>x</Left></AutoCrop></ImageProcess></A>"
                         "<B/></Setting>",
                     {"A", "B"},
                     "Setting/A/ImageProcess/AutoCrop/Left 类型不匹配: \"x\""},
        BadValueCase{"DuplicateName",
                     "<Setting>" + kScanner + "<A/><B/><A/><C/></Setting>",
                     {"A", "B", "C"},
                     "扫描预设置名称重复: A"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
