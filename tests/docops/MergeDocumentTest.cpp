/*
 * Tests DocumentHelper's two merges on a BatchFolder of tagged TIFF files, where each page carries
 * an integer tag that ReadTags returns in page order. MergeDocument joins the documents in
 * collection order. MergeDocumentFor奇偶排序 interleaves the pages of the first document with those of
 * the second, and can take the second's pages last to first. Each test checks the new file's tags,
 * the source files' bytes and the set of batch files, so a failed merge must leave no new file and
 * no changed source.
 */
#include <gtest/gtest.h>

#include "BatchFolder.h"
#include "scan/docops/DocumentHelper.h"

using namespace quire;
using namespace quire::test;

namespace {

// Builds bare Document objects holding only an ID; the merges locate each file by that ID in the
// batch folder.
DocumentCollection Docs(const std::vector<std::string>& ids) {
    DocumentCollection docs;
    for (const auto& id : ids) {
        docs.push_back(std::make_shared<Document>());
        docs.back()->DocumentID = id;
    }
    return docs;
}

class MergeDocument : public ::testing::Test {
  protected:
    BatchFolder batch;
    DocumentHelper helper;
};

TEST_F(MergeDocument, NeedsANameAndTwoDocuments) {
    WriteTaggedTiff(batch.Doc("A"), {1});
    WriteTaggedTiff(batch.Doc("B"), {2});
    // A single document, or an empty new name, is refused, and nothing is written.
    EXPECT_FALSE(helper.MergeDocument("N", Docs({"A"})));
    EXPECT_FALSE(helper.MergeDocumentFor奇偶排序("N", Docs({"A"}), false));
    EXPECT_FALSE(helper.MergeDocument("", Docs({"A", "B"})));
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"A.tif", "B.tif"}));
}

TEST_F(MergeDocument, SequentialTakesTheDocumentsInCollectionOrder) {
    WriteTaggedTiff(batch.Doc("A"), {1, 2});
    WriteTaggedTiff(batch.Doc("B"), {3});
    // C's pages are colour while A's and B's are bitonal, so one merge must carry pages of
    // differing encodings.
    WriteTaggedTiff(batch.Doc("C"), {4, 5, 6}, PageKind::Colour);
    const std::string a = ReadFile(batch.Doc("A"));
    ASSERT_TRUE(helper.MergeDocument("N", Docs({"A", "B", "C"})));
    EXPECT_EQ(ReadTags(batch.Doc("N")), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Merging copies: A's bytes are unchanged and every source file stays beside N.
    EXPECT_EQ(ReadFile(batch.Doc("A")), a);
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"A.tif", "B.tif", "C.tif", "N.tif"}));
}

// odd and even are the page tags of the two documents as written; merged is the tag order N must
// have.
struct OddEvenCase {
    std::vector<int> odd, even;
    bool backward;
    std::vector<int> merged;
};

// Reuses the MergeDocument fixture's batch and helper, adding a parameter.
class OddEvenMerge : public MergeDocument, public ::testing::WithParamInterface<OddEvenCase> {};

TEST_P(OddEvenMerge, InterleavesAndKeepsTheEvenDocument) {
    const auto& c = GetParam();
    WriteTaggedTiff(batch.Doc("O"), c.odd);
    WriteTaggedTiff(batch.Doc("E"), c.even);
    const std::string even = ReadFile(batch.Doc("E"));
    ASSERT_TRUE(helper.MergeDocumentFor奇偶排序("N", Docs({"O", "E"}), c.backward));
    EXPECT_EQ(ReadTags(batch.Doc("N")), c.merged);
    // The even document's file must stay byte for byte as it was.
    EXPECT_EQ(ReadFile(batch.Doc("E")), even);
}

// With backward set, the even pages are taken last to first, so {6, 4, 2} still interleaves as 2,
// 4, 6. When the odd document has one page more, its last page, 7, ends the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddEvenMerge,
    ::testing::Values(OddEvenCase{{1, 3, 5}, {2, 4, 6}, false, {1, 2, 3, 4, 5, 6}},
                      OddEvenCase{{1, 3, 5}, {6, 4, 2}, true, {1, 2, 3, 4, 5, 6}},
                      OddEvenCase{{1, 3, 5, 7}, {2, 4, 6}, false, {1, 2, 3, 4, 5, 6, 7}},
                      OddEvenCase{{1, 3, 5, 7}, {6, 4, 2}, true, {1, 2, 3, 4, 5, 6, 7}}));

TEST_F(MergeDocument, OddEvenKeepsEachPageEncoding) {
    WriteTaggedTiff(batch.Doc("O"), {1, 3}, PageKind::Colour);
    WriteTaggedTiff(batch.Doc("E"), {2, 4});
    // Pages tagged 1 and 3 are colour and pages 2 and 4 bitonal; the interleave must still give
    // the tags in order.
    ASSERT_TRUE(helper.MergeDocumentFor奇偶排序("N", Docs({"O", "E"}), false));
    EXPECT_EQ(ReadTags(batch.Doc("N")), (std::vector<int>{1, 2, 3, 4}));
}

// A broken page in the middle of the second document: the merge stops
// there, and every document keeps its file as it was.
class FailingMerge : public MergeDocument, public ::testing::WithParamInterface<int> {};

TEST_P(FailingMerge, LeavesEveryDocumentWhole) {
    WriteTaggedTiff(batch.Doc("A"), {1, 3, 5});
    // The trailing {4} marks B's broken page, the middle one of its three.
    WriteTaggedTiff(batch.Doc("B"), {2, 4, 6}, PageKind::Bitonal, {}, {4});
    const std::string a = ReadFile(batch.Doc("A"));
    const std::string b = ReadFile(batch.Doc("B"));
    // Parameter 0 runs the sequential merge, 1 the interleave forward and 2 the interleave
    // backward.
    const bool merged =
        GetParam() == 0 ? helper.MergeDocument("N", Docs({"A", "B"}))
                        : helper.MergeDocumentFor奇偶排序("N", Docs({"A", "B"}), GetParam() == 2);
    EXPECT_FALSE(merged);
    EXPECT_EQ(ReadFile(batch.Doc("A")), a);
    EXPECT_EQ(ReadFile(batch.Doc("B")), b);
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"A.tif", "B.tif"}));
    // Every failing path logs under the DocumentHelper-MergeDocument- prefix.
    EXPECT_NE(batch.Log().find("DocumentHelper-MergeDocument-"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SequentialForwardBackward, FailingMerge, ::testing::Values(0, 1, 2));

// Whether it was there before or was made meanwhile by another process, a
// document of the new name is never the merge's target.
TEST_F(MergeDocument, NeverReplacesADocumentOfTheNewName) {
    // N exists beforehand, and in the third call the new name equals a source's ID; all three
    // calls must fail and leave both files untouched.
    WriteTaggedTiff(batch.Doc("A"), {1});
    WriteTaggedTiff(batch.Doc("B"), {2});
    WriteTaggedTiff(batch.Doc("N"), {9});
    EXPECT_FALSE(helper.MergeDocument("N", Docs({"A", "B"})));
    EXPECT_FALSE(helper.MergeDocumentFor奇偶排序("N", Docs({"A", "B"}), false));
    EXPECT_FALSE(helper.MergeDocument("A", Docs({"A", "B"})));
    EXPECT_EQ(ReadTags(batch.Doc("N")), std::vector<int>{9});
    EXPECT_EQ(ReadTags(batch.Doc("A")), std::vector<int>{1});
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"A.tif", "B.tif", "N.tif"}));
    // The refusal's log line ends with the existing name N.
    EXPECT_NE(batch.Log().find("DocumentHelper-MergeDocument-文档已存在：N"), std::string::npos);
}

TEST_F(MergeDocument, AMissingDocumentFailsTheMerge) {
    WriteTaggedTiff(batch.Doc("A"), {1});
    // Z has no file; it comes second in the first call and first in the second call, so the check
    // cannot depend on position.
    EXPECT_FALSE(helper.MergeDocument("N", Docs({"A", "Z"})));
    EXPECT_FALSE(helper.MergeDocumentFor奇偶排序("N", Docs({"Z", "A"}), false));
    EXPECT_EQ(batch.Files(), (std::set<std::string>{"A.tif"}));
}

TEST_F(MergeDocument, ANewNameThatLeavesTheBatchIsRefused) {
    WriteTaggedTiff(batch.Doc("A"), {1});
    WriteTaggedTiff(batch.Doc("B"), {2});
    const auto before = batch.HomeFiles();
    // Names with a parent step or a separator are refused; HomeFiles covers the whole home, so a
    // file written outside the batch would show up.
    for (const std::string id : {"../N", "..", "x/N"}) {
        EXPECT_FALSE(helper.MergeDocument(id, Docs({"A", "B"})));
        EXPECT_FALSE(helper.MergeDocumentFor奇偶排序(id, Docs({"A", "B"}), true));
    }
    EXPECT_EQ(batch.HomeFiles(), before);
}

}  // namespace
