/*
 * Pins what DecideCommandStates enables for each WorkspaceState, writing the commands as a string
 * of "x" and "-" so a failure shows which command changed. A second table sets every command
 * against eight workspace states, including running activities. ActivityScope's nesting and the
 * row chosen after removing a list item are checked as well.
 */
#include "desk/CommandStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using desk::CommandStates;
using desk::WorkspaceState;

// The enabled commands as a string in field order, "-" for disabled:
// Save Delete Scan Import DelDoc Split Merge Commit PageButtons PageMenus Prev Next.
std::string Flags(const CommandStates& c) {
    // The order here must match the list above and every expected string; reordering it breaks all
    // the cases.
    std::string s;
    for (bool b : {c.SaveBatch, c.DeleteBatch, c.ScanDocument, c.ImportDocument, c.DeleteDocument,
                   c.SplitDocument, c.MergeDocument, c.CommitBatch, c.PageButtons, c.PageMenus,
                   c.PreviousPage, c.NextPage}) {
        s += b ? 'x' : '-';
    }
    return s;
}

// The state's fields in brace order, going by the case names: batch open, documents listed,
// current page, page count, scan panel open.
struct StateCase {
    const char* name;
    WorkspaceState state;
    const char* expected;
};

class DecideCommandStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(DecideCommandStates, EnablesExactly) {
    EXPECT_EQ(Flags(desk::DecideCommandStates(GetParam().state)), GetParam().expected);
}

// No batch disables everything even with a list and a page. Page 1 of 12 disables only
// PreviousPage, 12 of 12 only NextPage, and 1 of 1 both. The scan panel open disables DeleteBatch
// alone, and a page with no listed document turns off DeleteDocument through PageButtons.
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

using desk::Activity;

// Every command against the workspace's states, one row per command. The
// columns: no batch; idle on page 2 of 3; the scan panel open; a scan
// running; a wizard, a page edit, printing and file work (deleting a batch)
// running.
const WorkspaceState kColumns[] = {
    {false, false, 0, 0, false, Activity::Idle},   {true, true, 2, 3, false, Activity::Idle},
    {true, true, 2, 3, true, Activity::Idle},      {true, true, 2, 3, true, Activity::Scanning},
    {true, true, 2, 3, false, Activity::Wizard},   {true, true, 2, 3, false, Activity::PageEdit},
    {true, true, 2, 3, false, Activity::Printing}, {true, true, 2, 3, false, Activity::FileWork},
};

// A pointer to a member lets one loop read any command's flag from the decided states.
struct CommandRow {
    const char* name;
    bool CommandStates::*command;
    const char* expected;  // per column, "x" enabled
};

// Each string reads left to right over kColumns. While a scan runs, only PreviousPage, NextPage,
// GotoPage, PageKeys and ShowThumb stay on; a wizard, page edit, printing or file work turn every
// command off, and NewBatch, OpenBatch and the scanner commands stay on with no batch.
TEST(CommandTable, EveryCommandInEveryWorkspaceState) {
    const CommandRow rows[] = {
        {"SaveBatch", &CommandStates::SaveBatch, "-xx-----"},
        {"DeleteBatch", &CommandStates::DeleteBatch, "-x------"},
        {"ScanDocument", &CommandStates::ScanDocument, "-xx-----"},
        {"ImportDocument", &CommandStates::ImportDocument, "-xx-----"},
        {"DeleteDocument", &CommandStates::DeleteDocument, "-xx-----"},
        {"SplitDocument", &CommandStates::SplitDocument, "-xx-----"},
        {"MergeDocument", &CommandStates::MergeDocument, "-xx-----"},
        {"CommitBatch", &CommandStates::CommitBatch, "-xx-----"},
        {"PageButtons", &CommandStates::PageButtons, "-xx-----"},
        {"PageMenus", &CommandStates::PageMenus, "-xx-----"},
        {"PreviousPage", &CommandStates::PreviousPage, "-xxx----"},
        {"NextPage", &CommandStates::NextPage, "-xxx----"},
        {"NewBatch", &CommandStates::NewBatch, "xxx-----"},
        {"OpenBatch", &CommandStates::OpenBatch, "xxx-----"},
        {"GotoPage", &CommandStates::GotoPage, "-xxx----"},
        {"DocumentList", &CommandStates::DocumentList, "xxx-----"},
        {"PageKeys", &CommandStates::PageKeys, "xxxx----"},
        {"SelectScanner", &CommandStates::SelectScanner, "xxx-----"},
        {"ScannerSetting", &CommandStates::ScannerSetting, "xxx-----"},
        {"ProfileEdits", &CommandStates::ProfileEdits, "xxx-----"},
        {"ClosePanel", &CommandStates::ClosePanel, "xxx-----"},
        {"ShowThumb", &CommandStates::ShowThumb, "xxxx----"},
        {"Exit", &CommandStates::Exit, "xxx-----"},
    };
    // All rows are checked before the test ends, and each mismatch names its command.
    for (const CommandRow& row : rows) {
        std::string got;
        for (const WorkspaceState& state : kColumns)
            got += desk::DecideCommandStates(state).*row.command ? 'x' : '-';
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

// Scopes are left in reverse order, so the reports are Scanning, PageEdit, then Scanning again as
// the edit ends, then Idle. DeleteDocument is off while scanning and on again after.
TEST(Workspace, ActivityScopesNestAndReportEachChange) {
    desk::Workspace workspace;
    workspace.batch = "/b";
    workspace.documents = 2;
    std::vector<std::string> seen;
    const auto note = [&] { seen.push_back(desk::ActivityName(workspace.activity)); };
    {
        desk::ActivityScope scan(workspace, Activity::Scanning, note);
        EXPECT_FALSE(desk::DecideCommandStates(workspace.State()).DeleteDocument);
        desk::ActivityScope edit(workspace, Activity::PageEdit, note);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Scanning", "PageEdit", "Scanning", "Idle"}));
    EXPECT_TRUE(desk::DecideCommandStates(workspace.State()).DeleteDocument);
}

// Removing row 1 with 2 left keeps row 1, the item that moved up; removing the last row (2) picks
// the new last, 1; an emptied list gives -1.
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
