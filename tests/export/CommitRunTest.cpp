/*
 * Checks how CommitDocument exports the named documents of a batch folder into a target folder.
 * Each document becomes one file, named by the new name at the same index. Progress goes through
 * an optional pair of callbacks, a refusal is shown through the host, and the run stops at the
 * first document that fails. The fixture builds the batch under a temporary home and points the
 * document root at it before each test, so document names resolve to files there; SaverFor(helper)
 * supplies the saver.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/export/CommitRun.h"
#include "scan/store/DocumentRoot.h"
#include "support/ScriptedHost.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

using namespace quire;
using namespace quire::test;
namespace fs = std::filesystem;

namespace {

TEST(CommitTarget, BatchNameFolderIsOptional) {
    // The batch name is added only when the flag is set, and a target without its trailing slash
    // still gets exactly one separator: "/out" with "B" gives "/out/B/".
    EXPECT_EQ(CommitTargetFolder("/out/", false, "B"), "/out/");
    EXPECT_EQ(CommitTargetFolder("/out/", true, "B"), "/out/B/");
    EXPECT_EQ(CommitTargetFolder("/out", true, "B"), "/out/B/");
}

class CommitRun : public ::testing::Test {
  protected:
    // The batch folder must exist before it becomes the document root. The two options are shared
    // by every test, and the exports below read back one .tif file per document.
    void SetUp() override {
        fs::create_directories(batch);
        SetDocumentRoot(batch.string());
        options.SaveFileType = 0;
        options.IsPageFile = false;
    }
    // Clearing the root keeps one test's temporary batch from carrying over into the next.
    void TearDown() override { SetDocumentRoot(""); }

    TempHome home;
    // Records the messages the run shows, with text, title and icon; the name-count test reads
    // them back.
    ScriptedHost host;
    fs::path batch = home.path() / "Batchs" / "B";
    fs::path out = home.path() / "out";
    DocumentHelper helper;
    CommitOptions options;
};

TEST_F(CommitRun, ExportsEveryDocumentInOrderUnderItsNewName) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    WriteTaggedTiff(batch / "D2.tif", {2, 3});
    std::vector<std::string> statuses;
    std::vector<int> exported;
    // Each report is packed into one integer as done*10+total: after D1 of two documents it is 12,
    // after D2 it is 22.
    CommitProgress progress{[&](const std::string& s) { statuses.push_back(s); },
                            [&](int done, int total) { exported.push_back(done * 10 + total); }};
    ASSERT_TRUE(CommitDocument({"D1", "D2"}, options, out.string() + "/", {"X-1", "X-2"},
                               SaverFor(helper), progress));
    EXPECT_EQ(ReadTags(out / "X-1.tif"), std::vector<int>{1});
    EXPECT_EQ(ReadTags(out / "X-2.tif"), (std::vector<int>{2, 3}));
    // The status callback fires once, at the start, not once per document.
    EXPECT_EQ(statuses, std::vector<std::string>{"导出文档包..."});
    EXPECT_EQ(exported, (std::vector<int>{12, 22}));
}

TEST_F(CommitRun, NameCountMismatchWritesNothing) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    WriteTaggedTiff(batch / "D2.tif", {2});
    // One name for two documents: the run refuses before writing, shows one error message and does
    // not even create the target folder.
    EXPECT_FALSE(
        CommitDocument({"D1", "D2"}, options, out.string() + "/", {"X"}, SaverFor(helper)));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "导出时遇到错误，请退出向导后重新运行导出向导!");
    EXPECT_EQ(host.Last().title, "提醒");
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CommitRun, StopsAtTheFirstFailingDocument) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    // D2 is written so that saving it fails, so D3 after it must never be reached.
    WriteTaggedTiff(batch / "D2.tif", {2, 3}, PageKind::Bitonal, {}, {3});
    WriteTaggedTiff(batch / "D3.tif", {4});
    int exported = 0;
    // Only the done count is kept, so after the stop it shows how many documents were saved.
    CommitProgress progress{{}, [&](int done, int) { exported = done; }};
    EXPECT_FALSE(CommitDocument({"D1", "D2", "D3"}, options, out.string() + "/", {"D1", "D2", "D3"},
                                SaverFor(helper), progress));
    EXPECT_EQ(exported, 1);
    EXPECT_TRUE(fs::exists(out / "D1.tif"));
    EXPECT_FALSE(fs::exists(out / "D2.tif"));
    EXPECT_FALSE(fs::exists(out / "D3.tif"));
}

// The batch's undo history is no document: nothing of it is exported, and
// a complete export, which cannot be taken back, removes it.
TEST_F(CommitRun, WritesNoHistoryAndClearsItOnlyAfterACompleteExport) {
    WriteTaggedTiff(batch / "D1.tif", {1, 2});
    WriteTaggedTiff(batch / "D2.tif", {3}, PageKind::Bitonal, {}, {3});
    {
        // The edit is recorded while step is alive; the inner braces end it, so the history folder
        // exists before the exports run.
        RecordedEdit step(batch / "D1.tif", "删除页");
        ImageInstance remove;
        ASSERT_TRUE(mdlDocumentHelper::DeletePage(remove, (batch / "D1.tif").string(), 1));
    }
    const fs::path history = batch / kHistoryFolderName;
    ASSERT_TRUE(fs::is_directory(history));
    // D2 makes this run fail, and the history must survive it; the second run exports only D1,
    // succeeds and removes the history.
    EXPECT_FALSE(
        CommitDocument({"D1", "D2"}, options, out.string() + "/", {"X1", "X2"}, SaverFor(helper)));
    EXPECT_TRUE(fs::is_directory(history)) << "a failed export can still be undone";
    ASSERT_TRUE(CommitDocument({"D1"}, options, out.string() + "/", {"X1"}, SaverFor(helper)));
    EXPECT_FALSE(fs::exists(history));
    // Every output entry must be a plain file and none may carry the history folder's name, so no
    // history reached the export.
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        EXPECT_EQ(e.path().filename().string().find(kHistoryFolderName), std::string::npos);
        EXPECT_TRUE(e.is_regular_file()) << e.path();
    }
}

// Files exported into the batch would mix with its documents, and deleting
// the batch would take them along: the run refuses before writing.
struct InsideCase {
    std::string label;
    std::string target;  // relative to the batch folder's parent
    std::string subFolderType;
};

class TargetInTheBatch : public CommitRun, public ::testing::WithParamInterface<InsideCase> {};

TEST_P(TargetInTheBatch, IsRefusedBeforeAnythingIsWritten) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    options.SubFolderType = GetParam().subFolderType;
    std::string last;
    CommitProgress progress{[&](const std::string& s) { last = s; }, {}};
    // The ThroughDots target lies in the batch only after B/../ is resolved, so the refusal must
    // hold for resolved paths, not just literal prefixes.
    const std::string target = (batch.parent_path() / GetParam().target).string();
    EXPECT_FALSE(
        CommitDocument({"D1"}, options, target, {GetParam().label}, SaverFor(helper), progress));
    EXPECT_TRUE(
        last.starts_with(std::string(kStatusCommitError) + "导出的文件不能放在文档包的文件夹内："))
        << last;
    // Batchs holds B and D1.tif, two entries; any folder or file the run wrote would raise the
    // count.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(batch.parent_path()),
                            fs::recursive_directory_iterator()),
              2)
        << "only the batch and its document";
}

// Each label names its test case and also serves as the single new document name.
INSTANTIATE_TEST_SUITE_P(Targets, TargetInTheBatch,
                         ::testing::Values(InsideCase{"TheBatch", "B/", "0"},
                                           InsideCase{"AFolderInIt", "B/out/", "0"},
                                           InsideCase{"ThroughDots", "B/../B/x/", "1"}),
                         [](const auto& info) { return info.param.label; });

TEST_F(CommitRun, ATargetBesideTheBatchIsNotInsideIt) {
    WriteTaggedTiff(batch / "D1.tif", {1});
    // B2 begins with the batch's name B yet is a sibling folder, and the export there succeeds.
    const std::string target = (batch.parent_path() / "B2").string() + "/";
    ASSERT_TRUE(CommitDocument({"D1"}, options, target, {"D1"}, SaverFor(helper)));
    EXPECT_EQ(ReadTags(batch.parent_path() / "B2/D1.tif"), std::vector<int>{1});
}

TEST_F(CommitRun, AnErrorEndsTheRunWithItsStatus) {
    std::string last;
    CommitProgress progress{[&](const std::string& s) { last = s; }, {}};
    // The saver throws instead of returning. CommitDocument must catch the exception, return false
    // and report the status text followed by Error- and the exception's message.
    DocumentSaver throwing = [](const std::string&, const std::string&, const CommitOptions&,
                                const std::string&) -> bool { throw std::runtime_error("boom"); };
    EXPECT_FALSE(CommitDocument({"D1"}, options, out.string() + "/", {"D1"}, throwing, progress));
    EXPECT_EQ(last, "导出文档包出错! Error-boom");
}

}  // namespace
