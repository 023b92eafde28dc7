#pragma once
// What a killed process leaves in a batch, and putting it right when the
// batch is opened. A scan commits every page to its document as it arrives,
// so a kill leaves at most the pages still waiting in their own files
// (TempFile::ForScannedPage), work files of interrupted replacements, and
// an empty file reserving a new document's name. Opening the batch puts the
// waiting pages into their documents, in the order they were scanned, where
// their scan put them (the end, the insert point of an insert scan, a
// back's place between the fronts), and removes what holds nothing. Only
// files of processes that are gone are touched.

#include <filesystem>
#include <string>
#include <vector>

namespace quire {

struct RecoveredPages {
    std::string document;  // the document's file name
    int firstPage = 0;     // where the recovered pages start in it
    int pages = 0;
};

struct RecoveryReport {
    std::vector<RecoveredPages> recovered;
    int removed = 0;  // work files, unreadable page files, empty reservations
    // Page files that could not be put into their document; kept for the
    // next attempt.
    std::vector<std::string> failed;
    void Add(const RecoveryReport& other);
};

// Puts the waiting pages of the gone processes into `document` and removes
// their work files beside it.
RecoveryReport RecoverDocument(const std::filesystem::path& document);

// The same for every document of the folder, and removes the empty document
// files nobody holds.
RecoveryReport RecoverBatch(const std::filesystem::path& folder);

// The operator's message about the recovered pages; empty when none were
// recovered and none failed.
std::string RecoveryMessage(const RecoveryReport& report);

// Whether the entry is a document of the batch: a ".tif" file with content
// that is no temporary file.
bool IsDocumentFile(const std::filesystem::directory_entry& entry);

}  // namespace quire
