#pragma once
// The workstation's program-wide values: the application title, the batch
// root and the open batch. The main window sets them; the wizards read them.

#include <string>

namespace DeskGlobals {

// The title of the main window and of most message boxes.
inline constexpr const char* kAppTitle = "Folioria";

// <home folder>/Batchs: every batch is a folder directly under it.
const std::string& BatchRoot();
void SetBatchRoot(const std::string& root);

// The full folder path of the open batch; empty when none is open.
const std::string& CurrentBatch();
void SetCurrentBatch(const std::string& batch);

// The open batch's folder name: the text after the last "/" of the current
// batch; empty when no batch is open.
std::string GetCurrentBatchName();

// <current batch>/<list name>.tif
std::string GetDocumentFilePath(const std::string& sListName);

}  // namespace DeskGlobals
