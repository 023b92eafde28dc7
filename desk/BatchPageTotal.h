#pragma once
// The number of pages of all documents of a batch, for the status bar. Page
// counts are kept per file and counted again only when the file changed, so
// that a status refresh costs one look at each file's time and size.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace desk {

class BatchPageTotal {
  public:
    // The pages of the listed documents of `batchFolder` (list names, each
    // "<name>.tif"). A missing or unreadable file counts no page.
    int Total(const std::filesystem::path& batchFolder, const std::vector<std::string>& names);
    // How many files were opened and counted so far.
    int Counted() const { return counted_; }

  private:
    struct Entry {
        std::filesystem::file_time_type time;
        std::uintmax_t size = 0;
        int pages = 0;
    };
    int Pages(const std::filesystem::path& file);

    std::map<std::filesystem::path, Entry> cache_;
    int counted_ = 0;
};

}  // namespace desk
