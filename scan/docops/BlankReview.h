#pragma once
// The operator's review of the blank-page test: the pages it found blank,
// ticked, and the nearly blank ones (a few words, a stamp, a hole), listed
// apart as uncertain and unticked. What the operator decides goes into the
// page records (IsBlankPage with BlankChecked), and a later analysis of the
// same file keeps it, so the split by blank pages and the removal of blank
// pages act on the operator's verdict.

#include <functional>
#include <string>
#include <vector>

#include "scan/imaging/BlankPage.h"
#include "scan/store/Document.h"

namespace quire {

struct BlankCandidate {
    int page = 0;  // from 1
    imaging::BlankPageFigures figures;
    bool uncertain = false;  // nearly blank: the test's verdict was "not blank"
    bool ticked = false;     // the page is to count as blank
};

// The figures of every page of the file, in order. `progress` hears (done,
// total) after each page and stops the work by returning false; the result
// is then empty. Throws on a page that cannot be read.
std::vector<imaging::BlankPageFigures> MeasureBlankPages(
    const std::string& file, const std::function<bool(int, int)>& progress = {});

// The pages to show: blank ones ticked, nearly blank ones uncertain and
// unticked, in page order. A page an operator already decided on (the
// record's BlankChecked) is shown with that decision; a page decided blank
// is shown even when the test no longer finds it so. `record` may be null
// or of another page count (then it is not used).
std::vector<BlankCandidate> BlankCandidates(const std::vector<imaging::BlankPageFigures>& figures,
                                            const Document* record);

// Writes the decisions into the record: IsBlankPage as ticked, BlankChecked
// set. False, with nothing changed, when a candidate names no page of it.
bool RecordBlankDecisions(Document& record, const std::vector<BlankCandidate>& reviewed);

// The analysed pages of `file` take the verdicts an operator gave in the
// index beside it (file's folder, base name + ".tif.db"), when that index
// lists as many pages. A missing or unreadable index changes nothing.
void KeepReviewedBlankPages(const std::string& file, std::vector<PagePtr>& pages);

// The numbers of the record's pages that count as blank, ascending.
std::vector<int> BlankPageNumbers(const Document& record);

}  // namespace quire
