#pragma once
// The scanner the operator chose, remembered across runs in a small file of
// its own in the home folder ("ScannerChoice.ini"): the device's name and
// what identifies it when the name has changed (vendor, model, serial).

#include <filesystem>
#include <optional>
#include <string>

#include "scan/scanning/Scanner.h"

namespace quire {

inline constexpr const char* kScannerChoiceFile = "ScannerChoice.ini";

struct RememberedScanner {
    ScannerDeviceInfo device;
    std::string serial;
};

// The remembered choice; nullopt when the file is absent, unreadable or
// names no device. Keys match in any letter case; CRLF, comments and other
// sections are allowed.
std::optional<RememberedScanner> LoadScannerChoice(const std::filesystem::path& file);

// Replaces the file (by renaming a complete one). Throws std::runtime_error
// when a value holds a line break or another control character, or the file
// cannot be written; the old file then stays.
void SaveScannerChoice(const std::filesystem::path& file, const RememberedScanner& choice);

}  // namespace quire
