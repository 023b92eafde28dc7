/*
 * Tests the Document page container: appending pages keyed by their page number, inserting at a
 * position, removing by page object or by position, range checks on GetPage, the HasPage flag and
 * the page limit. Appended pages are registered under their PageNo text, while inserted pages are
 * not. Removals and insertions renumber the PageNo strings of the pages that follow but leave the
 * registered keys as they were. Failing calls return false and write a line to today's log, which
 * TempHome places under a temporary home folder. Pages are held by shared pointer, so two
 * documents can hold the same page.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "scan/store/Document.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

using namespace quire::test;

namespace {

// Builds a fresh shared page with the given number text; blank flag and barcode default to false
// and empty.
PagePtr MakePage(const std::string& no, bool blank = false, const std::string& barcode = "") {
    auto page = std::make_shared<Page>();
    page->PageNo = no;
    page->IsBlankPage = blank;
    page->BarcodeValue = barcode;
    return page;
}

// Reads PageNo through the 1-based GetPage for positions 1..PageCount, so a test sees the
// numbering as it stands after renumbering.
std::vector<std::string> Numbers(const Document& doc) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= doc.PageCount(); ++i) numbers.push_back(doc.GetPage(i)->PageNo);
    return numbers;
}

// A document whose pages were appended as "1".."n", each keyed by its number.
Document Appended(int n) {
    Document doc;
    for (int i = 1; i <= n; ++i) doc.AddPage(MakePage(std::to_string(i)));
    return doc;
}

TEST(Document, StartsEmptyAndHasPageOnlyAfterTheFirstAdd) {
    Document doc;
    EXPECT_FALSE(doc.HasPage());
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.GetPage(1), nullptr);
    ASSERT_TRUE(doc.AddPage(MakePage("1")));
    EXPECT_TRUE(doc.HasPage());
    ASSERT_TRUE(doc.RemovePageForPageNo(1));
    // Removing the only page leaves the count at zero but HasPage still answers true.
    EXPECT_TRUE(doc.HasPage()) << "HasPage is never reset";
}

TEST(Document, GetPageAnswersOnlyInsideOneToCount) {
    Document doc = Appended(3);
    EXPECT_EQ(doc.GetPage(0), nullptr);
    EXPECT_EQ(doc.GetPage(4), nullptr);
    EXPECT_EQ(doc.GetPage(-1), nullptr);
    EXPECT_EQ(doc.GetPage(3)->PageNo, "3");
}

TEST(Document, AppendingADuplicateKeyFailsAndLogs) {
    TempHome home;
    Document doc = Appended(2);
    EXPECT_FALSE(doc.AddPage(MakePage("2")));
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_NE(TodayLog(home).find("QuireScan:Document-AddPage-"), std::string::npos);
}

TEST(Document, InsertingRenumbersTheFollowingPagesButNotTheInsertedOne) {
    Document doc = Appended(3);
    auto inserted = MakePage("99");
    // Trace: pages "1","2","3" with "99" inserted at 2 gives "1","99","3","4"; the pages after the
    // insert point are renumbered by one, and the inserted page keeps its own "99".
    ASSERT_TRUE(doc.AddPage(inserted, 2));
    EXPECT_EQ(doc.GetPage(2), inserted);
    EXPECT_EQ(Numbers(doc), (std::vector<std::string>{"1", "99", "3", "4"}));
}

TEST(Document, InsertPositionMustNameAnExistingPage) {
    TempHome home;
    Document doc = Appended(2);
    // With two pages, only positions 1 and 2 are accepted; 0 and 3 fail and leave the count
    // unchanged.
    EXPECT_FALSE(doc.AddPage(MakePage("x"), 0));
    EXPECT_FALSE(doc.AddPage(MakePage("x"), 3));
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_TRUE(doc.AddPage(MakePage("x"), 1));
}

TEST(Document, RemovePageRemovesThePageRegisteredUnderTheNumber) {
    TempHome home;
    Document doc = Appended(3);
    auto second = doc.GetPage(2);
    // Any page object carrying the number finds the registered page.
    ASSERT_TRUE(doc.RemovePage(MakePage("2")));
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_NE(doc.GetPage(1), second);
    EXPECT_NE(doc.GetPage(2), second);
    // Inserted pages carry no key.
    ASSERT_TRUE(doc.AddPage(MakePage("7"), 1));
    // "7" came in through an insert, so no page is registered under it and RemovePage fails and
    // logs.
    EXPECT_FALSE(doc.RemovePage(MakePage("7")));
    EXPECT_NE(TodayLog(home).find("QuireScan:Document-RemovePage-"), std::string::npos);
}

TEST(Document, RemovePageForPageNoRenumbersButKeepsTheOldKeys) {
    Document doc = Appended(3);
    ASSERT_TRUE(doc.RemovePageForPageNo(2));
    EXPECT_EQ(Numbers(doc), (std::vector<std::string>{"1", "2"}));
    // The removed page's key is free again; the renumbered page still holds
    // the key it was appended under.
    EXPECT_TRUE(doc.AddPage(MakePage("2")));
    // Trace: appending "1","2","3" and removing position 2 frees key "2"; the former "3" is
    // renumbered to "2" but stays registered under "3", so appending a new "3" fails.
    EXPECT_FALSE(doc.AddPage(MakePage("3")));
}

TEST(Document, RemovePageForPageNoOutOfRangeFailsAndLogs) {
    TempHome home;
    Document doc = Appended(2);
    EXPECT_FALSE(doc.RemovePageForPageNo(3));
    EXPECT_FALSE(doc.RemovePageForPageNo(0));
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_NE(TodayLog(home).find("QuireScan:Document-RemovePageForPageNo-"), std::string::npos);
}

TEST(Document, PagesAreSharedNotCopied) {
    Document source = Appended(2);
    Document part;
    ASSERT_TRUE(part.AddPage(source.GetPage(2)));
    // The part document holds the same page object as the source, so renaming it there is seen
    // through the source.
    part.GetPage(1)->PageNo = "1";
    EXPECT_EQ(source.GetPage(2)->PageNo, "1");
}

TEST(Document, RefusesMoreThanTheSixteenBitPageCount) {
    TempHome home;
    Document doc;
    // Fills the document up to kMaxPages; one further append fails and the count stays at the
    // limit.
    for (int i = 1; i <= Document::kMaxPages; ++i)
        ASSERT_TRUE(doc.AddPage(MakePage(std::to_string(i))));
    EXPECT_FALSE(doc.AddPage(MakePage("32768")));
    EXPECT_EQ(doc.PageCount(), Document::kMaxPages);
}

}  // namespace
