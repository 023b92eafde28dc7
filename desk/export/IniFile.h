#pragma once
// A small INI reader and writer with the private-profile semantics the
// settings file has always had: section and key names match whatever their
// letter case, values are trimmed, a value in matching quotes loses them, and
// writing one key keeps every other line of the file as it was.

#include <string>

namespace quire {

// Reads a value of up to 1024 characters, cut at its first NUL. An empty or
// missing value writes `defaultValue` into the file and returns it. Empty
// text on a failure.
std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& defaultValue);

// Writes one value, creating the file and the section when missing. The file
// is replaced whole, so a failed write leaves the old one. False on failure.
bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace quire
