/*
 * Loads and saves the commit settings under the commit section of an INI file, and gives the
 * library's data.ini path and default commit folder. Reads go through Reader, which turns each
 * stored text into a choice kept within its range, a flag, or plain text. Because ReadIniValue
 * writes its default back for a missing or empty key, loading also fills those keys into the file.
 */
#include "desk/export/CommitSettings.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "barcode/LibraryFolder.h"
#include "desk/export/IniFile.h"

namespace quire {
namespace {

std::optional<int> ToInt(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // A leading '+' is skipped by hand, since from_chars accepts only '-'.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // Rejects trailing characters ("12a"), empty text, a bare "+", and values beyond int's range.
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

std::optional<bool> ToBool(const std::string& text) {
    std::string lower;
    // Bytes go through unsigned char because tolower on a negative char is undefined.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    // Other integer text counts as well: "0" is false, "2" or "-1" is true.
    if (auto n = ToInt(text)) return *n != 0;
    return std::nullopt;
}

class Reader {
  public:
    explicit Reader(const std::string& file) : file_(file) {}

    int Choice(const char* key, int maxValue) {
        auto value = ToInt(ReadIniValue(file_, kCommitSection, key, "0"));
        // Unreadable or out-of-range values fall back to 0: with maxValue 2, "3" or "-1" both give
        // 0.
        return value && *value >= 0 && *value <= maxValue ? *value : 0;
    }
    bool Flag(const char* key) {
        // Text that is neither a boolean word nor an integer, such as "yes", reads as false.
        return ToBool(ReadIniValue(file_, kCommitSection, key, "False")).value_or(false);
    }
    std::string Text(const char* key) { return ReadIniValue(file_, kCommitSection, key, ""); }

  private:
    std::string file_;
};

}  // namespace

std::string DataIniPath() { return (LibraryFolder() / "data.ini").string(); }

std::string DefaultCommitFolder() { return AddSlash((LibraryFolder() / "Commit").string()); }

std::string AddSlash(const std::string& path) {
    // Adds one slash only when missing: "a" becomes "a/", "a/" stays, and an empty path becomes
    // "/".
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

CommitSettings LoadCommitSettings(const std::string& iniPath) {
    Reader r(iniPath);
    CommitSettings s;
    // The second argument is the highest value the choice may take, so SaveFileType allows 0 to 2.
    s.SaveFileType = r.Choice("SaveFileType", 2);
    s.SaveType = r.Choice("SaveType", 1);
    s.CompressionType = r.Choice("CompressionType", 1);
    s.CompressionRatios = r.Choice("CompressionRatios", 2);
    s.ReNameType = r.Choice("ReNameType", 1);
    s.ReNameFormat = r.Text("ReNameFormat");
    s.SubFolderType = r.Choice("SubFolderType", 1);
    s.SavePath = r.Text("SavePath");
    s.IsDeleteBatch = r.Flag("IsDeleteBatch");
    s.IsCreateBatchName = r.Flag("IsCreateBatchName");
    return s;
}

bool SaveCommitSettings(const std::string& iniPath, const CommitSettings& s) {
    auto put = [&](const char* key, const std::string& value) {
        return WriteIniValue(iniPath, kCommitSection, key, value);
    };
    auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
    // Every key is written even after one fails; ok ends false if any single write failed.
    bool ok = true;
    ok &= put("SaveFileType", std::to_string(s.SaveFileType));
    ok &= put("SaveType", std::to_string(s.SaveType));
    ok &= put("CompressionType", std::to_string(s.CompressionType));
    ok &= put("CompressionRatios", std::to_string(s.CompressionRatios));
    ok &= put("ReNameType", std::to_string(s.ReNameType));
    ok &= put("ReNameFormat", s.ReNameFormat);
    ok &= put("SavePath", s.SavePath);
    ok &= put("SubFolderType", std::to_string(s.SubFolderType));
    ok &= put("IsCreateBatchName", flag(s.IsCreateBatchName));
    ok &= put("IsDeleteBatch", flag(s.IsDeleteBatch));
    return ok;
}

}  // namespace quire
