// A file that cannot be read as an image is no document: building a
// document from it fails, in the library and in every command.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scan/docops/DocumentHelper.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

using namespace quire::test;
namespace fs = std::filesystem;

namespace {

// File names in `folder`, leaving out the Log folder. Order follows directory_iterator and is
// unspecified, which does not matter for the single-entry comparison.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "Log") names.push_back(entry.path().filename().string());
    return names;
}

// The helper returns nullptr and records its error line in today's log under the home folder.
TEST(NotAnImage, BuildsNoDocument) {
    TempHome home;
    WriteFile(home / "text.tif", "a note, not a page");
    DocumentHelper helper;
    EXPECT_EQ(helper.CreateDocumentForImage((home / "text.tif").string(), false), nullptr);
    EXPECT_NE(TodayLog(home).find("DocumentHelper-CreateDocumentForImage-Err:cannot read"),
              std::string::npos)
        << TodayLog(home);
}

struct CommandCase {
    std::vector<std::string> args;  // FILE stands for the file
    const char* message;
};

class NotAnImageCommand : public ::testing::TestWithParam<CommandCase> {};

// The text file sits in its own "docs" folder so that any file a command wrongly wrote beside it
// would show in the listing. The run also gets a separate scratch folder.
TEST_P(NotAnImageCommand, FailsWithAMessageAndWritesNothing) {
    TempDir home;
    TempDir scratch;
    const fs::path folder = home / "docs";
    fs::create_directory(folder);
    WriteFile(folder / "text.tif", "a note, not a page");
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args)
        if (a == "FILE") a = (folder / "text.tif").string();
    const QuireResult r = RunQuire(home.path(), args, scratch.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"text.tif"});
}

// Each command reports its own message: `index` says "cannot read", `info` says "not an image
// file", and `split` prints its own failure text.
INSTANTIATE_TEST_SUITE_P(
    Commands, NotAnImageCommand,
    ::testing::Values(CommandCase{{"index", "FILE"}, "cannot read"},
                      CommandCase{{"index", "FILE", "--blank"}, "cannot read"},
                      CommandCase{{"info", "FILE"}, "not an image file"},
                      CommandCase{{"info", "FILE", "--barcode"}, "not an image file"},
                      CommandCase{{"split", "FILE", "--pages", "1"}, "分割文档失败!"}));

}  // namespace
