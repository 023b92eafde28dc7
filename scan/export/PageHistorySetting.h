#pragma once
// The size bound of the batches' undo history, data.ini section
// "PageHistory", key "MaxSizeMB" (megabytes, default 500). A missing key is
// not written back, so a settings file of an older version reads as before.

#include <cstdint>
#include <string>

namespace quire {

inline constexpr const char* kPageHistorySection = "PageHistory";
inline constexpr const char* kPageHistorySizeKey = "MaxSizeMB";

// The bound in bytes; the default when the key is missing, not a whole
// number of megabytes, or the file cannot be read.
std::uintmax_t PageHistoryBound(const std::string& iniPath);

}  // namespace quire
