/*
 * Tests the planning functions in SplitPlan, which group a page list into planned documents by
 * blank page, page count, barcode or patch code, and tests SanitiseBarcodeName. Pages are built
 * from one-character patterns, and Shape turns each plan into page numbers, so every case reads as
 * a pattern and its expected grouping. Identifiers come from Counter as N1, N2, ... in the order
 * the planner asks for them. The barcode planner also gets a predicate that says whether a name is
 * already taken by a file.
 */
#include <gtest/gtest.h>

#include <set>

#include "scan/docops/SplitPlan.h"

using namespace quire;

namespace {

// Pages from a pattern: "." plain page, "b" blank page, any other letter a
// barcode page carrying that letter as text.
std::vector<PagePtr> Pages(const std::string& pattern) {
    // PageNo counts from 1 by position in the pattern.
    std::vector<PagePtr> pages;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        auto page = std::make_shared<Page>();
        page->PageNo = std::to_string(i + 1);
        page->IsBlankPage = pattern[i] == 'b';
        if (pattern[i] != '.' && pattern[i] != 'b') page->BarcodeValue = std::string(1, pattern[i]);
        pages.push_back(page);
    }
    return pages;
}

// The plan as page numbers, one group per document: "1,2|3".
std::string Shape(const std::vector<PlannedDocument>& plan) {
    // A document with no pages shows as nothing between bars, as in "1||4", and an empty plan
    // gives "".
    std::string out;
    for (const auto& doc : plan) {
        if (!out.empty()) out += "|";
        for (std::size_t i = 0; i < doc.Pages.size(); ++i) {
            out += (i ? "," : "") + doc.Pages[i]->PageNo;
        }
    }
    return out;
}

// The count is held in a shared_ptr captured by value, so every copy of the returned source
// advances the same count. Each call to Counter starts again at N1.
IdentifierSource Counter() {
    auto n = std::make_shared<int>(0);
    return [n] { return "N" + std::to_string(++*n); };
}

struct RuleCase {
    std::string label;
    std::string pages;
    // Only 0, 1 and 2 choose a planner. For rules 0 and 2, option is used as the remove flag.
    int rule;    // 0 blank, 1 page count, 2 barcode
    int option;  // remove flag, or the page count
    std::string shape;
};

class Rule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rule, GroupsThePages) {
    const auto& c = GetParam();
    const auto pages = Pages(c.pages);
    std::vector<PlannedDocument> plan;
    if (c.rule == 0) plan = PlanBlankPageSplit(pages, c.option != 0, Counter());
    if (c.rule == 1) plan = PlanPageCountSplit(pages, c.option, Counter());
    if (c.rule == 2) {
        // The existence predicate always answers false, so no barcode name counts as taken.
        plan = PlanBarcodeSplit(pages, c.option != 0, false, Counter(),
                                [](const std::string&) { return false; });
    }
    EXPECT_EQ(Shape(plan), c.shape);
}

// With removal, the blank page in ".b.." ends document 1 and is dropped, giving "1|3,4". Kept, it
// starts the next document instead. A blank first page leaves no empty leading document. Two
// blanks in a row or a blank last page do leave empty ones. A page count of 0, or one at or above
// the page count, gives a single document. A barcode page starts a document, and removal drops it.
INSTANTIATE_TEST_SUITE_P(Cases, Rule,
                         ::testing::Values(RuleCase{"BlankRemoved", ".b..", 0, 1, "1|3,4"},
                                           RuleCase{"BlankKept", ".b..", 0, 0, "1|2,3,4"},
                                           RuleCase{"NoBlankPage", "...", 0, 1, "1,2,3"},
                                           RuleCase{"BlankFirstPageRemoved", "b..", 0, 1, "2,3"},
                                           RuleCase{"TwoBlanksInARowLeaveAnEmptyDocument", ".bb.",
                                                    0, 1, "1||4"},
                                           RuleCase{"BlankLastPage", "..b", 0, 1, "1,2|"},
                                           RuleCase{"TwoPerDocument", "....", 1, 2, "1,2|3,4"},
                                           RuleCase{"ThreePerDocument", "....", 1, 3, "1,2,3|4"},
                                           RuleCase{"CountAtPageCount", "....", 1, 4, "1,2,3,4"},
                                           RuleCase{"CountAbovePageCount", "....", 1, 9, "1,2,3,4"},
                                           RuleCase{"CountZero", "....", 1, 0, "1,2,3,4"},
                                           RuleCase{"BarcodeMidway", ".A..", 2, 0, "1|2,3,4"},
                                           RuleCase{"BarcodeOnPageOne", "A.B.", 2, 0, "1,2|3,4"},
                                           RuleCase{"BarcodePagesRemoved", "A.B.", 2, 1, "2|4"},
                                           RuleCase{"NoBarcode", "...", 2, 0, "1,2,3"}),
                         [](const auto& info) { return info.param.label; });

// Empty input plans no document at all, not one empty document.
TEST(Rule, EmptyPageListPlansNothing) {
    EXPECT_TRUE(PlanBlankPageSplit({}, true, Counter()).empty());
    EXPECT_TRUE(PlanPageCountSplit({}, 2, Counter()).empty());
}

TEST(Rule, NewDocumentsShareTheSourcePages) {
    // The planned documents hold the same Page objects as the input, compared by pointer, and take
    // identifiers in document order.
    const auto pages = Pages("..");
    const auto plan = PlanPageCountSplit(pages, 1, Counter());
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[1].Pages[0].get(), pages[1].get());
    EXPECT_EQ(plan[0].DocumentID, "N1");
    EXPECT_EQ(plan[1].DocumentID, "N2");
}

// Separator sheets: the pattern gives each page's patch code, "." none.
TEST(PatchRule, SeparatorSheetsOfTheChosenTypesStartDocuments) {
    struct Case {
        const char* pages;
        const char* separators;
        bool remove;
        const char* shape;
    };
    // A page starts a document only if its patch code is in the separators string, and with
    // removal that page is dropped. For example, ".T.2.3" with "T3" and removal: T starts a
    // document and is dropped; 2 is not listed and stays; 3 starts a final document and is
    // dropped, leaving "1|3,4,5|".
    const Case cases[] = {
        {".T..2.", "T23", false, "1|2,3,4|5,6"},
        {".T..2.", "T23", true, "1|3,4|6"},
        {"T.3.", "T23", true, "2|4"},
        {"T.3.", "T23", false, "1,2|3,4"},
        // Patch 1, 4 and 6 drive scanner functions, not separation.
        {".1.6.4", "T23", false, "1,2,3,4,5,6"},
        {".T.2.3", "2", false, "1,2,3|4,5,6"},
        {".T.2.3", "T3", true, "1|3,4,5|"},
        // Two separators in a row leave a document without pages, which is
        // never written.
        {".TT.", "T23", true, "1||4"},
        {"", "T23", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<PagePtr> pages;
        for (const char* p = c.pages; *p; ++p) {
            pages.push_back(std::make_shared<Page>());
            pages.back()->PageNo = std::to_string(pages.size());
            if (*p != '.') pages.back()->PatchCode = std::string(1, *p);
        }
        EXPECT_EQ(Shape(PlanPatchSplit(pages, c.separators, c.remove, Counter())), c.shape)
            << c.pages << " separators " << c.separators << (c.remove ? " removed" : "");
    }
}

// Each text gives one page, and files is the set of names the predicate reports as taken. The
// third flag is true here, unlike in the Rule cases.
std::vector<std::string> BarcodeNames(const std::vector<std::string>& texts,
                                      const std::set<std::string>& files, bool remove = false) {
    std::vector<PagePtr> pages;
    for (const auto& text : texts) {
        pages.push_back(std::make_shared<Page>());
        pages.back()->BarcodeValue = text;
    }
    std::vector<std::string> ids;
    for (const auto& doc : PlanBarcodeSplit(pages, remove, true, Counter(),
                                            [&](const auto& id) { return files.count(id) > 0; })) {
        ids.push_back(doc.DocumentID);
    }
    return ids;
}

TEST(BarcodeNames, SameTextTwiceGetsASecondNumber) {
    EXPECT_EQ(BarcodeNames({"T", "T"}, {}), (std::vector<std::string>{"T", "T_2"}));
    // An empty text starts nothing, so its page joins the previous document. The three T documents
    // are numbered T, T_2, T_3 in order.
    EXPECT_EQ(BarcodeNames({"T", "", "T", "T"}, {}), (std::vector<std::string>{"T", "T_2", "T_3"}));
}

TEST(BarcodeNames, ExistingFilesAreNeverReused) {
    // Existing files and names used earlier in the same plan both count as taken. In {"T_2","T"}
    // with file T, the first keeps T_2, so the second skips T and T_2 and gets T_3. In {"T","T"}
    // with file T_2, the first T is free and the second gets T_3.
    EXPECT_EQ(BarcodeNames({"T"}, {"T", "T_2"}), (std::vector<std::string>{"T_3"}));
    EXPECT_EQ(BarcodeNames({"T", "T"}, {"T"}), (std::vector<std::string>{"T_2", "T_3"}));
    EXPECT_EQ(BarcodeNames({"T_2", "T"}, {"T"}), (std::vector<std::string>{"T_2", "T_3"}));
    EXPECT_EQ(BarcodeNames({"T", "T"}, {"T_2"}), (std::vector<std::string>{"T", "T_3"}));
}

TEST(BarcodeNames, NoFreeNameUpTo1000FailsThePlan) {
    // T and T_2 through T_1000 all exist, so planning throws std::runtime_error instead of trying
    // any higher number.
    std::set<std::string> files{"T"};
    for (int n = 2; n <= 1000; ++n) files.insert("T_" + std::to_string(n));
    EXPECT_THROW(BarcodeNames({"T"}, files), std::runtime_error);
}

TEST(BarcodeNames, PagesBeforeTheFirstBarcodeKeepAFreshIdentifier) {
    // The plain first page gets a Counter identifier, and the barcode page starts document "A".
    std::vector<PagePtr> pages = Pages(".A");
    const auto plan =
        PlanBarcodeSplit(pages, false, true, Counter(), [](const std::string&) { return false; });
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].DocumentID, "N1");
    EXPECT_EQ(plan[1].DocumentID, "A");
}

struct UnsafeText {
    std::string text, name;
};

class BarcodeSanitising : public ::testing::TestWithParam<UnsafeText> {};

TEST_P(BarcodeSanitising, KeepsTheNameInsideTheBatch) {
    // Sanitising also applies inside planning. Backslash, colon, slash, * ? " < > | and an
    // embedded NUL each become "_". Dots, spaces, hyphens and non-ASCII letters are kept, so
    // "../../etc/x" becomes ".._.._etc_x", which contains no separator.
    EXPECT_EQ(SanitiseBarcodeName(GetParam().text), GetParam().name);
    EXPECT_EQ(BarcodeNames({GetParam().text}, {}), std::vector<std::string>{GetParam().name});
}

INSTANTIATE_TEST_SUITE_P(Texts, BarcodeSanitising,
                         ::testing::Values(UnsafeText{"A\\B:C", "A_B_C"},
                                           UnsafeText{"../../etc/x", ".._.._etc_x"},
                                           UnsafeText{"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
                                           UnsafeText{std::string("ok\0/x", 5), "ok__x"},
                                           UnsafeText{"合同-2009 01", "合同-2009 01"}));

}  // namespace
