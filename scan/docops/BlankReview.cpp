/*
 * Measures how blank each page of an image file is, turns those measurements into review
 * candidates, and carries the operator's verdicts into page records. MeasureBlankPages gives one
 * BlankPageFigures per page. BlankCandidates pairs those figures with an optional Document whose
 * BlankChecked pages override the test. RecordBlankDecisions writes the reviewed ticks back into
 * the record. KeepReviewedBlankPages copies earlier verdicts from the side index onto newly
 * analysed pages. Figures are indexed from 0 and pages are numbered from 1 throughout, hence every
 * figures[p - 1].
 */
#include "scan/docops/BlankReview.h"

#include <pugixml.hpp>

#include <filesystem>
#include <stdexcept>

#include "scan/imaging/ImageInstance.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/PageHelper.h"

namespace fs = std::filesystem;

namespace quire {

std::vector<imaging::BlankPageFigures> MeasureBlankPages(
    const std::string& file, const std::function<bool(int, int)>& progress) {
    ImageInstance image;
    // A count below 1 covers both an unreadable file and a file of no pages, and both throw, so an
    // empty result from this function can only mean a cancel.
    const int count = image.PageCount(file);
    if (count < 1)
        throw std::runtime_error("cannot read " + file + ": " + image.ErrorDescription());
    std::vector<imaging::BlankPageFigures> figures(static_cast<std::size_t>(count));
    for (int p = 1; p <= count; ++p) {
        if (!image.LoadPage(file, p) || !image.MeasureBlankPage(figures[p - 1])) {
            throw std::runtime_error("cannot examine page " + std::to_string(p) + " of " + file +
                                     ": " + image.ErrorDescription());
        }
        // The cancel check runs after each page is measured, so a false on page 3 of 10 discards
        // the three finished measurements.
        if (progress && !progress(p, count)) return {};
    }
    return figures;
}

std::vector<BlankCandidate> BlankCandidates(const std::vector<imaging::BlankPageFigures>& figures,
                                            const Document* record) {
    const int count = static_cast<int>(figures.size());
    // A record of another page count cannot be matched page for page, so it is dropped rather than
    // partly applied. For example, 12 figures against a 10-page record use the test alone.
    if (record && record->PageCount() != count) record = nullptr;
    std::vector<BlankCandidate> candidates;
    for (int p = 1; p <= count; ++p) {
        BlankCandidate c;
        c.page = p;
        c.figures = figures[p - 1];
        c.uncertain = !c.figures.blank;
        // Uncertain depends only on the test, while ticked may change below. A prior operator
        // decision therefore overrides the tick but never the uncertain flag.
        c.ticked = c.figures.blank;
        const PagePtr page = record ? record->GetPage(p) : nullptr;
        const bool decided = page && page->BlankChecked;
        if (decided) c.ticked = page->IsBlankPage;
        // A page the operator marked blank stays listed even when neither figure flags it now, so
        // that decision can still be undone. A page decided not blank is listed only when the test
        // flags it.
        if (c.figures.blank || c.figures.nearBlank || (decided && page->IsBlankPage)) {
            candidates.push_back(c);
        }
    }
    return candidates;
}

bool RecordBlankDecisions(Document& record, const std::vector<BlankCandidate>& reviewed) {
    for (const BlankCandidate& c : reviewed) {
        // Every candidate is validated before any page is written, so one bad page number leaves
        // the whole record untouched instead of half updated.
        if (c.page < 1 || c.page > record.PageCount() || !record.GetPage(c.page)) return false;
    }
    for (const BlankCandidate& c : reviewed) {
        const PagePtr page = record.GetPage(c.page);
        page->IsBlankPage = c.ticked;
        page->BlankChecked = true;
    }
    return true;
}

void KeepReviewedBlankPages(const std::string& file, std::vector<PagePtr>& pages) {
    // The index is the file's base name plus ".tif.db" in the same folder.
    const fs::path index = fs::path(file).parent_path() / (GetFileNameNoExt(file) + ".tif.db");
    pugi::xml_document xml;
    if (!fs::is_regular_file(index) || !xml.load_file(index.c_str())) return;
    std::vector<pugi::xml_node> listed;
    for (const pugi::xml_node& node : xml.child("Document").children("Page")) {
        listed.push_back(node);
    }
    // Entries are matched to pages by position, so an index listing a different number of pages
    // cannot be matched and none of its verdicts is applied.
    if (listed.size() != pages.size()) return;
    const auto helper = SharedPageHelper();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PagePtr recorded = helper->GetPageObject(listed[i]);
        // Only verdicts an operator gave carry over; an unreviewed entry leaves the fresh analysis
        // of that page as it is.
        if (!recorded || !recorded->BlankChecked || !pages[i]) continue;
        pages[i]->IsBlankPage = recorded->IsBlankPage;
        pages[i]->BlankChecked = true;
    }
}

std::vector<int> BlankPageNumbers(const Document& record) {
    std::vector<int> pages;
    for (int p = 1; p <= record.PageCount(); ++p) {
        if (record.GetPage(p) && record.GetPage(p)->IsBlankPage) pages.push_back(p);
    }
    return pages;
}

}  // namespace quire
