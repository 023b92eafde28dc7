/*
 * Tests the INI layer that stores export settings, and the CommitSettings load and save built on
 * it. ReadIniValue and WriteIniValue work on one key and signal failure by empty text or false.
 * LoadCommitSettings and SaveCommitSettings throw IniError when the file cannot be read or saved.
 * Reading fills in missing keys with defaults and, unless told not to, writes them back. Writes
 * keep every other line, follow links and keep the file's mode.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "scan/export/CommitSettings.h"
#include "scan/export/IniFile.h"
#include "support/TempDir.h"

using namespace quire;
using namespace quire::test;

namespace {

TEST(IniFile, MissingValueWritesTheDefaultBack) {
    TempDir dir;
    // The file does not exist yet; reading is what creates it.
    const std::string ini = (dir / "data.ini").string();
    EXPECT_EQ(ReadIniValue(ini, "Commit", "SaveType", "0"), "0");
    EXPECT_EQ(ReadFile(ini), "[Commit]\nSaveType=0\n");
    // An empty value counts as missing: the default is returned and written in its place.
    WriteFile(ini, "[Commit]\nSaveType=\n");
    EXPECT_EQ(ReadIniValue(ini, "Commit", "SaveType", "1"), "1");
    EXPECT_EQ(ReadFile(ini), "[Commit]\nSaveType=1\n");
}

TEST(IniFile, ReadsLikeThePrivateProfileFunctions) {
    TempDir dir;
    const std::string ini = (dir / "data.ini").string();
    // The text has CRLF endings, a comment line, a lower-case section and key, blanks around both
    // and quotes around the value. An earlier section with the same key must not be matched.
    WriteFile(ini,
              "; settings\r\n[Other]\r\nSavePath=/wrong/\r\n[commit]\r\n savepath = \"/out/\" "
              "\r\nReNameFormat=[合同][###]\r\n");
    EXPECT_EQ(ReadIniValue(ini, "Commit", "SavePath", ""), "/out/");
    // Section names match regardless of case, and brackets inside a value are kept as text.
    EXPECT_EQ(ReadIniValue(ini, "COMMIT", "ReNameFormat", ""), "[合同][###]");
    EXPECT_EQ(ReadIniValue(ini, "Other", "SavePath", ""), "/wrong/");
}

TEST(IniFile, LongValuesAreReadWhole) {
    TempDir dir;
    const std::string ini = (dir / "data.ini").string();
    // 1023 bytes of ASCII and then a three-byte character across byte 1024.
    const std::string path = "/" + std::string(1022, 'x') + "合同/";
    WriteFile(ini, "[Commit]\nSavePath=" + path + "\n");
    // Both the raw read and the settings loader must return the whole value, with the multi-byte
    // character intact rather than cut at a fixed buffer size.
    EXPECT_EQ(ReadIniValue(ini, "Commit", "SavePath", ""), path);
    EXPECT_EQ(LoadCommitSettings(ini).SavePath, path);
}

TEST(IniFile, AByteOrderMarkIsReadPastAndKept) {
    TempDir dir;
    const std::string ini = (dir / "data.ini").string();
    // The byte order mark sits before the first section header and must not stop [Commit] from
    // being found.
    WriteFile(ini, "\xEF\xBB\xBF[Commit]\r\nSaveFileType=2\r\n");
    EXPECT_EQ(ReadIniValue(ini, "Commit", "SaveFileType", "0"), "2");
    ASSERT_TRUE(WriteIniValue(ini, "Commit", "SaveType", "1"));
    // Rewriting keeps the mark, turns CRLF into LF and adds the new key at the end of its section.
    EXPECT_EQ(ReadFile(ini), "\xEF\xBB\xBF[Commit]\nSaveFileType=2\nSaveType=1\n");
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLine) {
    TempDir dir;
    const std::string ini = (dir / "data.ini").string();
    WriteFile(ini, "; keep me\n[Commit]\nSaveType=1\n\n[Other]\nA=b\n");
    // The key is found regardless of case, and its line is rewritten with the spelling given here.
    ASSERT_TRUE(WriteIniValue(ini, "Commit", "SAVETYPE", "0"));
    // A new key goes after the last key line of its section, before the blank line that separates
    // it from [Other].
    ASSERT_TRUE(WriteIniValue(ini, "Commit", "SavePath", "/out/"));
    // A section that does not exist yet is added at the end of the file.
    ASSERT_TRUE(WriteIniValue(ini, "New", "K", "v"));
    EXPECT_EQ(ReadFile(ini),
              "; keep me\n[Commit]\nSAVETYPE=0\nSavePath=/out/\n\n[Other]\nA=b\n[New]\nK=v\n");
}

TEST(IniFile, RefusesValuesThatWouldAddLines) {
    TempDir dir;
    const std::string ini = (dir / "data.ini").string();
    // The newline would add a second [Commit] line, so the value is refused and the file is not
    // even created.
    EXPECT_FALSE(WriteIniValue(ini, "Commit", "SavePath", "/out/\n[Commit]\nIsDeleteBatch=True"));
    EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST(IniFile, UnreadableFileGivesEmptyText) {
    TempDir dir;
    // A folder at the file's path makes it both unreadable and unwritable.
    std::filesystem::create_directory(dir / "data.ini");
    // The read gives empty text, not the default, and writes nothing back.
    EXPECT_EQ(ReadIniValue((dir / "data.ini").string(), "Commit", "SaveType", "0"), "");
    EXPECT_FALSE(WriteIniValue((dir / "data.ini").string(), "Commit", "SaveType", "0"));
    // The settings functions turn the same failure into an IniError.
    EXPECT_THROW(LoadCommitSettings((dir / "data.ini").string()), IniError);
    EXPECT_THROW(SaveCommitSettings((dir / "data.ini").string(), CommitSettings{}), IniError);
}

TEST(IniFile, SavingWritesThroughALinkAndKeepsTheMode) {
    TempDir dir;
    namespace fs = std::filesystem;
    WriteFile(dir / "shared/settings.ini", "[Commit]\nSaveType=0\n");
    fs::permissions(dir / "shared/settings.ini",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link's target is relative, so it resolves against dir to shared/settings.ini.
    fs::create_symlink("shared/settings.ini", dir / "data.ini");
    // The write must replace the target's contents, not the link, and leave the target's mode as
    // it was.
    ASSERT_TRUE(WriteIniValue((dir / "data.ini").string(), "Commit", "SaveType", "1"));
    EXPECT_TRUE(fs::is_symlink(dir / "data.ini"));
    EXPECT_EQ(ReadFile(dir / "shared/settings.ini"), "[Commit]\nSaveType=1\n");
    EXPECT_EQ(fs::status(dir / "shared/settings.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only settings.ini may remain in shared; any temporary file used for the write must be gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), fs::directory_iterator()), 1)
        << "no work file is left behind";
}

TEST(IniFile, AReadOnlyFileIsRefusedAndKept) {
    TempDir dir;
    namespace fs = std::filesystem;
    const std::string ini = (dir / "data.ini").string();
    WriteFile(ini, "[Commit]\nSaveType=0\n");
    // Read-only for everyone, including the owner.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WriteIniValue(ini, "Commit", "SaveType", "1"));
    // SaveCommitSettings must throw, with a message that names the file and the reason.
    try {
        SaveCommitSettings(ini, CommitSettings{});
        ADD_FAILURE() << "a read-only file is saved";
    } catch (const IniError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot save " + ini + ": the file is read-only");
    }
    // Neither attempt may change the contents or the mode.
    EXPECT_EQ(ReadFile(ini), "[Commit]\nSaveType=0\n");
    EXPECT_EQ(fs::status(ini).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// A read-only file missing one key: the saved settings stand, the missing
// key gets its default, and the file is left as it was.
TEST(CommitSettings, AReadOnlyFileMissingAKeyKeepsTheOthers) {
    TempHome home;
    namespace fs = std::filesystem;
    // The text sets every key except IsCreateBatchName.
    const std::string ini = DataIniPath();
    const std::string text =
        "[Commit]\nSaveFileType=2\nSaveType=1\nCompressionType=1\nCompressionRatios=2\n"
        "ReNameType=1\nReNameFormat=[A][###]\nSubFolderType=1\nSavePath=/srv/out/\n"
        "IsDeleteBatch=True\n";
    WriteFile(ini, text);
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Writing the missing default back fails on the read-only file, yet the load returns the nine
    // saved values and false for the missing one, without throwing.
    const CommitSettings s = LoadCommitSettings(ini);
    EXPECT_EQ(s.SaveFileType, 2);
    EXPECT_EQ(s.SaveType, 1);
    EXPECT_EQ(s.CompressionType, 1);
    EXPECT_EQ(s.CompressionRatios, 2);
    EXPECT_EQ(s.ReNameType, 1);
    EXPECT_EQ(s.ReNameFormat, "[A][###]");
    EXPECT_EQ(s.SubFolderType, 1);
    EXPECT_EQ(s.SavePath, "/srv/out/");
    EXPECT_TRUE(s.IsDeleteBatch);
    EXPECT_FALSE(s.IsCreateBatchName);
    EXPECT_EQ(ReadFile(ini), text);
}

TEST(CommitSettings, ReadingWithoutDefaultsWritesNothing) {
    TempHome home;
    // The argument false turns off writing defaults back, so a missing file stays missing and
    // every value is its default.
    const CommitSettings s = LoadCommitSettings(DataIniPath(), false);
    EXPECT_EQ(s.SaveFileType, 0);
    EXPECT_FALSE(std::filesystem::exists(home / "data.ini"));
}

TEST(CommitSettings, FirstUseWritesEveryDefault) {
    TempHome home;
    // With no file, the load writes all ten keys in this fixed order: numbers as 0, texts empty,
    // booleans as False.
    const CommitSettings s = LoadCommitSettings(DataIniPath());
    EXPECT_EQ(s.SaveFileType, 0);
    EXPECT_EQ(s.SaveType, 0);
    EXPECT_EQ(s.CompressionType, 0);
    EXPECT_EQ(s.CompressionRatios, 0);
    EXPECT_EQ(s.ReNameType, 0);
    EXPECT_EQ(s.ReNameFormat, "");
    EXPECT_EQ(s.SubFolderType, 0);
    EXPECT_EQ(s.SavePath, "");
    EXPECT_FALSE(s.IsDeleteBatch);
    EXPECT_FALSE(s.IsCreateBatchName);
    EXPECT_EQ(ReadFile(home / "data.ini"),
              "[Commit]\nSaveFileType=0\nSaveType=0\nCompressionType=0\nCompressionRatios=0\n"
              "ReNameType=0\nReNameFormat=\nSubFolderType=0\nSavePath=\nIsDeleteBatch=False\n"
              "IsCreateBatchName=False\n");
    // The default export folder is Commit under the home, with a trailing slash.
    EXPECT_EQ(DefaultCommitFolder(), (home / "Commit").string() + "/");
}

TEST(CommitSettings, SavedSettingsReadBack) {
    TempHome home;
    CommitSettings s;
    s.SaveFileType = 2;
    s.SaveType = 1;
    s.CompressionType = 1;
    s.CompressionRatios = 2;
    s.ReNameType = 1;
    s.ReNameFormat = "[合同][###]";
    s.SubFolderType = 1;
    s.SavePath = "/out/";
    s.IsDeleteBatch = true;
    s.IsCreateBatchName = true;
    // Every field gets a non-default value, so the round trip shows each key is both written and
    // read.
    ASSERT_NO_THROW(SaveCommitSettings(DataIniPath(), s));
    const CommitSettings r = LoadCommitSettings(DataIniPath());
    EXPECT_EQ(r.SaveFileType, 2);
    EXPECT_EQ(r.SaveType, 1);
    EXPECT_EQ(r.CompressionType, 1);
    EXPECT_EQ(r.CompressionRatios, 2);
    EXPECT_EQ(r.ReNameType, 1);
    EXPECT_EQ(r.ReNameFormat, "[合同][###]");
    EXPECT_EQ(r.SubFolderType, 1);
    EXPECT_EQ(r.SavePath, "/out/");
    EXPECT_TRUE(r.IsDeleteBatch);
    EXPECT_TRUE(r.IsCreateBatchName);
    // Booleans are written as True or False.
    EXPECT_NE(ReadFile(home / "data.ini").find("IsDeleteBatch=True\n"), std::string::npos);
}

struct BadValue {
    std::string key, value;
};

class UnconvertibleValue : public ::testing::TestWithParam<BadValue> {};

// Saves non-default values, then spoils one key by hand. Only that field falls back to its
// default, 0 or false, while the others keep their saved values.
TEST_P(UnconvertibleValue, FallsBackToTheDefault) {
    TempHome home;
    CommitSettings saved;
    saved.SaveFileType = 2;
    saved.SaveType = 1;
    saved.CompressionRatios = 1;
    saved.IsDeleteBatch = true;
    ASSERT_NO_THROW(SaveCommitSettings(DataIniPath(), saved));
    // WriteIniValue accepts any single-line text, so bad values can be planted.
    ASSERT_TRUE(WriteIniValue(DataIniPath(), "Commit", GetParam().key, GetParam().value));
    const CommitSettings s = LoadCommitSettings(DataIniPath());
    const std::string& key = GetParam().key;
    EXPECT_EQ(s.SaveFileType, key == "SaveFileType" ? 0 : 2);
    EXPECT_EQ(s.SaveType, key == "SaveType" ? 0 : 1);
    EXPECT_EQ(s.CompressionRatios, key == "CompressionRatios" ? 0 : 1);
    EXPECT_EQ(s.IsDeleteBatch, key != "IsDeleteBatch");
}

// Refused forms: a letter, the number 7 for SaveFileType, trailing junk after a digit, a negative
// ratio and an unknown boolean word.
INSTANTIATE_TEST_SUITE_P(Keys, UnconvertibleValue,
                         ::testing::Values(BadValue{"SaveFileType", "A"},
                                           BadValue{"SaveFileType", "7"},
                                           BadValue{"SaveType", "1x"},
                                           BadValue{"CompressionRatios", "-1"},
                                           BadValue{"IsDeleteBatch", "maybe"}));

TEST(CommitSettings, BooleansAcceptEveryWrittenForm) {
    TempHome home;
    // Lower-case true and -1 both read as true, besides the True that the saver writes.
    WriteFile(home / "data.ini", "[Commit]\nIsDeleteBatch=true\nIsCreateBatchName=-1\n");
    const CommitSettings s = LoadCommitSettings(DataIniPath());
    EXPECT_TRUE(s.IsDeleteBatch);
    EXPECT_TRUE(s.IsCreateBatchName);
}

}  // namespace
