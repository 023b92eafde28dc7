#pragma once
// A document in memory: the identity of one image file in the document root
// and its ordered pages. Positions count from 1. A page appended without a
// position is also registered under its PageNo at that moment, so it can be
// removed by number later; a page inserted at a position has no key.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "scan/store/Page.h"

class Document {
  public:
    std::string DocumentID;
    // The image file's extension without the point, case kept ("TIF").
    std::string DocType;
    std::string Title;

    // The page at a 1-based position, or null when out of range.
    PagePtr GetPage(int iPageNo) const;
    // A negative iInsertTo appends objPage keyed by its PageNo (a key in use
    // fails); otherwise objPage goes before position iInsertTo (1 to the
    // count) and every page after it is renumbered to its position. Logs
    // and returns false on failure.
    bool AddPage(PagePtr objPage, int iInsertTo = -1);
    // Removes the page registered under objPage's PageNo.
    bool RemovePage(const PagePtr& objPage);
    // Removes the page at a position and renumbers the rest 1..count; the
    // keys of the remaining pages stay as they were.
    bool RemovePageForPageNo(int iPageNo);

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // False until the first successful AddPage; never reset.
    bool HasPage() const { return hasPage_; }

    // Counts and page numbers are 16-bit in every stored and public form.
    static constexpr int kMaxPages = 32767;

  private:
    struct Slot {
        PagePtr page;
        std::optional<std::string> key;
    };
    void Remove(std::size_t index);

    std::vector<Slot> pages_;
    std::unordered_set<std::string> keys_;
    bool hasPage_ = false;
};

using DocumentPtr = std::shared_ptr<Document>;
// An ordered collection of documents; collection item 1 is element 0.
using DocumentCollection = std::vector<DocumentPtr>;
