/*
 * Answers the batch workspace's folder questions. Names are checked by their text alone. Folders
 * are made by the shared path walk and then directly. Both the batch list and the document list go
 * through one sorted directory scan, which throws when the folder cannot be read.
 */
#include "desk/BatchFolders.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "desk/DeskFileHelpers.h"
#include "scan/store/BatchRecovery.h"

namespace fs = std::filesystem;

namespace BatchFolders {
namespace {

constexpr std::string_view kDocumentExtension = ".tif";

template <class Keep>
std::vector<std::string> ListFolder(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened or read leaves ec set and ends the loop, and the error is
    // thrown after it. Names sort case-sensitively by character code, so "B" comes before "a".
    for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        if (auto name = keep(*it)) names.push_back(*name);
    }
    if (ec) throw std::system_error(ec);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool IsSingleFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

bool MakeBatchFolder(const std::string& path) {
    try {
        DeskFileHelpers::CreatePath(path);
        std::error_code ec;
        // The path walk takes a last piece holding a point for a file, so a folder like "batch.1"
        // is only made here. This call's error is ignored; is_directory decides the answer.
        fs::create_directory(path, ec);
        return fs::is_directory(path, ec);
    } catch (...) {
        return false;
    }
}

std::vector<std::string> ListBatches(const std::string& batchRoot) {
    return ListFolder(batchRoot, [](const fs::directory_entry& e) -> std::optional<std::string> {
        std::error_code ec;
        if (!e.is_directory(ec)) return std::nullopt;
        return e.path().filename().string();
    });
}

std::vector<std::string> ListBatchDocuments(const std::string& batchFolder) {
    auto documents =
        ListFolder(batchFolder, [](const fs::directory_entry& e) -> std::optional<std::string> {
            std::error_code ec;
            const std::string name = e.path().filename().string();
            // Work files and empty name reservations of scans are no documents.
            if (!quire::IsDocumentFile(e) || !name.ends_with(kDocumentExtension))
                return std::nullopt;
            return name;
        });
    // Cuts the four characters of ".tif": "0001.tif" lists as "0001".
    for (auto& name : documents) name.resize(name.size() - kDocumentExtension.size());
    return documents;
}

}  // namespace BatchFolders
