#include "scan/docops/PageOrder.h"

#include <algorithm>

namespace quire {

bool operator==(const PageRef& a, const PageRef& b) {
    return a.document == b.document && a.page == b.page;
}

std::vector<PageRef> SequentialOrder(const std::vector<int>& pageCounts) {
    std::vector<PageRef> order;
    for (int d = 0; d < static_cast<int>(pageCounts.size()); ++d) {
        for (int p = 1; p <= pageCounts[d]; ++p) order.push_back({d, p});
    }
    return order;
}

// The back sides are taken one at a time from the front of the even document
// and inserted into the odd one: forward at 2j for the j-th, backward at
// i + 1 for i = n down to 1. A position past the end appends.
std::vector<PageRef> OddEvenOrder(int oddPages, int evenPages, bool backward) {
    std::vector<PageRef> order;
    for (int p = 1; p <= oddPages; ++p) order.push_back({0, p});
    for (int taken = 1; taken <= evenPages; ++taken) {
        const int position = backward ? evenPages - taken + 2 : 2 * taken;
        const auto at = std::min<std::size_t>(static_cast<std::size_t>(position - 1), order.size());
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), PageRef{1, taken});
    }
    return order;
}

}  // namespace quire
