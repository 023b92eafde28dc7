// Undo and redo of split and merge runs on real documents: undo gives back
// the batch exactly as it was before the run (every file, byte for byte, and
// nothing else), redo exactly as the run left it, and neither touches a
// batch whose documents were changed since.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BatchFolder.h"
#include "scan/docops/BatchRunHistory.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/imaging/mdlImageProcess.h"

namespace fs = std::filesystem;
using namespace quire;
using namespace quire::test;

namespace {

// Every file of the batch (the hidden history left out) with its bytes.
using Snapshot = std::map<std::string, std::string>;

DocumentCollection Docs(const std::vector<std::string>& ids) {
    DocumentCollection docs;
    for (const auto& id : ids) {
        docs.push_back(std::make_shared<Document>());
        docs.back()->DocumentID = id;
    }
    return docs;
}

struct RunCase {
    const char* name;
    // The run, as the workstation makes it (the source removed or kept).
    std::function<bool(DocumentHelper&, const fs::path& batch)> run;
};

bool RemoveDocument(const fs::path& doc) {
    fs::remove(doc);
    fs::remove(doc.string() + ".db");
    return true;
}

const RunCase kRuns[] = {
    {"SplitKeepingTheSource",
     [](DocumentHelper& h, const fs::path& b) {
         return h.AutoSplitDocumentForPageNums((b / "S.tif").string(), 2);
     }},
    {"SplitRemovingTheSource",
     [](DocumentHelper& h, const fs::path& b) {
         return h.AutoSplitDocumentForPageNums((b / "S.tif").string(), 2) &&
                RemoveDocument(b / "S.tif");
     }},
    {"MergeKeepingTheSources",
     [](DocumentHelper& h, const fs::path&) {
         return h.MergeDocument("N", Docs({"A", "B"}));
     }},
    {"MergeRemovingTheSources",
     [](DocumentHelper& h, const fs::path&) {
         const DocumentCollection docs = Docs({"A", "B"});
         if (!h.MergeDocument("N", docs)) return false;
         for (const auto& d : docs) h.DeleteDocument(d);
         return true;
     }},
};

class BatchRun : public ::testing::TestWithParam<RunCase> {
  protected:
    void SetUp() override {
        WriteTaggedTiff(batch.Doc("S"), {1, 2, 3, 4, 5});
        WriteTaggedTiff(batch.Doc("A"), {6, 7});
        WriteTaggedTiff(batch.Doc("B"), {8}, PageKind::Colour);
        // An index beside a document, as the viewer leaves it.
        std::ofstream(batch.path() / "S.tif.db") << "<Document/>";
    }

    Snapshot Now() const {
        Snapshot files;
        for (const auto& e : fs::directory_iterator(batch.path())) {
            if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path());
        }
        return files;
    }

    // Runs the case as one step; the batch before and after it.
    std::pair<Snapshot, Snapshot> Run() {
        const Snapshot before = Now();
        BatchRunStep step(batch.path());
        EXPECT_TRUE(step.Begin());
        EXPECT_TRUE(GetParam().run(helper, batch.path()));
        EXPECT_TRUE(step.Commit(GetParam().name));
        const Snapshot after = Now();
        EXPECT_NE(before, after);
        return {before, after};
    }

    BatchFolder batch;
    DocumentHelper helper;
};

TEST_P(BatchRun, UndoAndRedoGiveBackEachSideByteForByte) {
    const auto [before, after] = Run();
    EXPECT_EQ(BatchRunStep::UndoSteps(batch.path()), 1);
    for (int round = 0; round < 2; ++round) {
        const HistoryOutcome undone = BatchRunStep::Undo(batch.path());
        ASSERT_TRUE(undone.Done()) << undone.message;
        EXPECT_EQ(undone.label, GetParam().name);
        EXPECT_EQ(Now(), before) << "undo, round " << round;
        EXPECT_EQ(BatchRunStep::Undo(batch.path()).result, HistoryResult::Nothing);
        ASSERT_TRUE(BatchRunStep::Redo(batch.path()).Done());
        EXPECT_EQ(Now(), after) << "redo, round " << round;
        EXPECT_EQ(BatchRunStep::Redo(batch.path()).result, HistoryResult::Nothing);
    }
}

TEST_P(BatchRun, RefusesABatchChangedSinceAndWritesNothing) {
    const auto [before, after] = Run();
    std::string made;  // the first document the run made
    for (const auto& [name, bytes] : after) {
        if (!before.count(name) && name.size() > 4 && name.ends_with(".tif")) {
            made = name;
            break;
        }
    }
    ASSERT_FALSE(made.empty());
    // A page deleted from a document the run made: undo would remove it.
    ImageInstance remove;
    ASSERT_TRUE(mdlDocumentHelper::DeletePage(remove, (batch.path() / made).string(), 1));
    const Snapshot changed = Now();
    const HistoryOutcome refused = BatchRunStep::Undo(batch.path());
    EXPECT_EQ(refused.result, HistoryResult::ChangedOutside);
    EXPECT_EQ(refused.message, kRunChangedOutside);
    EXPECT_EQ(Now(), changed);
    // Put back as the run wrote it, the step applies again.
    std::ofstream(batch.path() / made, std::ios::binary | std::ios::trunc) << after.at(made);
    ASSERT_TRUE(BatchRunStep::Undo(batch.path()).Done());
    EXPECT_EQ(Now(), before);
    // A document that appears under a name the run made: redo would
    // overwrite it.
    WriteTaggedTiff(batch.path() / made, {42});
    const Snapshot taken = Now();
    EXPECT_EQ(BatchRunStep::Redo(batch.path()).result, HistoryResult::ChangedOutside);
    EXPECT_EQ(Now(), taken);
}

INSTANTIATE_TEST_SUITE_P(BatchRunHistory, BatchRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

class BatchRunHistoryTest : public ::testing::Test {
  protected:
    BatchFolder batch;
    DocumentHelper helper;
};

TEST_F(BatchRunHistoryTest, ARunThatChangesNothingMakesNoStepAndLeavesNothingBehind) {
    WriteTaggedTiff(batch.Doc("A"), {1, 2});
    {
        BatchRunStep step(batch.path());
        ASSERT_TRUE(step.Begin());
        EXPECT_FALSE(step.Commit("合并文档"));
    }
    {
        BatchRunStep cancelled(batch.path());
        ASSERT_TRUE(cancelled.Begin());
    }
    EXPECT_EQ(BatchRunStep::UndoSteps(batch.path()), 0);
    EXPECT_EQ(BatchRunStep::Undo(batch.path()).result, HistoryResult::Nothing);
    // Only the journal stays in the runs folder: no kept link of a run.
    int files = 0;
    for (const auto& e : fs::directory_iterator(batch.path() / kHistoryFolderName / ".runs")) {
        files += e.path().filename() != "journal";
    }
    EXPECT_EQ(files, 0);
}

// The workstation's 页管理 undo takes the newest step of the shown document
// and of the batch, redo the oldest undone one.
TEST_F(BatchRunHistoryTest, DocumentAndBatchStepsFormOneTimeline) {
    WriteTaggedTiff(batch.Doc("S"), {1, 2, 3, 4});
    EXPECT_EQ(ChooseStep(true, batch.Doc("S"), batch.path()), StepSource::None);
    {
        BatchRunStep step(batch.path());
        ASSERT_TRUE(step.Begin());
        ASSERT_TRUE(helper.AutoSplitDocumentForPageNums(batch.Doc("S").string(), 2));
        ASSERT_TRUE(RemoveDocument(batch.Doc("S")));
        ASSERT_TRUE(step.Commit("分割文档"));
    }
    fs::path part;  // the part of pages 1 and 2
    for (const auto& e : fs::directory_iterator(batch.path())) {
        if (e.path().extension() == ".tif" && ReadTags(e.path()) == std::vector<int>{1, 2})
            part = e.path();
    }
    ASSERT_FALSE(part.empty());
    EXPECT_EQ(ChooseStep(true, part, batch.path()), StepSource::Batch);
    {
        RecordedEdit edit(part, "删除页");
        ImageInstance remove;
        ASSERT_TRUE(mdlDocumentHelper::DeletePage(remove, part.string(), 1));
    }
    EXPECT_EQ(ChooseStep(true, part, batch.path()), StepSource::Document);
    ASSERT_TRUE(PageEditHistory(part).Undo().Done());
    EXPECT_EQ(ChooseStep(true, part, batch.path()), StepSource::Batch);
    EXPECT_EQ(ChooseStep(false, part, batch.path()), StepSource::Document);
    ASSERT_TRUE(BatchRunStep::Undo(batch.path()).Done());
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(ReadTags(batch.Doc("S")), (std::vector<int>{1, 2, 3, 4}));
    // Redo: the split first (undone last), then the page delete.
    EXPECT_EQ(ChooseStep(false, batch.Doc("S"), batch.path()), StepSource::Batch);
    ASSERT_TRUE(BatchRunStep::Redo(batch.path()).Done());
    EXPECT_EQ(ChooseStep(false, part, batch.path()), StepSource::Document);
    ASSERT_TRUE(PageEditHistory(part).Redo().Done());
    EXPECT_EQ(ReadTags(part), (std::vector<int>{2}));
}

// Two workstations with one batch open: the one that closes it first
// leaves the history alone (the other still undoes its edits); the last one
// clears it. Its own hold never keeps a workstation from clearing (export).
TEST_F(BatchRunHistoryTest, ClosingABatchAnotherWorkstationHoldsKeepsTheHistory) {
    WriteTaggedTiff(batch.Doc("D"), {1, 2, 3});
    WriteTaggedTiff(batch.Doc("E"), {4, 5, 6});
    const fs::path history = batch.path() / kHistoryFolderName;
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other workstation: holds the batch and edits E.
        HoldBatchHistory(batch.path());
        {
            RecordedEdit edit(batch.Doc("E"), "删除页");
            ImageInstance remove;
            mdlDocumentHelper::DeletePage(remove, batch.Doc("E").string(), 1);
        }
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    HoldBatchHistory(batch.path());
    {
        RecordedEdit edit(batch.Doc("D"), "删除页");
        ImageInstance remove;
        ASSERT_TRUE(mdlDocumentHelper::DeletePage(remove, batch.Doc("D").string(), 1));
    }
    ReleaseBatchHistory(batch.path());
    ASSERT_TRUE(PageEditHistory::ClearBatch(batch.path()));
    EXPECT_TRUE(fs::is_directory(history)) << "cleared while another workstation holds it";
    EXPECT_EQ(PageEditHistory(batch.Doc("E")).UndoSteps(), 1);
    EXPECT_EQ(PageEditHistory(batch.Doc("D")).UndoSteps(), 1);
    (void)!::write(done[1], &c, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(PageEditHistory::ClearBatch(batch.path()));
    EXPECT_FALSE(fs::exists(history)) << "the last one closing it clears it";
    // A workstation's own hold: an export clears, and the hold comes back
    // with the next edit.
    HoldBatchHistory(batch.path());
    {
        RecordedEdit edit(batch.Doc("D"), "删除页");
        ImageInstance remove;
        ASSERT_TRUE(mdlDocumentHelper::DeletePage(remove, batch.Doc("D").string(), 1));
    }
    ASSERT_TRUE(PageEditHistory::ClearBatch(batch.path()));
    EXPECT_FALSE(fs::exists(history));
    {
        RecordedEdit edit(batch.Doc("E"), "删除页");
        ImageInstance remove;
        ASSERT_TRUE(mdlDocumentHelper::DeletePage(remove, batch.Doc("E").string(), 1));
    }
    EXPECT_EQ(PageEditHistory(batch.Doc("E")).UndoSteps(), 1);
    ReleaseBatchHistory(batch.path());
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
