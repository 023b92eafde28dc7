/*
 * Keeps a document's pages in a vector of slots, each holding a page and an optional key, beside a
 * set of the keys in use. AddPage without a position records the page's PageNo as its key in both
 * places; AddPage with a position stores no key and renumbers the pages after it. RemovePage finds
 * a slot by key and RemovePageForPageNo by position, and both go through Remove, so the key set
 * follows the slots. The public mutators run inside Guarded, which turns their throws into a false
 * result.
 */
#include "scan/store/Document.h"

#include <stdexcept>

#include "scan/store/Guard.h"

PagePtr Document::GetPage(int iPageNo) const {
    // Out-of-range positions, including 0 and any position on an empty document, give null rather
    // than throwing.
    if (iPageNo < 1 || iPageNo > PageCount()) return nullptr;
    return pages_[iPageNo - 1].page;
}

bool Document::AddPage(PagePtr objPage, int iInsertTo) {
    return quire::Guarded("Document-AddPage-", false, [&] {
        if (!objPage) throw std::invalid_argument("no page given");
        if (PageCount() >= kMaxPages) throw std::overflow_error("too many pages");
        if (iInsertTo < 0) {
            if (keys_.count(objPage->PageNo)) {
                throw std::invalid_argument("key already in use: " + objPage->PageNo);
            }
            keys_.insert(objPage->PageNo);
            pages_.push_back({objPage, objPage->PageNo});
        } else {
            if (iInsertTo < 1 || iInsertTo > PageCount()) {
                throw std::out_of_range("position out of range: " + std::to_string(iInsertTo));
            }
            // Inserting at position 3 of a five-page document puts objPage at index 2, and the
            // loop then sets the pages now at positions 4 to 6 to "4", "5" and "6". Position
            // count+1 is rejected above, so an insert can never append.
            pages_.insert(pages_.begin() + (iInsertTo - 1), Slot{objPage, std::nullopt});
            // The inserted page keeps the number its caller gave it.
            for (int i = iInsertTo + 1; i <= PageCount(); ++i) {
                pages_[i - 1].page->PageNo = std::to_string(i);
            }
        }
        hasPage_ = true;
        return true;
    });
}

bool Document::RemovePage(const PagePtr& objPage) {
    return quire::Guarded("Document-RemovePage-", false, [&] {
        if (!objPage) throw std::invalid_argument("no page given");
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            // A slot stored without a key never compares equal here, so pages inserted at a
            // position cannot be found by this method.
            if (pages_[i].key == objPage->PageNo) {
                Remove(i);
                return true;
            }
        }
        throw std::invalid_argument("no page under key: " + objPage->PageNo);
    });
}

bool Document::RemovePageForPageNo(int iPageNo) {
    return quire::Guarded("Document-RemovePageForPageNo-", false, [&] {
        if (iPageNo < 1 || iPageNo > PageCount()) {
            throw std::out_of_range("position out of range: " + std::to_string(iPageNo));
        }
        Remove(static_cast<std::size_t>(iPageNo - 1));
        // Positions are renumbered after the removal but keys are left as they were, so a
        // remaining page's key and its PageNo can differ afterwards.
        for (int i = 1; i <= PageCount(); ++i) pages_[i - 1].page->PageNo = std::to_string(i);
        return true;
    });
}

void Document::Remove(std::size_t index) {
    // A removed page takes its key with it.
    if (pages_[index].key) keys_.erase(*pages_[index].key);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
}
