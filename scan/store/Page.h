#pragma once
// One page of a document: its 1-based number as text, whether it is blank,
// and the barcode text read from it. Pages are shared: a split result holds
// the very Page objects of its source.

#include <memory>
#include <string>

#include <pugixml.hpp>

class Page {
  public:
    std::string PageNo;
    bool IsBlankPage = false;
    std::string BarcodeValue;
    // The patch code read from the page ("1", "2", "3", "4", "6", "T"), empty
    // for none or when not analysed. Only the split planner reads it: the
    // document index does not carry it, so the index means what it always did.
    std::string PatchCode;
    // An operator looked at the page and decided IsBlankPage: a later
    // analysis keeps that verdict. Written as BlankChecked="True" after the
    // other attributes only when set, so indexes without review read and
    // write as before, and readers that know nothing of it still read them.
    bool BlankChecked = false;

    // A new `Page` element carrying No, IsBlankPage and BarcodeValue in that
    // order, made in a private document of its own (the returned one: its
    // first child is the element). Null on failure, after logging.
    std::unique_ptr<pugi::xml_document> PageNode() const;
};

using PagePtr = std::shared_ptr<Page>;
