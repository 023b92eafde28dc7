#pragma once
// Turns a `Page` element of a document index back into a Page. Stateless;
// the library keeps one shared instance (SharedPageHelper), released by
// CloseGlobalVariable.

#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "scan/store/Page.h"

class PageHelper {
  public:
    // Null when the element lacks one of No, IsBlankPage, BarcodeValue or
    // its IsBlankPage is not a boolean text (after logging).
    PagePtr GetPageObject(const pugi::xml_node& objPageNode) const;
};

namespace quire {

// The library-wide PageHelper, created on first use.
std::shared_ptr<PageHelper> SharedPageHelper();
void ReleaseSharedPageHelper();

// How index files write a flag.
inline const char* BoolText(bool value) { return value ? "True" : "False"; }
// Reads a flag as index files may hold it: "True"/"False" in any letter
// case, or a number (any non-zero value is true, "-1" included). Anything
// else gives nullopt.
std::optional<bool> ParseBoolText(const std::string& text);

}  // namespace quire
