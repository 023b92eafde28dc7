/*
 * Creates and removes temporary test folders, makes a TempHome the library folder for its life,
 * and reads or writes whole files.
 */
#include "support/TempDir.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "barcode/LibraryFolder.h"

namespace fs = std::filesystem;

namespace quire::test {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quire-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string in place and creates the folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only leftovers of a test must not keep the folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Errors go to ec, so the destructor never throws, and the walk stops at the first error.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

TempHome::TempHome() { SetLibraryFolder(path()); }
// Points the library folder back at the QUIRE_BIN_DIR folder.
TempHome::~TempHome() { SetLibraryFolder(fs::path(QUIRE_BIN_DIR)); }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
    // Creates missing parent folders, then replaces any earlier content.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace quire::test
