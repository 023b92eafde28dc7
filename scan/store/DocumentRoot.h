#pragma once
// The folder every document of the process lives in: one library-wide value,
// empty at start, set by the scan view's RootPath (the open batch folder).

#include <string>

namespace quire {

void SetDocumentRoot(const std::string& root);
std::string GetDocumentRoot();

}  // namespace quire
