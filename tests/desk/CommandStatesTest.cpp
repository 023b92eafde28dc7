#include "desk/CommandStates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using desk::CommandStates;
using desk::WorkspaceState;

// The enabled commands as a string in field order, "-" for disabled:
// Save Delete Scan Import DelDoc Split Merge Commit PageButtons PageMenus Prev Next.
std::string Flags(const CommandStates& c) {
    std::string s;
    for (bool b : {c.SaveBatch, c.DeleteBatch, c.ScanDocument, c.ImportDocument, c.DeleteDocument,
                   c.SplitDocument, c.MergeDocument, c.CommitBatch, c.PageButtons, c.PageMenus,
                   c.PreviousPage, c.NextPage}) {
        s += b ? 'x' : '-';
    }
    return s;
}

struct StateCase {
    const char* name;
    WorkspaceState state;
    const char* expected;
};

class DecideCommandStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(DecideCommandStates, EnablesExactly) {
    EXPECT_EQ(Flags(desk::DecideCommandStates(GetParam().state)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Workspace, DecideCommandStates,
    ::testing::Values(
        StateCase{"NoBatch", {false, false, 0, 0, false}, "------------"},
        StateCase{"NoBatchButAListAndAPage", {false, true, 2, 5, false}, "------------"},
        StateCase{"EmptyBatch", {true, false, 0, 0, false}, "xxxx--------"},
        StateCase{"EmptyBatchWhileScanning", {true, false, 0, 0, true}, "x-xx--------"},
        StateCase{"DocumentsNoPage", {true, true, 0, 0, false}, "xxxxxxxx----"},
        StateCase{"OnlyPage", {true, true, 1, 1, false}, "xxxxxxxxxx--"},
        StateCase{"FirstOfMany", {true, true, 1, 12, false}, "xxxxxxxxxx-x"},
        StateCase{"Middle", {true, true, 3, 12, false}, "xxxxxxxxxxxx"},
        StateCase{"Last", {true, true, 12, 12, false}, "xxxxxxxxxxx-"},
        StateCase{"PageWithoutListedDocument", {true, false, 2, 3, false}, "xxxx-----xxx"},
        StateCase{"ScanningWithDocuments", {true, true, 2, 3, true}, "x-xxxxxxxxxx"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(RowAfterRemoval, TakesTheItemThatMovedUpOrTheLast) {
    struct Case {
        int removed, remaining, expected;
    };
    for (const Case c : {Case{1, 2, 1}, Case{0, 2, 0}, Case{2, 2, 1}, Case{0, 0, -1}}) {
        EXPECT_EQ(desk::RowAfterRemoval(c.removed, c.remaining), c.expected)
            << c.removed << " of " << c.remaining + 1;
    }
}

}  // namespace
