// The undo history of page edits on real documents: every undo gives back
// the document and its index byte for byte, redo gives back the edit, and
// the history refuses to touch a document someone else changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BatchFolder.h"
#include "scan/docops/PageEditHistory.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "scan/imaging/AtomicFile.h"
#include "scan/imaging/mdlImageProcess.h"
#include "support/TaggedTiff.h"

namespace fs = std::filesystem;
using namespace quire;
using namespace quire::test;

namespace {

// An index that names each page by its tag, so that it can be checked
// against the file's pages.
std::string IndexFor(const std::vector<int>& tags) {
    std::string xml = "<Document>";
    for (std::size_t i = 0; i < tags.size(); ++i) {
        xml += "<Page No=\"" + std::to_string(i + 1) + "\" IsBlankPage=\"False\" BarcodeValue=\"" +
               std::to_string(tags[i]) + "\"/>";
    }
    return xml + "</Document>";
}

struct State {
    std::string file;
    std::string index;
    bool operator==(const State&) const = default;
};

class PageEditHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteTaggedTiff(doc, {1, 2, 3, 4, 5});
        WriteTaggedTiff(source, {9});
        WriteIndex();
    }

    void WriteIndex() {
        const std::string xml = IndexFor(ReadTags(doc));
        imaging::WriteFileAtomically(index, xml.data(), xml.size());
    }

    State Now() const { return {ReadFile(doc), ReadFile(index)}; }

    // One edit as the viewer makes it: the file, then the index that
    // follows it, inside one recorded step.
    void Edit(const std::string& label, const std::function<bool()>& work, bool inPlace = false) {
        RecordedEdit step(doc, label, bound, inPlace);
        ASSERT_TRUE(work()) << label;
        WriteIndex();
        step.Commit();
    }

    bool ReplacePage(int page, const std::function<void(ImageInstance&)>& change) {
        ImageInstance viewer, insert, remove;
        if (!viewer.LoadPage(doc.string(), page)) return false;
        change(viewer);
        return mdlImageProcess::ReplaceImage(viewer, insert, remove, page, true);
    }

    BatchFolder batch;
    fs::path doc = batch.Doc("D");
    fs::path index = batch.path() / "D.tif.db";
    fs::path source = batch.path() / "S.tif";
    std::uintmax_t bound = kDefaultHistoryBytes;
};

struct Op {
    // d delete, m move, i insert, a append (into the file itself), r rotate
    // and save, c correct, U undo, R redo
    char kind;
    int a = 1;
    int b = 1;
};

struct Sequence {
    const char* name;
    std::vector<Op> ops;
};

class EditSequences : public PageEditHistoryTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(EditSequences, UndoGivesBackEachVersionAndRedoTheEdit) {
    std::vector<State> undo, redo;
    for (const Op& op : GetParam().ops) {
        const std::string what = std::string(1, op.kind) + std::to_string(op.a);
        PageEditHistory history(doc);
        if (op.kind == 'U' || op.kind == 'R') {
            std::vector<State>& from = op.kind == 'U' ? undo : redo;
            std::vector<State>& to = op.kind == 'U' ? redo : undo;
            const State current = Now();
            const HistoryOutcome outcome = op.kind == 'U' ? history.Undo() : history.Redo();
            if (from.empty()) {
                EXPECT_EQ(outcome.result, HistoryResult::Nothing) << what;
                EXPECT_TRUE(Now() == current) << what;
                continue;
            }
            ASSERT_TRUE(outcome.Done()) << what << ": " << outcome.message;
            const State expected = from.back();
            from.pop_back();
            to.push_back(current);
            const State now = Now();
            EXPECT_TRUE(now.file == expected.file) << what << ": document differs";
            EXPECT_EQ(now.index, expected.index) << what;
            EXPECT_EQ(IndexFor(ReadTags(doc)), now.index) << what << ": index and pages differ";
            continue;
        }
        const State before = Now();
        switch (op.kind) {
            case 'd':
                Edit("删除页", [&] {
                    ImageInstance remove;
                    return mdlDocumentHelper::DeletePage(remove, doc.string(), op.a);
                });
                break;
            case 'm':
                Edit("移动页", [&] {
                    ImageInstance a, b, c, d;
                    return mdlDocumentHelper::MovePage(a, b, c, d, doc.string(), op.a, op.b, true);
                });
                break;
            case 'i':
                Edit("插入页", [&] {
                    ImageInstance insert;
                    return mdlDocumentHelper::InsertPage(insert, source.string(), doc.string(),
                                                         op.a);
                });
                break;
            case 'a':
                Edit(
                    "追加页",
                    [&] {
                        ImageInstance insert;
                        const int count = static_cast<int>(ReadTags(doc).size());
                        return mdlDocumentHelper::InsertPage(insert, source.string(), doc.string(),
                                                             count + 1);
                    },
                    true);
                break;
            case 'r':
                Edit("旋转",
                     [&] { return ReplacePage(op.a, [](ImageInstance& i) { i.Rotate(90); }); });
                break;
            case 'c':
                // A straightening turn, as the saved deskew makes it.
                Edit("自动纠正",
                     [&] { return ReplacePage(op.a, [](ImageInstance& i) { i.Rotate(-1.5); }); });
                break;
        }
        ASSERT_FALSE(Now().file == before.file) << what << " changed nothing";
        undo.push_back(before);
        redo.clear();
    }
    // The steps the sequence left can all be taken back, to the first version.
    PageEditHistory history(doc);
    EXPECT_EQ(history.UndoSteps(), static_cast<int>(undo.size()));
    EXPECT_EQ(history.RedoSteps(), static_cast<int>(redo.size()));
}

std::vector<Op> ManyDeletesAndInserts() {
    std::vector<Op> ops;
    for (int i = 0; i < 12; ++i) ops.push_back({i % 2 ? 'd' : 'i', 1 + i % 3});
    for (int i = 0; i < 12; ++i) ops.push_back({'U'});
    for (int i = 0; i < 12; ++i) ops.push_back({'R'});
    return ops;
}

// The rows name the path through the history they take.
const Sequence kSequences[] = {
    {"DeleteUndoRedo", {{'d', 2}, {'U'}, {'R'}, {'U'}}},
    {"AppendsIntoTheFileAfterUndoAndRedo",
     {{'a'}, {'a'}, {'U'}, {'a'}, {'U'}, {'R'}, {'d', 1}, {'U'}, {'R'}, {'a'}, {'U'}, {'U'}}},
    {"EachEditKindThenUndoAll",
     {{'d', 5}, {'m', 1, 4}, {'i', 2}, {'r', 3}, {'c', 1}, {'U'}, {'U'}, {'U'}, {'U'}, {'U'}}},
    {"UndoMoreThanRecorded", {{'m', 4, 1}, {'U'}, {'U'}, {'R'}, {'R'}}},
    {"EditAfterUndoDropsTheRedoSteps", {{'d', 1}, {'d', 1}, {'U'}, {'i', 1}, {'R'}, {'U'}, {'U'}}},
    {"RedoAfterPartialUndo",
     {{'r', 1}, {'r', 2}, {'c', 3}, {'U'}, {'U'}, {'R'}, {'U'}, {'R'}, {'R'}}},
    {"TwentyFourStepsBackAndForth", ManyDeletesAndInserts()},
};

INSTANTIATE_TEST_SUITE_P(PageEditHistory, EditSequences, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageEditHistoryTest, RefusesADocumentChangedByAnotherProgram) {
    Edit("删除页", [&] {
        ImageInstance remove;
        return mdlDocumentHelper::DeletePage(remove, doc.string(), 1);
    });
    // Each outside change: a page edit past the history, a new index, bytes
    // written into the file itself.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"page edit",
         [&] {
             ImageInstance remove;
             ASSERT_TRUE(mdlDocumentHelper::DeletePage(remove, doc.string(), 1));
         }},
        {"index", [&] { imaging::WriteFileAtomically(index, "<Document/>", 11); }},
        {"in place",
         [&] {
             std::ofstream out(doc, std::ios::binary | std::ios::app);
             out << "x";
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const State changed = Now();
        for (bool undo : {true, false}) {
            PageEditHistory history(doc);
            const HistoryOutcome outcome = undo ? history.Undo() : history.Redo();
            if (!undo) {
                EXPECT_EQ(outcome.result, HistoryResult::Nothing);
                continue;
            }
            EXPECT_EQ(outcome.result, HistoryResult::ChangedOutside);
            EXPECT_EQ(outcome.message, kHistoryChangedOutside);
            EXPECT_TRUE(Now() == changed) << "the refusal wrote something";
        }
        EXPECT_EQ(PageEditHistory(doc).UndoSteps(), 0);
        // A new edit starts a new history from what the document is now.
        const State start = Now();
        Edit("插入页", [&] {
            ImageInstance insert;
            return mdlDocumentHelper::InsertPage(insert, source.string(), doc.string(), 1);
        });
        ASSERT_TRUE(PageEditHistory(doc).Undo().Done());
        EXPECT_TRUE(Now() == start);
        ASSERT_TRUE(PageEditHistory(doc).Redo().Done());
    }
}

TEST_F(PageEditHistoryTest, AnIndexSavedAgainWithTheSameBytesIsNoChange) {
    Edit("删除页", [&] {
        ImageInstance remove;
        return mdlDocumentHelper::DeletePage(remove, doc.string(), 3);
    });
    const State after = Now();
    WriteIndex();  // the viewer saves its record when it leaves the document
    PageEditHistory history(doc);
    ASSERT_TRUE(history.Undo().Done());
    ASSERT_TRUE(history.Redo().Done());
    EXPECT_TRUE(Now() == after);
}

TEST_F(PageEditHistoryTest, AFailedEditMakesNoStep) {
    {
        RecordedEdit step(doc, "删除页");
        ImageInstance remove;
        EXPECT_FALSE(mdlDocumentHelper::DeletePage(remove, doc.string(), 9));
    }
    EXPECT_EQ(PageEditHistory(doc).UndoSteps(), 0);
    EXPECT_EQ(PageEditHistory(doc).Undo().result, HistoryResult::Nothing);
}

TEST_F(PageEditHistoryTest, KeepsTheBatchWithinItsBoundDroppingTheOldestFirst) {
    WriteTaggedTiff(batch.Doc("E"), {7, 8, 9});
    const auto size = fs::file_size(doc);
    // The live document, the version before the newest edit (both kept
    // whole) and room for a few deltas, not for all eight.
    bound = 2 * size + size / 2;
    std::vector<State> versions{Now()};
    // Inserts and deletes in turn, so every version is about as large.
    for (int i = 0; i < 8; ++i) {
        Edit("插入或删除页", [&] {
            ImageInstance image;
            return i % 2 ? mdlDocumentHelper::DeletePage(image, doc.string(), 2)
                         : mdlDocumentHelper::InsertPage(image, source.string(), doc.string(), 2);
        });
        versions.push_back(Now());
        EXPECT_LE(PageEditHistory::BatchUsage(batch.path()), bound) << "after edit " << i;
    }
    PageEditHistory history(doc, bound);
    const int steps = history.UndoSteps();
    EXPECT_GE(steps, 1);
    EXPECT_LT(steps, 8);
    // The newest steps are the ones kept.
    for (int k = 1; k <= steps; ++k) {
        ASSERT_TRUE(history.Undo().Done()) << k;
        EXPECT_TRUE(Now() == versions[versions.size() - 1 - k]) << k;
    }
    EXPECT_EQ(history.Undo().result, HistoryResult::Nothing);
    // The other document of the batch was never part of it.
    EXPECT_EQ(ReadTags(batch.Doc("E")), (std::vector<int>{7, 8, 9}));
}

TEST_F(PageEditHistoryTest, ClearingTheBatchRemovesOnlyTheHiddenFolder) {
    const auto filesBefore = batch.Files();
    Edit("删除页", [&] {
        ImageInstance remove;
        return mdlDocumentHelper::DeletePage(remove, doc.string(), 2);
    });
    const State after = Now();
    ASSERT_TRUE(fs::is_directory(batch.path() / kHistoryFolderName));
    EXPECT_GT(PageEditHistory::BatchUsage(batch.path()), 0u);
    ASSERT_TRUE(PageEditHistory::ClearBatch(batch.path()));
    EXPECT_FALSE(fs::exists(batch.path() / kHistoryFolderName));
    EXPECT_TRUE(Now() == after);
    EXPECT_EQ(batch.Files(), filesBefore);
    EXPECT_EQ(PageEditHistory(doc).Undo().result, HistoryResult::Nothing);
    EXPECT_TRUE(PageEditHistory::ClearBatch(batch.path())) << "a batch without history";
}

TEST_F(PageEditHistoryTest, ADamagedKeptVersionIsRefused) {
    Edit("删除页", [&] {
        ImageInstance remove;
        return mdlDocumentHelper::DeletePage(remove, doc.string(), 2);
    });
    // Someone removes the kept files by hand.
    for (const auto& e : fs::directory_iterator(batch.path() / kHistoryFolderName / "D.tif")) {
        if (e.path().filename().string().rfind("v1.", 0) == 0) fs::remove(e.path());
    }
    const State after = Now();
    const HistoryOutcome outcome = PageEditHistory(doc).Undo();
    EXPECT_EQ(outcome.result, HistoryResult::Failed);
    EXPECT_EQ(outcome.message, kHistoryDamaged);
    EXPECT_TRUE(Now() == after);
}

}  // namespace

namespace {

// Older versions are kept as the bytes that changed: twenty and more steps of
// a long document fit a bound that would hold only a few whole versions, and
// each comes back byte for byte.
TEST_F(PageEditHistoryTest, TwentyStepsOfALongDocumentFitASmallBound) {
    std::vector<int> tags;
    for (int i = 1; i <= 120; ++i) tags.push_back(i);
    WriteTaggedTiff(doc, tags, PageKind::Colour);
    WriteIndex();
    const auto size = fs::file_size(doc);
    bound = 5 * size;  // whole versions would need 23 times the document
    std::vector<State> versions{Now()};
    constexpr int kEdits = 22;
    for (int i = 0; i < kEdits; ++i) {
        Edit("编辑", [&] {
            ImageInstance a, b, c, d;
            switch (i % 3) {
                case 0:
                    return mdlDocumentHelper::DeletePage(a, doc.string(), 1 + i);
                case 1:
                    return mdlDocumentHelper::InsertPage(a, source.string(), doc.string(), 2 + i);
                default:
                    return mdlDocumentHelper::MovePage(a, b, c, d, doc.string(), 1 + i, 60, true);
            }
        });
        versions.push_back(Now());
        EXPECT_LE(PageEditHistory::BatchUsage(batch.path()), bound) << "after edit " << i;
    }
    PageEditHistory history(doc, bound);
    ASSERT_EQ(history.UndoSteps(), kEdits);
    for (int k = 1; k <= kEdits; ++k) {
        ASSERT_TRUE(history.Undo().Done()) << k;
        ASSERT_TRUE(Now() == versions[kEdits - k]) << "undo " << k;
        EXPECT_LE(PageEditHistory::BatchUsage(batch.path()), bound) << "undo " << k;
    }
    for (int k = 1; k <= kEdits; ++k) {
        ASSERT_TRUE(history.Redo().Done()) << k;
        ASSERT_TRUE(Now() == versions[k]) << "redo " << k;
    }
}

// A kept delta whose bytes were changed (size and time as they were) fails
// its checksum: the undo is refused and the document stays as it is.
TEST_F(PageEditHistoryTest, ADamagedDeltaIsRefusedByItsChecksum) {
    for (int i = 0; i < 3; ++i) {
        Edit("删除页", [&] {
            ImageInstance remove;
            return mdlDocumentHelper::DeletePage(remove, doc.string(), 1);
        });
    }
    int deltas = 0;
    for (const auto& e : fs::directory_iterator(batch.path() / kHistoryFolderName / "D.tif")) {
        if (e.path().extension() != ".delta") continue;
        ++deltas;
        const auto time = fs::last_write_time(e.path());
        std::fstream f(e.path(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(-6, std::ios::end);
        char c = 0;
        f.get(c);
        f.seekp(-6, std::ios::end);
        f.put(static_cast<char>(c ^ 0x5a));
        f.close();
        fs::last_write_time(e.path(), time);
    }
    ASSERT_GE(deltas, 1);
    PageEditHistory history(doc);
    ASSERT_TRUE(history.Undo().Done());  // the version before is kept whole
    const State now = Now();
    const HistoryOutcome outcome = history.Undo();
    EXPECT_EQ(outcome.result, HistoryResult::Failed);
    EXPECT_EQ(outcome.message, kHistoryDamaged);
    EXPECT_TRUE(Now() == now);
}

}  // namespace
