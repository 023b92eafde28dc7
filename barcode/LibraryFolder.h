#pragma once
// The folder the libraries treat as their own: logs, configuration files and
// the document batches live under it. The programs set it once at start-up
// (from the resolved home folder); until then it is the running program's
// folder.

#include <filesystem>

namespace quire {

void SetLibraryFolder(const std::filesystem::path& folder);
std::filesystem::path LibraryFolder();

}  // namespace quire
