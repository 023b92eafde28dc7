/*
 * Tests home folder setup: seeding a home from the files listed in the program folder's shipped
 * manifest, creating the chosen home and making it the library folder, and taking a --home option
 * out of the argument list. Seeding copies only listed files the home lacks. TakeHomeOption edits
 * argc and argv in place, leaving the remaining arguments in order and the list still ending in a
 * null pointer.
 */
#include "scan/store/HomeFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "barcode/LibraryFolder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

TEST(SeedHomeFolder, CopiesTheShippedFilesTheHomeLacksAndKeepsItsOwn) {
    TempDir program;
    TempDir home;
    // The manifest lists one relative path per line, and the blank line at its end adds nothing;
    // not-shipped.txt is left out of it.
    WriteFile(program / quire::kShippedManifest, "ScannerConfig.xml\nsane/dll.conf\n\n");
    WriteFile(program / "ScannerConfig.xml", "shipped");
    WriteFile(program / "sane/dll.conf", "test\n");
    WriteFile(program / "not-shipped.txt", "x");
    WriteFile(home / "ScannerConfig.xml", "edited by the operator");

    quire::SeedHomeFolder(program.path(), home.path());

    EXPECT_EQ(ReadFile(home / "ScannerConfig.xml"), "edited by the operator");
    EXPECT_EQ(ReadFile(home / "sane/dll.conf"), "test\n");
    EXPECT_FALSE(fs::exists(home / "not-shipped.txt"));
}

TEST(SetUpHomeFolder, AGivenFolderIsMadeAndBecomesTheLibraryFolder) {
    TempHome scratch;
    const fs::path wanted = scratch / "new/home";
    const fs::path home = quire::SetUpHomeFolder(wanted);
    // The returned home is the canonical form of the wanted path, and LibraryFolder answers the
    // same path afterward.
    EXPECT_EQ(home, fs::canonical(wanted));
    EXPECT_EQ(quire::LibraryFolder(), home);
}

TEST(SetUpHomeFolder, AFileInTheWayIsRefused) {
    TempHome scratch;
    WriteFile(scratch / "taken", "x");
    // A regular file already at the path makes setup throw runtime_error instead of using it.
    EXPECT_THROW(quire::SetUpHomeFolder(scratch / "taken"), std::runtime_error);
}

struct OptionCase {
    std::vector<std::string> args;
    std::string home;  // empty: no option found
    std::vector<std::string> rest;
};

class TakeHomeOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(TakeHomeOption, TakesTheOptionAndLeavesTheRest) {
    const auto& c = GetParam();
    // storage owns the argument text and argv points into it, ending in a null pointer as main's
    // argv does.
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    const auto found = quire::TakeHomeOption(argc, argv.data());
    EXPECT_EQ(found ? found->string() : std::string(), c.home);
    std::vector<std::string> rest(argv.data(), argv.data() + argc);
    EXPECT_EQ(rest, c.rest);
    // After the option is removed, the list still ends in a null pointer at the new argc.
    EXPECT_EQ(argv[argc], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TakeHomeOption,
    ::testing::Values(
        OptionCase{{"quire", "--home", "/h", "info", "x"}, "/h", {"quire", "info", "x"}},
        OptionCase{{"quire", "info", "--home=/h"}, "/h", {"quire", "info"}},
        OptionCase{{"quiredesk"}, "", {"quiredesk"}},
        OptionCase{{"quire", "--home"}, "", {"quire", "--home"}}));

}  // namespace
