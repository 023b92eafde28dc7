/*
 * Sums the page counts of a batch's documents, reusing a file's cached count while its write time
 * and size stay the same.
 */
#include "desk/BatchPageTotal.h"

#include "scan/imaging/TiffFile.h"

namespace fs = std::filesystem;

namespace desk {

int BatchPageTotal::Total(const fs::path& batchFolder, const std::vector<std::string>& names) {
    int total = 0;
    for (const auto& name : names) total += Pages(batchFolder / (name + ".tif"));
    return total;
}

int BatchPageTotal::Pages(const fs::path& file) {
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    const auto size = ec ? 0 : fs::file_size(file, ec);
    // A file whose time or size cannot be read drops its entry and counts no page.
    if (ec) {
        cache_.erase(file);
        return 0;
    }
    auto it = cache_.find(file);
    if (it != cache_.end() && it->second.time == time && it->second.size == size) {
        return it->second.pages;
    }
    int pages = 0;
    try {
        ++counted_;
        pages = quire::imaging::CountPages(file);
    } catch (...) {
        // Not a readable TIFF: the viewer reports it when it is shown.
        pages = 0;
    }
    // An unreadable TIFF is cached as 0 too, so it is not opened again until it changes.
    cache_[file] = {time, size, pages};
    return pages;
}

}  // namespace desk
