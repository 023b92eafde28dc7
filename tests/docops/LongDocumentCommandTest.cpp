// A document file of more pages than a document holds is refused by every
// command with a message and exit 1: it is never read, split, merged or
// exported as a shorter document, and no file changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "support/HandMadeTiff.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// Every file of the document folders under the home.
std::set<std::string> Tree(const fs::path& home) {
    std::set<std::string> names;
    for (const char* folder : {"batch", "solo", "out"}) {
        for (const auto& e : fs::recursive_directory_iterator(home / folder)) {
            names.insert(fs::relative(e.path(), home).string());
        }
    }
    return names;
}

class LongDocumentCommand : public ::testing::TestWithParam<std::vector<std::string>> {
  protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempDir>();
        fs::create_directories(Batch());
        WriteTinyPages(Batch() / "long.tif", 32768);
        doctest::WriteNumbered(Batch() / "doc.tif", 2, 100);
        // A batch export still writes the batch's other documents: this
        // batch holds the long one alone.
        fs::create_directories(*home_ / "solo");
        fs::create_hard_link(Batch() / "long.tif", *home_ / "solo" / "long.tif");
        fs::create_directories(*home_ / "out");
    }
    static void TearDownTestSuite() { home_.reset(); }
    static fs::path Batch() { return *home_ / "batch"; }

    static std::unique_ptr<TempDir> home_;
};
std::unique_ptr<TempDir> LongDocumentCommand::home_;

TEST_P(LongDocumentCommand, FailsAndChangesNothing) {
    std::vector<std::string> args = GetParam();
    for (auto& a : args) {
        if (a == "LONG") a = (Batch() / "long.tif").string();
        if (a == "DOC") a = (Batch() / "doc.tif").string();
        if (a == "BATCH") a = Batch().string();
        if (a == "SOLO") a = (*home_ / "solo").string();
        if (a == "OUT") a = (*home_ / "out").string();
    }
    const std::set<std::string> before = Tree(home_->path());
    const std::string docBytes = ReadFile(Batch() / "doc.tif");
    const auto longSize = fs::file_size(Batch() / "long.tif");
    TempDir scratch;
    const std::size_t logged = TodayLog(*home_).size();

    const QuireResult r = RunQuire(home_->path(), args, scratch.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_FALSE(r.err.empty());
    // Commands that report "see the log" name the limit there.
    const std::string said = r.err + TodayLog(*home_).substr(logged);
    EXPECT_NE(said.find("32767"), std::string::npos) << said;
    EXPECT_EQ(Tree(home_->path()), before);
    EXPECT_EQ(ReadFile(Batch() / "doc.tif"), docBytes);
    EXPECT_EQ(fs::file_size(Batch() / "long.tif"), longSize);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LongDocumentCommand,
    ::testing::Values(std::vector<std::string>{"info", "LONG"},
                      std::vector<std::string>{"index", "LONG"},
                      std::vector<std::string>{"page", "delete", "LONG", "1"},
                      std::vector<std::string>{"page", "move", "LONG", "1", "3"},
                      std::vector<std::string>{"page", "append", "DOC", "LONG"},
                      std::vector<std::string>{"page", "insert", "LONG", "DOC", "1"},
                      std::vector<std::string>{"page", "append", "LONG", "DOC", "--all"},
                      std::vector<std::string>{"split", "LONG", "--pages", "1"},
                      std::vector<std::string>{"merge", "--batch", "BATCH", "new", "long", "doc"},
                      std::vector<std::string>{"export", "--batch", "SOLO", "--to", "OUT"},
                      std::vector<std::string>{"export", "--batch", "SOLO", "--to", "OUT",
                                               "--format", "pdf"}));

}  // namespace
