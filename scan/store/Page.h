#pragma once
// One page of a document: its 1-based number as text, whether it is blank,
// and the barcode text read from it. Pages are shared: a split result holds
// the very Page objects of its source.

#include <memory>
#include <string>

class Page {
public:
    std::string PageNo;
    bool IsBlankPage = false;
    std::string BarcodeValue;
};

using PagePtr = std::shared_ptr<Page>;
