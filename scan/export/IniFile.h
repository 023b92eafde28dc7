#pragma once
// A small INI reader and writer with the private-profile semantics the
// settings file has always had: section and key names match whatever their
// letter case, values are trimmed, a value in matching quotes loses them, and
// writing one key keeps every other line of the file as it was. Values are
// read whole, however long. A file that starts with a UTF-8 byte-order mark
// is read past it and saved with it.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quire {

// The settings file cannot be read or saved; what() names the file and the
// reason.
struct IniError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One INI file, read whole, changed in memory and saved in one piece.
class IniFile {
  public:
    // Reads the file; a missing file reads as empty. Throws IniError.
    explicit IniFile(std::string path);

    // The value of the key, cut at its first NUL; nothing when the section
    // or the key is missing.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Sets the value, adding the key (and the section) when missing. Throws
    // IniError for a name or value that would break the file's lines.
    void Set(const std::string& section, const std::string& key, const std::string& value);

    // Replaces the file with the lines through a work file beside it. A
    // symbolic link is written through (the file it names is replaced), and
    // the file keeps its mode. A read-only file is refused. Throws IniError.
    void Save() const;

  private:
    std::string path_;
    std::vector<std::string> lines_;
    bool byteOrderMark_ = false;
};

// The value of the key, whole. An empty or missing value writes
// `defaultValue` into the file and returns it. Empty text on a failure.
std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& defaultValue);

// Writes one value, creating the file and the section when missing. The file
// is replaced whole, so a failed write leaves the old one. False on failure.
bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace quire
