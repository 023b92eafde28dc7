// The review of the blank-page test: which pages are shown and how, how the
// operator's verdicts are written into the page records, and that a later
// analysis of the file keeps them.

#include <gtest/gtest.h>

#include <filesystem>

#include "BatchFolder.h"
#include "DocumentFixtures.h"
#include "scan/docops/BlankReview.h"
#include "scan/docops/DocumentAnalysis.h"
#include "scan/imaging/AtomicFile.h"
#include "scan/store/DocumentIndex.h"

namespace fs = std::filesystem;
using namespace quire;
using doctest::PageKind;
using Figures = imaging::BlankPageFigures;

namespace {

// Three measured page shapes: blank, only nearly blank (which the review shows as uncertain), and
// full (no candidate at all).
Figures Blank() { return {true, false, 0.0, 0}; }
Figures Near() { return {false, true, 0.4, 3}; }
Figures Full() { return {false, false, 60.0, 900}; }

// A record of `count` pages; the pages in `decided` carry an operator's
// verdict (true: blank).
Document Record(int count, const std::map<int, bool>& decided) {
    // With count 0 the record has no pages; the cases that use 0 pass no record at all.
    Document doc;
    doc.DocumentID = "D";
    for (int p = 1; p <= count; ++p) {
        auto page = std::make_shared<Page>();
        page->PageNo = std::to_string(p);
        // Only listed pages count as decided: BlankChecked marks that a verdict exists, and
        // IsBlankPage holds it.
        if (auto it = decided.find(p); it != decided.end()) {
            page->BlankChecked = true;
            page->IsBlankPage = it->second;
        }
        doc.AddPage(page);
    }
    return doc;
}

// The comparable part of a candidate, so a whole list can be checked with one equality.
struct Shown {
    int page;
    bool uncertain;
    bool ticked;
    bool operator==(const Shown&) const = default;
};

struct CandidateCase {
    const char* name;
    std::vector<Figures> figures;
    std::map<int, bool> decided;
    int recordPages;  // 0: no record
    std::vector<Shown> shown;
};

class Candidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(Candidates, ShowBlankTickedAndNearlyBlankUncertain) {
    const auto& c = GetParam();
    const Document record = Record(c.recordPages, c.decided);
    std::vector<Shown> shown;
    // The record is handed over only when the case has one, so BlankCandidates also sees the null
    // case.
    for (const auto& k : BlankCandidates(c.figures, c.recordPages ? &record : nullptr)) {
        shown.push_back({k.page, k.uncertain, k.ticked});
    }
    EXPECT_EQ(shown, c.shown);
}

// In DecisionsShownAsGiven, page 1 measured blank but judged not blank is shown unticked, and
// nearly blank page 2 judged blank is uncertain yet ticked. Page 3, undecided, is ticked from its
// measurement. In RecordOfAnotherLengthIsIgnored the three-page record does not fit two figures,
// so page 1's verdict is dropped.
const CandidateCase kCandidateCases[] = {
    {"NoRecord", {Full(), Blank(), Near(), Full()}, {}, 0, {{2, false, true}, {3, true, false}}},
    {"NothingSuspect", {Full(), Full()}, {}, 0, {}},
    {"DecisionsShownAsGiven",
     {Blank(), Near(), Blank()},
     {{1, false}, {2, true}},
     3,
     {{1, false, false}, {2, true, true}, {3, false, true}}},
    {"PageDecidedBlankStaysInTheList", {Full(), Full()}, {{2, true}}, 2, {{2, true, true}}},
    {"RecordOfAnotherLengthIsIgnored", {Blank(), Full()}, {{1, false}}, 3, {{1, false, true}}},
};

INSTANTIATE_TEST_SUITE_P(BlankReview, Candidates, ::testing::ValuesIn(kCandidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlankReview, DecisionsGoIntoTheRecordOrNotAtAll) {
    Document record = Record(3, {});
    // Page 1 is reviewed as blank and page 3 as not blank; page 2 is left out and must stay
    // undecided.
    std::vector<BlankCandidate> reviewed(2);
    reviewed[0].page = 1;
    reviewed[0].ticked = true;
    reviewed[1].page = 3;
    ASSERT_TRUE(RecordBlankDecisions(record, reviewed));
    EXPECT_TRUE(record.GetPage(1)->IsBlankPage && record.GetPage(1)->BlankChecked);
    EXPECT_FALSE(record.GetPage(2)->BlankChecked);
    EXPECT_TRUE(!record.GetPage(3)->IsBlankPage && record.GetPage(3)->BlankChecked);
    // Only page 1 carries IsBlankPage, so it alone is reported; page 3's verdict was "not blank".
    EXPECT_EQ(BlankPageNumbers(record), std::vector<int>{1});
    // The index names the verdict only where one was given.
    EXPECT_EQ(DocumentIndexXml(record),
              "<Document><Page No=\"1\" IsBlankPage=\"True\" BarcodeValue=\"\" "
              "BlankChecked=\"True\"/><Page No=\"2\" IsBlankPage=\"False\" BarcodeValue=\"\"/>"
              "<Page No=\"3\" IsBlankPage=\"False\" BarcodeValue=\"\" BlankChecked=\"True\"/>"
              "</Document>");

    Document other = Record(2, {});
    reviewed[1].page = 3;
    // Candidate page 3 lies beyond this two-page record, so the whole call fails and no page, not
    // even page 1, is changed.
    EXPECT_FALSE(RecordBlankDecisions(other, reviewed));
    EXPECT_FALSE(other.GetPage(1)->BlankChecked) << "nothing changed";
}

TEST(BlankReview, MeasuresEveryPageAndStopsWhenAsked) {
    test::TempDir dir;
    const fs::path doc = dir / "d.tif";
    doctest::WriteDocument(doc, {{300}, {300, PageKind::Blank}, {300}});
    const auto figures = MeasureBlankPages(doc.string());
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_FALSE(figures[0].blank);
    EXPECT_TRUE(figures[1].blank);
    EXPECT_EQ(figures[1].inkPerMille, 0.0);
    int calls = 0;
    // The callback gets (done, total); the first call returns true and the second false, so
    // measuring stops after two calls and yields an empty result.
    EXPECT_TRUE(MeasureBlankPages(doc.string(), [&](int done, int total) {
                    EXPECT_EQ(total, 3);
                    return ++calls < 2 && done < 3;
                }).empty());
    EXPECT_EQ(calls, 2);
    // A missing file throws rather than returning an empty list.
    EXPECT_THROW(MeasureBlankPages((dir / "none.tif").string()), std::runtime_error);
}

// A later split analyses the file again: the verdicts in its index win over
// the test's, and an index that lists other pages is not used.
TEST(BlankReview, ALaterAnalysisKeepsTheOperatorsVerdicts) {
    // The index is written beside the document as D.tif.db, where the analysis reads it.
    test::BatchFolder batch;
    const fs::path doc = batch.Doc("D");
    doctest::WriteDocument(doc, {{300}, {300, PageKind::Blank}, {300}, {300, PageKind::Blank}});
    const auto write = [&](const std::string& xml) {
        imaging::WriteFileAtomically(batch.path() / "D.tif.db", xml.data(), xml.size());
    };
    const auto blanks = [&] {
        // {-1} stands apart from an empty list, so a failed analysis cannot pass as "no blank
        // pages".
        const DocumentPtr analysed = CreateDocumentForImage(doc.string(), true, true, false);
        return analysed ? BlankPageNumbers(*analysed) : std::vector<int>{-1};
    };
    EXPECT_EQ(blanks(), (std::vector<int>{2, 4}));
    write(
        "<Document><Page No=\"1\" IsBlankPage=\"True\" BarcodeValue=\"\" BlankChecked=\"True\"/>"
        "<Page No=\"2\" IsBlankPage=\"False\" BarcodeValue=\"\" BlankChecked=\"True\"/>"
        "<Page No=\"3\" IsBlankPage=\"True\" BarcodeValue=\"\"/>"
        "<Page No=\"4\" IsBlankPage=\"True\" BarcodeValue=\"\" BlankChecked=\"no\"/></Document>");
    // Page 1 has a verdict of blank, and page 2 has a verdict of not blank. Page 3 says
    // IsBlankPage True without BlankChecked, so its full measurement wins. Page 4's BlankChecked
    // "no" is no verdict, so it stays blank by measurement: {1, 4}.
    EXPECT_EQ(blanks(), (std::vector<int>{1, 4}));
    write(
        "<Document><Page No=\"1\" IsBlankPage=\"True\" BarcodeValue=\"\" "
        "BlankChecked=\"True\"/></Document>");
    // A one-page index for a four-page file is ignored, leaving the measured {2, 4}.
    EXPECT_EQ(blanks(), (std::vector<int>{2, 4}));
    write("<Document><Page");
    // A truncated index is likewise ignored rather than failing the analysis.
    EXPECT_EQ(blanks(), (std::vector<int>{2, 4}));
}

}  // namespace
