#pragma once
// The scan library's daily log: <library folder>/Log/yyyyMMdd.log, one entry
// line and an empty line per call. The writer swallows its own failures.

#include <string>

namespace quire {
// The library's title in log lines and its source tags.
inline constexpr const char* kScanTitle = "QuireScan";
// Source tag of a user control: "QuireScan[ImageView]".
std::string ControlTag(const std::string& controlName);
}  // namespace quire

void WriteLog(const std::string& message, const std::string& source, bool show = false,
              const std::string& path = "");
