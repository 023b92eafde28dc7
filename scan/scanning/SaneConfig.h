#pragma once
// The SANE configuration a process scans with. SANE reads only the first
// dll.conf (and the first dll.d folder) on its search path, so a folder of
// ours put first would hide every scanner the system knows. Instead each
// process builds a folder of its own from the system's backend list, adds
// the shipped test device unless the operator hid it, and puts that folder
// first, followed by the system's folders, where the backends still find
// their own .conf files.

#include <filesystem>
#include <string>
#include <vector>

namespace quire {

// The folders SANE searches for a SANE_CONFIG_DIR value: the listed ones,
// then the system default when the value is unset or ends in ':'.
std::vector<std::filesystem::path> SaneConfigSearchPath(const char* configDir);

// The backend names the first dll.conf and the first dll.d folder on
// `searchPath` list, in their order, each once.
std::vector<std::string> SystemSaneBackends(const std::vector<std::filesystem::path>& searchPath);

// Writes the merged configuration into `folder`: dll.conf with `backends`
// (plus "test" when `shippedSane` is not empty), an empty dll.d that stops
// SANE's search for another one, and the shipped test.conf.
void WriteMergedSaneConfig(const std::filesystem::path& folder,
                           const std::vector<std::string>& backends,
                           const std::filesystem::path& shippedSane);

// Builds this process's configuration folder from the environment's
// SANE_CONFIG_DIR and points SANE_CONFIG_DIR at it, followed by the system's
// folders. The shipped device (<shippedSane>/test.conf) is offered when
// `offerTestDevice` is on. The first call of a process decides; the folder
// is removed when the process ends, and the folders of killed processes by
// the next process. Must run before the first scanner call.
void UseSystemSaneConfig(const std::filesystem::path& shippedSane, bool offerTestDevice);

// Whether the operator hid the shipped test device: data.ini in `home`,
// section "Scanner", key "HideTestScanner" set to 1.
bool TestScannerHidden(const std::filesystem::path& home);

}  // namespace quire
