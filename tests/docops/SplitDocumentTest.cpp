/*
 * Tests how DocumentHelper writes document images and splits documents, using a batch folder that
 * holds a three-page tagged TIFF source named S. Each test builds documents in memory with
 * DocWithPages, or plans a split with one of the SplitDocumentFor... methods, and then writes
 * through CreateDocumentImageForDocument or CreateSplittedDocuments. The Auto... methods are given
 * only the source path. ReadTags on a written file shows which source pages it took and in what
 * order. Failures are checked to add no file, to leave earlier files byte for byte, and to log or
 * show one message.
 */
#include <gtest/gtest.h>

#include "BatchFolder.h"
#include "scan/docops/DocumentHelper.h"

using namespace quire;
using namespace quire::test;

namespace {

// Barcodes are matched to pages by index, so a shorter barcode list leaves the later pages without
// one. For example, pageNos {"1","2"} with barcodes {"T"} gives only page 1 a barcode.
DocumentPtr DocWithPages(const std::string& id, const std::vector<std::string>& pageNos,
                         const std::vector<std::string>& barcodes = {}) {
    auto doc = std::make_shared<Document>();
    doc->DocumentID = id;
    for (std::size_t i = 0; i < pageNos.size(); ++i) {
        auto page = std::make_shared<Page>();
        page->PageNo = pageNos[i];
        if (i < barcodes.size()) page->BarcodeValue = barcodes[i];
        doc->AddPage(page);
    }
    return doc;
}

class SplitDocument : public ::testing::Test {
  protected:
    // The source's pages are tagged 1, 2, 3, so a written file's tags name the source pages it
    // holds. Some tests overwrite S with other pages before they use it.
    void SetUp() override { WriteTaggedTiff(batch.Doc("S"), {1, 2, 3}); }
    std::string Source() const { return batch.Doc("S").string(); }

    // Each test gets its own batch. Doc(id) is the path of id's image, and Files() lists names
    // such as "S.tif".
    BatchFolder batch;
    DocumentHelper helper;
};

TEST_F(SplitDocument, WritesThePagesInTheirNewOrderAndRenumbersThem) {
    // Page numbers pick pages of the source. Writing "3","1" gives a file tagged {3,1} and
    // renumbers the document's pages to "1","2" in their new order.
    auto doc = DocWithPages("N", {"3", "1"});
    ASSERT_TRUE(helper.CreateDocumentImageForDocument(Source(), doc));
    EXPECT_EQ(ReadTags(batch.Doc("N")), (std::vector<int>{3, 1}));
    EXPECT_EQ(doc->GetPage(1)->PageNo, "1");
    EXPECT_EQ(doc->GetPage(2)->PageNo, "2");
    EXPECT_EQ(ReadTags(batch.Doc("S")), (std::vector<int>{1, 2, 3})) << "the source stays";
}

// One document that cannot be written. The label becomes the test's name.
struct BadDocument {
    std::string label;
    std::vector<std::string> pageNos;
};

class UnwritableDocument : public SplitDocument,
                           public ::testing::WithParamInterface<BadDocument> {};

// Each bad document is written twice. The first time no N.tif exists, and none may appear. The
// second time an unrelated N.tif tagged 7 exists, and its bytes must stay the same, so a failed
// write neither creates nor replaces the target.
TEST_P(UnwritableDocument, LeavesNoFileAndKeepsAnEarlierOne) {
    auto doc = DocWithPages("N", GetParam().pageNos);
    EXPECT_FALSE(helper.CreateDocumentImageForDocument(Source(), doc));
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"S.tif"}));

    WriteTaggedTiff(batch.Doc("N"), {7});
    const std::string before = ReadFile(batch.Doc("N"));
    EXPECT_FALSE(helper.CreateDocumentImageForDocument(Source(), doc));
    EXPECT_EQ(ReadFile(batch.Doc("N")), before);
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"S.tif", "N.tif"}));
}

// The cases are no pages at all, a page number that is not a number, page 4 of a three-page
// source, and page 0.
INSTANTIATE_TEST_SUITE_P(Cases, UnwritableDocument,
                         ::testing::Values(BadDocument{"NoPages", {}},
                                           BadDocument{"NotANumber", {"1", "x"}},
                                           BadDocument{"PageTheSourceLacks", {"1", "4"}},
                                           BadDocument{"PageZero", {"0"}}),
                         [](const auto& info) { return info.param.label; });

TEST_F(SplitDocument, ABrokenSourcePageLeavesNoFile) {
    // The source is rewritten with page 2 unreadable, so writing pages 1 and 2 fails partway. No
    // partial N.tif may remain, and the batch log must hold a line from
    // CreateDocumentImageForDocument.
    WriteTaggedTiff(batch.Doc("S"), {1, 2, 3}, PageKind::Bitonal, {}, {2});
    EXPECT_FALSE(helper.CreateDocumentImageForDocument(Source(), DocWithPages("N", {"1", "2"})));
    EXPECT_FALSE(std::filesystem::exists(batch.Doc("N")));
    EXPECT_NE(batch.Log().find("DocumentHelper-CreateDocumentImageForDocument-"),
              std::string::npos);
}

// Each identifier would place the file outside the batch, through "..", or contains a path
// separator. Every one is refused, and HomeFiles shows the same files before and after.
TEST_F(SplitDocument, ANameThatLeavesTheBatchIsRefused) {
    const auto before = batch.HomeFiles();
    for (const std::string id : {"../evil", "..", "a/b"}) {
        EXPECT_FALSE(helper.CreateDocumentImageForDocument(Source(), DocWithPages(id, {"1"})));
    }
    EXPECT_EQ(batch.HomeFiles(), before);
}

// The barcodes are T, none, T, "A\B:C" and X. Page 2 has no barcode and joins T, so T holds pages
// 1 and 2. The second T becomes T_2. The backslash and colon become underscores. X already exists
// in the batch, so the new document is X_2 and the old X.tif keeps its single page tagged 9.
TEST_F(SplitDocument, BarcodeNamesAreSafeAndUnique) {
    WriteTaggedTiff(batch.Doc("S"), {1, 2, 3, 4, 5});
    WriteTaggedTiff(batch.Doc("X"), {9});
    auto source = DocWithPages("S", {"1", "2", "3", "4", "5"}, {"T", "", "T", "A\\B:C", "X"});
    const auto plan = helper.SplitDocumentForBarcodePage(source, false, true);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(helper.CreateSplittedDocuments(Source(), plan));
    std::vector<std::string> ids;
    for (const auto& doc : *plan) ids.push_back(doc->DocumentID);
    EXPECT_EQ(ids, (std::vector<std::string>{"T", "T_2", "A_B_C", "X_2"}));
    EXPECT_EQ(ReadTags(batch.Doc("T")), (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadTags(batch.Doc("T_2")), (std::vector<int>{3}));
    EXPECT_EQ(ReadTags(batch.Doc("A_B_C")), (std::vector<int>{4}));
    EXPECT_EQ(ReadTags(batch.Doc("X")), (std::vector<int>{9})) << "an existing document stays";
    EXPECT_EQ(ReadTags(batch.Doc("X_2")), (std::vector<int>{5}));
}

// Another process may write a document under a planned identifier, or
// leave an index of it behind, between planning and writing.
TEST_F(SplitDocument, ANameTakenSincePlanningGoesToTheNextFreeName) {
    // This plans three pages at two per document. After planning, an image is written under the
    // first identifier and an index "<id>.tif.db" under the second. Both count as taken, so
    // writing renames each planned document to its _2 form in the plan itself. The second plain
    // name is still never written.
    const auto plan = helper.SplitDocumentForPageNums(DocWithPages("S", {"1", "2", "3"}), 2);
    ASSERT_TRUE(plan);
    const std::string first = (*plan)[0]->DocumentID;
    const std::string second = (*plan)[1]->DocumentID;
    WriteTaggedTiff(batch.Doc(first), {9});
    WriteFile(batch.path() / (second + ".tif.db"), "<Document/>");
    ASSERT_TRUE(helper.CreateSplittedDocuments(Source(), plan));
    EXPECT_EQ((*plan)[0]->DocumentID, first + "_2");
    EXPECT_EQ((*plan)[1]->DocumentID, second + "_2");
    EXPECT_EQ(ReadTags(batch.Doc(first)), std::vector<int>{9}) << "the other document stays";
    EXPECT_EQ(ReadTags(batch.Doc(first + "_2")), (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadTags(batch.Doc(second + "_2")), std::vector<int>{3});
    EXPECT_FALSE(std::filesystem::exists(batch.Doc(second)));
}

// A null document, a document without pages and a missing plan are each refused.
TEST_F(SplitDocument, PlanningNeedsADocumentWithPages) {
    EXPECT_FALSE(helper.SplitDocumentForBlankPage(nullptr, true));
    EXPECT_FALSE(helper.SplitDocumentForPageNums(DocWithPages("E", {}), 2));
    EXPECT_FALSE(helper.SplitDocumentForBarcodePage(DocWithPages("E", {})));
    EXPECT_FALSE(helper.CreateSplittedDocuments(Source(), std::nullopt));
}

TEST_F(SplitDocument, AFailingDocumentStopsTheWriteWithAMessage) {
    // B asks for page 9 of the three-page source. Writing stops at B, so A.tif stays written and C
    // is never written. Exactly one error message appears, and it names B.
    DocumentCollection docs{DocWithPages("A", {"1"}), DocWithPages("B", {"1", "9"}),
                            DocWithPages("C", {"3"})};
    EXPECT_FALSE(helper.CreateSplittedDocuments(Source(), docs));
    ASSERT_EQ(batch.host().Messages().size(), 1u);
    EXPECT_EQ(batch.host().Last().text, "生成分割后的文档出错，错误文档名为：BPageCount2");
    EXPECT_EQ(batch.host().Last().title, "分割文档");
    EXPECT_EQ(batch.host().Last().icon, MsgIcon::Error);
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"S.tif", "A.tif"}));
}

// Pages 2, 4 and 5 blank: 1 | 3 | (nothing) | 6.
TEST_F(SplitDocument, AutomaticBlankPageSplitSkipsTheEmptyDocument) {
    // The third list marks pages 2, 4 and 5 blank. The source is read back through
    // CreateDocumentForImage so that its pages carry that blank state. The plan is [1] [3] [] [6]:
    // the empty third document is planned but never written. The automatic split then writes three
    // more files under new identifiers and keeps S, giving 1 + 3 + 3 files.
    WriteTaggedTiff(batch.Doc("S"), {1, 2, 3, 4, 5, 6}, PageKind::Bitonal, {2, 4, 5});
    auto source = helper.CreateDocumentForImage(Source(), true, true, false);
    ASSERT_TRUE(source);
    const auto plan = helper.SplitDocumentForBlankPage(source, true);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->size(), 4u);
    EXPECT_EQ((*plan)[2]->PageCount(), 0);
    ASSERT_TRUE(helper.CreateSplittedDocuments(Source(), plan));
    EXPECT_EQ(ReadTags(batch.Doc((*plan)[0]->DocumentID)), std::vector<int>{1});
    EXPECT_EQ(ReadTags(batch.Doc((*plan)[1]->DocumentID)), std::vector<int>{3});
    EXPECT_FALSE(std::filesystem::exists(batch.Doc((*plan)[2]->DocumentID)));
    EXPECT_EQ(ReadTags(batch.Doc((*plan)[3]->DocumentID)), std::vector<int>{6});

    EXPECT_TRUE(helper.AutoSplitDocumentForBlankPage(Source(), true));
    EXPECT_EQ(batch.Files().size(), 1u + 3u + 3u);
}

// Every page blank: the plan holds only empty documents, nothing is written
// and the split fails, so that no caller replaces the source by nothing.
TEST_F(SplitDocument, ABlankPageSplitOfOnlyBlankPagesFailsAndWritesNothing) {
    WriteTaggedTiff(batch.Doc("S"), {1, 2, 3}, PageKind::Bitonal, {1, 2, 3});
    const std::string before = ReadFile(batch.Doc("S"));
    // The failure shows one error message, and S keeps its bytes.
    EXPECT_FALSE(helper.AutoSplitDocumentForBlankPage(Source(), true));
    ASSERT_EQ(batch.host().Messages().size(), 1u);
    EXPECT_EQ(batch.host().Last().text, "分割后没有可保存的页，文档未分割!");
    EXPECT_EQ(batch.host().Last().icon, MsgIcon::Error);
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"S.tif"}));
    EXPECT_EQ(ReadFile(batch.Doc("S")), before);
}

TEST_F(SplitDocument, AutomaticPageCountSplitReportsItsStages) {
    WriteTaggedTiff(batch.Doc("S"), {1, 2, 3, 4, 5});
    std::vector<std::string> stages;
    // lblStateDesc receives each stage text in the order the split reaches it.
    helper.lblStateDesc = [&](const std::string& s) { stages.push_back(s); };
    ASSERT_TRUE(helper.AutoSplitDocumentForPageNums(Source(), 2));
    EXPECT_EQ(stages, (std::vector<std::string>{"正在执行固定页文档分割操作....", "分析图像文档...",
                                                "分割图像文档...", "保存分割后的图像文档..."}));
    std::vector<std::vector<int>> written;
    // The written file names are not checked, so the tag lists are sorted before comparing. Five
    // pages at two per document give {1,2}, {3,4}, {5}.
    for (const auto& name : batch.Files()) {
        if (name != "S.tif") written.push_back(ReadTags(batch.path() / name));
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
}

TEST_F(SplitDocument, AutomaticSplitOfAnUnreadableFileFails) {
    // Neither automatic split can read a non-TIFF source. The page-count split returns false, the
    // barcode split returns an empty string, and no file is added.
    WriteFile(batch.Doc("S"), "not a tiff");
    EXPECT_FALSE(helper.AutoSplitDocumentForPageNums(Source(), 2));
    EXPECT_EQ(helper.AutoSplitDocumentForBarcodePageEx(Source(), true, false), "");
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"S.tif"}));
}

}  // namespace
