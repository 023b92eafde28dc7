#pragma once
// The page order of a merged document, worked out before any page is
// written.

#include <vector>

namespace quire {

struct PageRef {
    int document;  // 0-based position of the source document in the merge
    int page;      // 1-based page of that document
};

bool operator==(const PageRef& a, const PageRef& b);

// Every page of the first document, then of the second, and so on.
std::vector<PageRef> SequentialOrder(const std::vector<int>& pageCounts);

// Front sides (document 0) interleaved with back sides (document 1). Forward,
// back side j follows front side j; with `backward` the back sides were
// scanned with the stack turned over, so the last back side follows front
// side 1. Pages of the longer document that have no partner follow at the
// end.
std::vector<PageRef> OddEvenOrder(int oddPages, int evenPages, bool backward);

}  // namespace quire
