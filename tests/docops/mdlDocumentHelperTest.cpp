/*
 * Tests page editing on multi-page TIFFs: DocumentHelper's InsertPage, AppendPage and DeletePage,
 * and mdlDocumentHelper::MovePage. Files are written with page widths 101, 102, … and a source
 * with 201, …, so PageWidths reads back each page's identity and order. Every edit is checked for
 * the resulting order and for temporary files left behind, found by Leftovers. A failing edit must
 * also leave the file's bytes unchanged and, where checked, write a line to today's log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "scan/docops/DocumentHelper.h"
#include "scan/docops/mdlDocumentHelper.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

namespace fs = std::filesystem;
using namespace quire::test;
using doctest::PageWidths;
using W = std::vector<std::uint32_t>;

namespace {

// Temporary files an edit left in the folder.
std::vector<std::string> Leftovers(const fs::path& folder) {
    // Matches names containing "~tmp" or ".Tmp" and the exact name tmpInsertPage.tif. An empty
    // result means the edit left nothing behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find("~tmp") != std::string::npos || name.find(".Tmp") != std::string::npos ||
            name == "tmpInsertPage.tif") {
            names.push_back(name);
        }
    }
    return names;
}

class PageEditing : public ::testing::Test {
  protected:
    void SetUp() override {
        doctest::WriteNumbered(target, 2, 100);  // 101, 102
        doctest::WriteNumbered(source, 3, 200);  // 201, 202, 203
    }

    TempHome home;
    fs::path target = home / "D1.tif";
    fs::path source = home / "src.tif";
    DocumentHelper helper;
};

// position counts from 1, and the inserted pages go before the page now there. all chooses every
// source page rather than only the first.
struct InsertCase {
    const char* name;
    int position;
    bool all;
    W expected;
};

class Insert : public PageEditing, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(Insert, PutsTheFirstOrEverySourcePageAtThePosition) {
    const InsertCase& c = GetParam();
    ASSERT_TRUE(helper.InsertPage(source, target, c.position, c.all));
    EXPECT_EQ(PageWidths(target), c.expected);
    EXPECT_EQ(PageWidths(source), (W{201, 202, 203})) << "the source is left alone";
    EXPECT_EQ(Leftovers(home.path()), std::vector<std::string>{});
}

// With two target pages, position 3 is one past the last and appends.
INSTANTIATE_TEST_SUITE_P(
    Positions, Insert,
    ::testing::Values(InsertCase{"FirstAtOne", 1, false, {201, 101, 102}},
                      InsertCase{"FirstAtMiddle", 2, false, {101, 201, 102}},
                      InsertCase{"FirstOnePastTheLast", 3, false, {101, 102, 201}},
                      InsertCase{"AllAtOne", 1, true, {201, 202, 203, 101, 102}},
                      InsertCase{"AllAtTwo", 2, true, {101, 201, 202, 203, 102}},
                      InsertCase{"AllOnePastTheLast", 3, true, {101, 102, 201, 202, 203}}),
    [](const auto& info) { return std::string(info.param.name); });

struct InsertAllCase {
    const char* name;
    bool itself;              // the target is its own source
    std::vector<int> broken;  // else a source tagged 1, 2, 3 with these unreadable
    int position;
    W expected;
};

class InsertAll : public PageEditing, public ::testing::WithParamInterface<InsertAllCase> {};

// The pages that can be read go in in their order, one after the other.
TEST_P(InsertAll, PutsTheReadablePagesInOrderWithoutGaps) {
    const InsertAllCase& c = GetParam();
    fs::path from = target;
    if (!c.itself) {
        from = home / "tagged.tif";
        WriteTaggedTiff(from, {1, 2, 3}, quire::test::PageKind::Bitonal, {}, c.broken);
    }
    ASSERT_TRUE(helper.InsertPage(from, target, c.position, true));
    EXPECT_EQ(PageWidths(target), c.expected);
    EXPECT_EQ(Leftovers(home.path()), std::vector<std::string>{});
}

// The tagged source's widths are whatever WriteTaggedTiff gives its pages. An unreadable page is
// skipped, and the rest follow without a gap. When the target is its own source, the inserted
// pages are the ones it had before the edit, so at position 2 the result is 101, 101, 102, 102.
INSTANTIATE_TEST_SUITE_P(
    Sources, InsertAll,
    ::testing::Values(InsertAllCase{"UnreadableMiddlePage", false, {2}, 2, {101, 408, 424, 102}},
                      InsertAllCase{"UnreadableFirstPage", false, {1}, 1, {416, 424, 101, 102}},
                      InsertAllCase{"ItselfAtTheFront", true, {}, 1, {101, 102, 101, 102}},
                      InsertAllCase{"ItselfInTheMiddle", true, {}, 2, {101, 101, 102, 102}},
                      InsertAllCase{"ItselfAtTheEnd", true, {}, 3, {101, 102, 101, 102}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageEditing, AppendAddsAfterTheLastPage) {
    // Without the flag only the first source page is appended. With it, all three are.
    ASSERT_TRUE(helper.AppendPage(source, target));
    EXPECT_EQ(PageWidths(target), (W{101, 102, 201}));
    ASSERT_TRUE(helper.AppendPage(source, target, true));
    EXPECT_EQ(PageWidths(target), (W{101, 102, 201, 201, 202, 203}));
}

TEST_F(PageEditing, AppendToAMissingFileCreatesIt) {
    const fs::path fresh = home / "fresh.tif";
    // A missing target is created and holds the source pages.
    ASSERT_TRUE(helper.AppendPage(source, fresh, true));
    EXPECT_EQ(PageWidths(fresh), (W{201, 202, 203}));
}

TEST_F(PageEditing, InsertingFarBeyondTheEndFailsAndLeavesTheTarget) {
    const std::string before = ReadFile(target);
    // Position 5 lies beyond 3, the last valid position for two pages. The failure keeps the
    // target's bytes and logs an InsertPage line.
    EXPECT_FALSE(helper.InsertPage(source, target, 5));
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_NE(TodayLog(home).find("DocumentHelper-InsertPage-"), std::string::npos);
    // The failure does not stick to the control.
    EXPECT_TRUE(helper.InsertPage(source, target, 3));
    EXPECT_EQ(PageWidths(target), (W{101, 102, 201}));
}

TEST_F(PageEditing, InsertingFromAMissingSourceFails) {
    const std::string before = ReadFile(target);
    // The missing source is refused both for its first page and for all its pages.
    EXPECT_FALSE(helper.InsertPage(home / "none.tif", target, 1));
    EXPECT_FALSE(helper.InsertPage(home / "none.tif", target, 1, true));
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_NE(TodayLog(home).find("DocumentHelper-InsertAllPage-no page of "), std::string::npos);
}

TEST_F(PageEditing, DeleteRemovesOnePage) {
    doctest::WriteNumbered(target, 3, 100);
    // Pages count from 1, so deleting page 2 of 101, 102, 103 leaves 101, 103.
    ASSERT_TRUE(helper.DeletePage(target, 2));
    EXPECT_EQ(PageWidths(target), (W{101, 103}));
}

TEST_F(PageEditing, DeletingBeyondTheLastPageFailsAndLeavesTheFile) {
    const std::string before = ReadFile(target);
    // Both page 3 of a two-page file and page 0 are refused. The log gets the helper's error line
    // and the image error text, and a valid delete still works afterward.
    EXPECT_FALSE(helper.DeletePage(target, 3));
    EXPECT_FALSE(helper.DeletePage(target, 0));
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_NE(TodayLog(home).find("DocumentHelper-DeletePage-Err:"), std::string::npos);
    EXPECT_NE(TodayLog(home).find(" ImgDelete.ImagError="), std::string::npos);
    EXPECT_TRUE(helper.DeletePage(target, 2));
}

// from and to count from 1, and the page goes before the page now at to. A to of one past the last
// moves the page to the end.
struct MoveCase {
    const char* name;
    int from;
    int to;
    W expected;
};

// With compression on a Group 4 page keeps its data and moves in one pass;
// with it off the page is extracted, inserted and its original deleted.
class Move : public ::testing::TestWithParam<std::tuple<MoveCase, bool>> {};

TEST_P(Move, PutsThePageBeforeThePageNowAtTheTarget) {
    TempHome home;
    const fs::path file = home / "D5.tif";
    // The five pages have widths 101 to 105. Every order runs with compression on and off, and
    // both must give the same result. For example, 2 to 5 puts page 2 before the old page 5: 101,
    // 103, 104, 102, 105.
    doctest::WriteNumbered(file, 5);
    ImageInstance extract, count, insert, remove;
    const auto& [c, compress] = GetParam();
    EXPECT_TRUE(
        mdlDocumentHelper::MovePage(extract, count, insert, remove, file, c.from, c.to, compress));
    EXPECT_EQ(PageWidths(file), c.expected);
    EXPECT_EQ(Leftovers(home.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Orders, Move,
    ::testing::Combine(
        ::testing::Values(MoveCase{"TwoToFive", 2, 5, {101, 103, 104, 102, 105}},
                          MoveCase{"FourToOne", 4, 1, {104, 101, 102, 103, 105}},
                          MoveCase{"TwoToTheEnd", 2, 6, {101, 103, 104, 105, 102}},
                          MoveCase{"LastToFirst", 5, 1, {105, 101, 102, 103, 104}},
                          MoveCase{"OntoItsOwnPlace", 3, 3, {101, 102, 103, 104, 105}},
                          MoveCase{"BeforeItsNeighbour", 1, 2, {101, 102, 103, 104, 105}}),
        ::testing::Bool()),
    [](const auto& info) {
        // The test name is the case name followed by the compression setting.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Compressed" : "_Uncompressed");
    });

struct BadMoveCase {
    const char* name;
    int from;
    int to;
    // Text the log must contain. An empty string skips the log check.
    const char* logged;
};

class BadMove : public ::testing::TestWithParam<std::tuple<BadMoveCase, bool>> {};

TEST_P(BadMove, FailsAndLeavesTheFile) {
    TempHome home;
    const fs::path file = home / "D5.tif";
    doctest::WriteNumbered(file, 5);
    const std::string before = ReadFile(file);
    ImageInstance extract, count, insert, remove;
    const auto& [c, compress] = GetParam();
    EXPECT_FALSE(
        mdlDocumentHelper::MovePage(extract, count, insert, remove, file, c.from, c.to, compress));
    // Byte equality shows the failed move left the file exactly as it was.
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Leftovers(home.path()), std::vector<std::string>{});
    if (*c.logged) {
        EXPECT_NE(TodayLog(home).find(c.logged), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BadMove,
    ::testing::Combine(::testing::Values(BadMoveCase{"FromBeyondTheLast", 6, 1, ""},
                                         BadMoveCase{"FromZero", 0, 1, ""},
                                         BadMoveCase{"ToFarBeyondTheEnd", 2, 9,
                                                     "DocumentHelper-MovePage-插入页失败"}),
                       ::testing::Bool()),
    [](const auto& info) {
        // The test name is built the same way as for Move.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Compressed" : "_Uncompressed");
    });

}  // namespace
