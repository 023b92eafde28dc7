#pragma once
// What the batch workspace does with folders, without a window: which names
// may become batch folders, how a batch folder is made, and what a batch
// root and a batch folder list.

#include <string>
#include <vector>

namespace BatchFolders {

// A batch name must stay a single folder directly under the batch root:
// no "/" or "\", and not "." or "..".
bool IsSingleFolderName(const std::string& name);

// Creates the batch folder and any missing folder above it. A batch name
// may hold a point, which the path walk alone takes for a file name. False
// when no folder is there afterwards.
bool MakeBatchFolder(const std::string& path);

// The names of the folders directly under the batch root, sorted by name.
std::vector<std::string> ListBatches(const std::string& batchRoot);

// The list names of the documents of a batch: every file directly in the
// folder whose name ends in ".tif" (lower case), less those four
// characters, sorted by file name. Throws std::system_error when the folder
// cannot be read.
std::vector<std::string> ListBatchDocuments(const std::string& batchFolder);

}  // namespace BatchFolders
