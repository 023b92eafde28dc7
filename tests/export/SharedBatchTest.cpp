// Several `quire` processes making new documents in one batch: no document
// is ever written over another one, whoever made it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/RunQuire.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

using namespace quire::test;
namespace fs = std::filesystem;

namespace {

class SharedBatch : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(batch); }

    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(batch)) names.insert(e.path().filename());
        return names;
    }
    // Removes every file of the batch but the given ones.
    void KeepOnly(const std::set<std::string>& keep) const {
        for (const auto& name : Files()) {
            if (!keep.count(name)) fs::remove(batch / name);
        }
    }

    TempDir home;
    TempDir scratch;
    fs::path batch = home.path() / "Batchs" / "B";
};

// Each process counts its identifiers from 0, so two splits within the same
// second come up with the same identifiers. The runs are repeated until a
// pair lands in one second (the identifiers carry the second).
class TwoSplits : public SharedBatch, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoSplits, WithinOneSecondKeepEveryDocument) {
    const bool together = GetParam();
    WriteTaggedTiff(batch / "A.tif", {1, 2, 3, 4, 5}, PageKind::Bitonal, {2, 3});
    WriteTaggedTiff(batch / "S.tif", {11, 12, 13, 14});
    const std::vector<std::string> splitA{"split", (batch / "A.tif").string(), "--blank",
                                          "--remove"};
    const std::vector<std::string> splitS{"split", (batch / "S.tif").string(), "--pages", "2"};
    bool sameSecond = false;
    for (int attempt = 0; attempt < 10 && !sameSecond; ++attempt) {
        KeepOnly({"A.tif", "S.tif"});
        std::vector<QuireResult> r;
        if (together) {
            r = RunQuireTogether(home.path(), {splitA, splitS}, scratch.path());
        } else {
            r.push_back(RunQuire(home.path(), splitA, scratch.path()));
            r.push_back(RunQuire(home.path(), splitS, scratch.path()));
        }
        ASSERT_EQ(r[0].status, 0) << r[0].err;
        ASSERT_EQ(r[1].status, 0) << r[1].err;
        const auto a = r[0].Lines();
        const auto s = r[1].Lines();
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(ReadTags(batch / (a[0] + ".tif")), std::vector<int>{1});
        EXPECT_EQ(ReadTags(batch / (a[1] + ".tif")), (std::vector<int>{4, 5}));
        EXPECT_EQ(ReadTags(batch / (s[0] + ".tif")), (std::vector<int>{11, 12}));
        EXPECT_EQ(ReadTags(batch / (s[1] + ".tif")), (std::vector<int>{13, 14}));
        EXPECT_EQ(Files().size(), 6u) << "four new documents and no work file";
        sameSecond = a[0].substr(0, 11) == s[0].substr(0, 11);
    }
    // Every run above was checked; only when no pair shared a second did the
    // test not reach the clash it is about, and it says so rather than pass.
    if (!sameSecond)
        GTEST_SKIP() << "no pair of the ten runs fell into one second, so the name clash "
                        "this test is about never happened on this machine";
}

INSTANTIATE_TEST_SUITE_P(OneAfterTheOtherAndAtOnce, TwoSplits, ::testing::Bool());

// Two merges into one new name at the same moment: one makes the document,
// the other is refused, and the document holds one merge's pages only.
TEST_F(SharedBatch, TwoMergesIntoOneNameLeaveOneWholeDocument) {
    std::vector<int> first, second;
    for (int i = 1; i <= 40; ++i) {
        first.push_back(i);
        second.push_back(100 + i);
    }
    WriteTaggedTiff(batch / "A1.tif", first);
    WriteTaggedTiff(batch / "A2.tif", {50});
    WriteTaggedTiff(batch / "C1.tif", second);
    WriteTaggedTiff(batch / "C2.tif", {150});
    const std::set<std::string> sources{"A1.tif", "A2.tif", "C1.tif", "C2.tif"};
    for (int round = 0; round < 5; ++round) {
        KeepOnly(sources);
        const auto r = RunQuireTogether(home.path(),
                                        {{"merge", "--batch", batch.string(), "N", "A1", "A2"},
                                         {"merge", "--batch", batch.string(), "N", "C1", "C2"}},
                                        scratch.path());
        ASSERT_EQ((r[0].status == 0) + (r[1].status == 0), 1)
            << "exactly one merge succeeds: " << r[0].err << r[1].err;
        const int loser = r[0].status == 0 ? 1 : 0;
        EXPECT_EQ(r[loser].status, 1);
        std::vector<int> expected = r[0].status == 0 ? first : second;
        expected.push_back(r[0].status == 0 ? 50 : 150);
        EXPECT_EQ(ReadTags(batch / "N.tif"), expected);
        std::set<std::string> files = sources;
        files.insert("N.tif");
        EXPECT_EQ(Files(), files);
    }
}

}  // namespace
