// What a killed scan leaves in a batch, and how opening the batch puts it
// right: waiting pages into their documents in scan order, nothing else.

#include "scan/store/BatchRecovery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "scan/store/DocumentReservation.h"
#include "scan/store/TempFile.h"
#include "support/TempDir.h"
#include "support/WidthLabelledDocument.h"

namespace fs = std::filesystem;
using namespace quire;
using namespace quire::test;

namespace {

// The id of a process that has ended.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

// A page file of `owner` for `document`, numbered `number` in its order,
// with the place its scan gave it.
fs::path PageFile(const fs::path& document, pid_t owner, const std::string& number,
                  const std::string& placement = "") {
    return document.string() + ".~scan" + std::to_string(owner) + "." + number +
           (placement.empty() ? "" : "." + placement) + ".tif";
}

TEST(ParseTemporaryName, TellsWorkFilesAndScannedPagesFromDocuments) {
    struct Case {
        std::string name;
        TemporaryName::Kind kind;
        std::string target;
        pid_t owner;
    };
    using K = TemporaryName::Kind;
    for (const Case& c : std::vector<Case>{
             {"D1.tif", K::None, "", 0},
             {"D1.tif.db", K::None, "", 0},
             {"D1.tif.~tmp123.a1B2c3", K::Work, "D1.tif", 123},
             {"D1.tif.~tmp123.a1B2c3.tif", K::Work, "D1.tif", 123},
             {"D1.tif.~scan77.00000a.tif", K::ScannedPage, "D1.tif", 77},
             {"D1.tif.~scan77.00000a.i3n5.tif", K::ScannedPage, "D1.tif", 77},
             {"D1.tif.~scan77.00000a.p2.tif", K::ScannedPage, "D1.tif", 77},
             {"D1.tif.~scan77.00000a.p-2.tif", K::None, "", 0},
             {"D1.tif.~scan77.00000a..tif", K::None, "", 0},
             {"D1.tif.~scan77.00000a", K::None, "", 0},  // a page file always ends in .tif
             {"D1.tif.~scan77.00000a.tif.~tmp77.zzzzzz", K::Work, "D1.tif.~scan77.00000a.tif", 77},
             {"D1.tif.~tmpx.a1B2c3", K::None, "", 0},
             {"D1.tif.~tmp12.a1B2", K::None, "", 0},
             {".~tmp12.a1B2c3", K::None, "", 0},
         }) {
        const TemporaryName parsed = ParseTemporaryName(c.name);
        EXPECT_EQ(parsed.kind, c.kind) << c.name;
        EXPECT_EQ(parsed.target, c.target) << c.name;
        EXPECT_EQ(parsed.owner, c.owner) << c.name;
    }
}

TEST(ScannedPageFiles, AreNumberedInTheOrderMadeAndSurviveTheSweep) {
    TempDir dir;
    const fs::path doc = dir / "D1.tif";
    auto first = TempFile::ForScannedPage(doc);
    auto second = TempFile::ForScannedPage(doc);
    EXPECT_LT(first->path().filename(), second->path().filename());
    EXPECT_EQ(ParseTemporaryName(first->path().filename()).kind, TemporaryName::Kind::ScannedPage);

    // Of a gone process, the sweep beside the document takes the work file
    // and the empty page file, and leaves the page that holds something.
    const pid_t gone = GonePid();
    WriteDocument(PageFile(doc, gone, "000001"), {100});
    WriteFile(PageFile(doc, gone, "000002"), "");
    WriteFile(doc.string() + ".~tmp" + std::to_string(gone) + ".abcdef", "half");
    EXPECT_EQ(RemoveStaleTemporaries(doc), 2);
    EXPECT_TRUE(fs::exists(PageFile(doc, gone, "000001")));
}

TEST(IsDocumentFile, ListsOnlyTifFilesWithContentThatAreNoTemporaries) {
    TempDir dir;
    WriteDocument(dir / "D1.tif", {100});
    WriteFile(dir / "D2.tif", "");
    WriteDocument(dir / "D1.tif.~tmp1.abcdef.tif", {100});
    WriteDocument(dir / "D1.tif.~scan1.000001.tif", {100});
    WriteFile(dir / "D1.tif.db", "<Document/>");
    fs::create_directory(dir / "F.tif");
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (IsDocumentFile(e)) listed.push_back(e.path().filename());
    EXPECT_EQ(listed, std::vector<std::string>{"D1.tif"});
}

class BatchRecoveryTest : public ::testing::Test {
  protected:
    TempDir batch;
    const pid_t gone = GonePid();
};

// Two pages a killed scan received for a document of two pages go after
// them in scan order (the numbering, not the names' other parts), and the
// operator is told where they went.
TEST_F(BatchRecoveryTest, WaitingPagesGoToTheEndOfTheirDocumentInScanOrder) {
    WriteDocument(batch / "D1.tif", {10, 20});
    WriteDocument(PageFile(batch / "D1.tif", gone, "00000b"), {40});
    WriteDocument(PageFile(batch / "D1.tif", gone, "00000a"), {30});
    const RecoveryReport report = RecoverBatch(batch.path());
    EXPECT_EQ(Widths((batch / "D1.tif").string()), (std::vector<int>{10, 20, 30, 40}));
    ASSERT_EQ(report.recovered.size(), 1u);
    EXPECT_EQ(report.recovered[0].document, "D1.tif");
    EXPECT_EQ(report.recovered[0].firstPage, 3);
    EXPECT_EQ(report.recovered[0].pages, 2);
    EXPECT_EQ(RecoveryMessage(report),
              "程序上次中断时，扫描已收到的以下页已放回文档：\nD1.tif：第 3–4 页");
    EXPECT_EQ(Names(batch.path()), (std::set<std::string>{"D1.tif"}));
}

// Waiting pages go where their scan put them: an insert scan's after the
// pages it inserted before the kill, a two-pass duplex scan's backs behind
// their fronts; a place the document no longer has means its end.
struct PlacedCase {
    const char* name;
    std::vector<int> document;                         // page widths when the batch is opened
    std::vector<std::pair<int, std::string>> waiting;  // width, placement
    std::vector<int> expected;
    const char* message;
};

class PlacedRecovery : public testing::TestWithParam<PlacedCase> {};

TEST_P(PlacedRecovery, PutsEachPageInItsPlace) {
    const PlacedCase& c = GetParam();
    TempDir batch;
    const pid_t gone = GonePid();
    const fs::path doc = batch / "D1.tif";
    WriteDocument(doc, c.document);
    for (std::size_t i = 0; i < c.waiting.size(); ++i) {
        const std::string number = "00000" + std::to_string(i);
        WriteDocument(PageFile(doc, gone, number, c.waiting[i].second), {c.waiting[i].first});
    }
    const RecoveryReport report = RecoverBatch(batch.path());
    EXPECT_EQ(Widths(doc.string()), c.expected);
    EXPECT_EQ(RecoveryMessage(report),
              std::string("程序上次中断时，扫描已收到的以下页已放回文档：\n") + c.message);
    EXPECT_EQ(Names(batch.path()), (std::set<std::string>{"D1.tif"}));
}

INSTANTIATE_TEST_SUITE_P(
    Scans, PlacedRecovery,
    testing::Values(
        // Inserting in front of page 2 of 10, 20, 30: 40 went in before the
        // kill, 50 and 60 were waiting.
        PlacedCase{"InsertScan",
                   {10, 40, 20, 30},
                   {{50, "i2n3"}, {60, "i2n3"}},
                   {10, 40, 50, 60, 20, 30},
                   "D1.tif：第 3–4 页"},
        // Killed before the first inserted page went in.
        PlacedCase{"InsertScanNothingInYet",
                   {10, 20, 30},
                   {{40, "i2n3"}},
                   {10, 40, 20, 30},
                   "D1.tif：第 2 页"},
        // Fronts 10 20 30 40; back 1 (80) went in behind front 4, backs 2 (70)
        // and 3 (60) were waiting, for behind fronts 3 and 2.
        PlacedCase{"DuplexBacks",
                   {10, 20, 30, 40, 80},
                   {{70, "p4"}, {60, "p3"}},
                   {10, 20, 60, 30, 70, 40, 80},
                   "D1.tif：第 3 页\nD1.tif：第 5 页"},
        // The document lost pages meanwhile: the place is gone, the end
        // stands in for it.
        PlacedCase{
            "PlaceGone", {10}, {{40, "p7"}, {50, "i5n9"}}, {10, 40, 50}, "D1.tif：第 2–3 页"},
        // A placement this program does not know means the end.
        PlacedCase{"UnknownPlacement", {10, 20}, {{40, "x12"}}, {10, 20, 40}, "D1.tif：第 3 页"}),
    [](const testing::TestParamInfo<PlacedCase>& info) { return std::string(info.param.name); });

TEST_F(BatchRecoveryTest, AReservationWithWaitingPagesBecomesTheDocument) {
    WriteFile(batch / "D2.tif", "");
    WriteDocument(PageFile(batch / "D2.tif", gone, "000000"), {30});
    WriteDocument(PageFile(batch / "D2.tif", gone, "000001"), {40});
    const RecoveryReport report = RecoverBatch(batch.path());
    EXPECT_EQ(Widths((batch / "D2.tif").string()), (std::vector<int>{30, 40}));
    EXPECT_EQ(RecoveryMessage(report),
              "程序上次中断时，扫描已收到的以下页已放回文档：\nD2.tif：第 1–2 页");
    EXPECT_EQ(Names(batch.path()), (std::set<std::string>{"D2.tif"}));
}

// What holds nothing goes: an empty reservation nobody holds, a page file
// cut off while written, a work file of an interrupted replacement. A
// document is left as it was and nothing is reported.
TEST_F(BatchRecoveryTest, WhatHoldsNothingIsRemovedAndDocumentsStayAsTheyWere) {
    WriteDocument(batch / "D1.tif", {10});
    const std::string before = ReadFile(batch / "D1.tif");
    WriteFile(batch / "D3.tif", "");
    WriteFile(PageFile(batch / "D1.tif", gone, "000000"), "II*\0 cut off");
    // A reservation whose only page was cut off while written.
    WriteFile(batch / "D5.tif", "");
    WriteFile(PageFile(batch / "D5.tif", gone, "000000"), "II*");
    WriteFile(batch / ("D1.tif.~tmp" + std::to_string(gone) + ".qwerty"), "half a document");
    const RecoveryReport report = RecoverBatch(batch.path());
    EXPECT_EQ(report.removed, 5);
    EXPECT_TRUE(report.recovered.empty());
    EXPECT_EQ(RecoveryMessage(report), "");
    EXPECT_EQ(ReadFile(batch / "D1.tif"), before);
    EXPECT_EQ(Names(batch.path()), (std::set<std::string>{"D1.tif"}));
}

// A scan that is still running holds its reservation and its page files:
// another process opening the batch leaves them alone.
TEST_F(BatchRecoveryTest, ALiveScansFilesAreLeftAlone) {
    DocumentReservation reservation = ReservePath((batch / "D4.tif").string());
    ASSERT_TRUE(reservation);
    auto page = TempFile::ForScannedPage(batch / "D4.tif");
    WriteDocument(page->path(), {50});
    const RecoveryReport report = RecoverBatch(batch.path());
    EXPECT_EQ(report.removed, 0);
    EXPECT_TRUE(report.recovered.empty());
    EXPECT_TRUE(fs::exists(batch / "D4.tif"));
    EXPECT_TRUE(fs::exists(page->path()));
}

}  // namespace
