/*
 * Checks the two page orders used to merge scanned sides. OddEvenOrder interleaves document 0
 * (fronts) with document 1 (backs), and can walk the backs last to first. SequentialOrder lists
 * every page of each document in turn. Results are compared as short text or as PageRef lists.
 */
#include <gtest/gtest.h>

#include "scan/docops/PageOrder.h"

using namespace quire;

namespace {

// "o1 e3 ..." for an order over the odd (0) and even (1) documents.
std::string Text(const std::vector<PageRef>& order) {
    std::string out;
    for (const auto& ref : order) {
        if (!out.empty()) out += " ";
        // Document 0 prints as "o" and any other as "e"; page numbers print as stored, 1-based, so
        // {1, 3} reads "e3".
        out += (ref.document == 0 ? "o" : "e") + std::to_string(ref.page);
    }
    return out;
}

struct OddEvenCase {
    int odd, even;
    bool backward;
    std::string order;
};

class OddEven : public ::testing::TestWithParam<OddEvenCase> {};

TEST_P(OddEven, InterleavesFrontAndBackSides) {
    const auto& c = GetParam();
    EXPECT_EQ(Text(OddEvenOrder(c.odd, c.even, c.backward)), c.order);
}

// Pages of the longer side trail unpaired. With backward set, odd page i meets even page even+1-i,
// so 4 odd and 3 even give o1 e3 o2 e2 o3 e1 o4.
INSTANTIATE_TEST_SUITE_P(Cases, OddEven,
                         ::testing::Values(OddEvenCase{3, 3, false, "o1 e1 o2 e2 o3 e3"},
                                           OddEvenCase{3, 3, true, "o1 e3 o2 e2 o3 e1"},
                                           OddEvenCase{4, 3, false, "o1 e1 o2 e2 o3 e3 o4"},
                                           OddEvenCase{4, 3, true, "o1 e3 o2 e2 o3 e1 o4"},
                                           OddEvenCase{2, 3, false, "o1 e1 o2 e2 e3"},
                                           OddEvenCase{1, 0, false, "o1"}));

TEST(Sequential, PagesOfEachDocumentInCollectionOrder) {
    // Each entry is a page count: {2, 1, 3} gives document 0 pages 1–2, document 1 page 1, then
    // document 2 pages 1–3.
    const auto order = SequentialOrder({2, 1, 3});
    const std::vector<PageRef> expected{{0, 1}, {0, 2}, {1, 1}, {2, 1}, {2, 2}, {2, 3}};
    EXPECT_EQ(order, expected);
}

}  // namespace
