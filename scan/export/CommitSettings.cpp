/*
 * Reads and writes the export settings in an INI file's Commit section. LoadCommitSettings pulls
 * the ten keys through Reader, which converts text with the strict ToInt and ToBool and maps
 * anything unusable to the key's default. Reader also notes the keys that were missing or empty,
 * and those are written back in one save when asked. The PDF keys bypass Reader, so loading never
 * adds them. SaveCommitSettings sets the ten keys every time, but sets the PDF keys only when they
 * differ from the defaults or already exist, then saves once.
 */
#include "scan/export/CommitSettings.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "barcode/LibraryFolder.h"
#include "scan/export/IniFile.h"
#include "scan/store/WriteLog.h"

namespace quire {
namespace {

// The text must be an optional '+' followed by a number that from_chars reads to its very end.
// "+7" gives 7, while "", "+", " 7", "7x" and values beyond int give nothing.
std::optional<int> ToInt(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

// Accepts true and false in any letter case, otherwise any integer, with nonzero meaning true.
// "TRUE" and "2" give true, "0" gives false, "yes" gives nothing.
std::optional<bool> ToBool(const std::string& text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    if (auto n = ToInt(text)) return *n != 0;
    return std::nullopt;
}

// Reads the keys of section "Commit", noting every key that is missing or
// empty with the default it gets written.
class Reader {
  public:
    explicit Reader(const IniFile& ini) : ini_(ini) {}

    // Anything that is not an integer from 0 to maxValue reads as 0: with maxValue 2, both "3" and
    // "-1" give 0. Only a missing or empty key is noted for writing, so an out-of-range value
    // stays in the file as it is.
    int Choice(const char* key, int maxValue) {
        auto value = ToInt(Text(key, "0"));
        return value && *value >= 0 && *value <= maxValue ? *value : 0;
    }
    // An unparsable flag reads as false, and a missing one is noted with "False".
    bool Flag(const char* key) { return ToBool(Text(key, "False")).value_or(false); }
    // A key present with text wins. Otherwise the default is noted, unless the key exists and both
    // its value and the default are empty. A missing ReNameFormat is noted as "" so the key
    // appears; an empty SaveFileType is noted as "0".
    std::string Text(const char* key, const std::string& defaultValue = "") {
        auto value = ini_.Get(kCommitSection, key);
        if (value && !value->empty()) return *value;
        // A key already there with the empty default needs no writing.
        if (!value || !defaultValue.empty()) defaults_.emplace_back(key, defaultValue);
        return defaultValue;
    }
    const std::vector<std::pair<std::string, std::string>>& Defaults() const { return defaults_; }

  private:
    const IniFile& ini_;
    // Holds key and default pairs in the order the keys were read, which is also the order they
    // are set back into the file.
    std::vector<std::pair<std::string, std::string>> defaults_;
};

}  // namespace

std::string DataIniPath() { return (LibraryFolder() / "data.ini").string(); }

std::string HomeBatchRoot() { return (LibraryFolder() / "Batchs").string(); }

std::string DefaultCommitFolder() { return AddSlash((LibraryFolder() / "Commit").string()); }

// An empty path becomes "/".
std::string AddSlash(const std::string& path) {
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

CommitSettings LoadCommitSettings(const std::string& iniPath, bool writeDefaults) {
    IniFile ini(iniPath);
    Reader r(ini);
    CommitSettings s;
    // Each maximum is the key's highest choice: SaveFileType and CompressionRatios run from 0 to
    // 2, the others are 0 or 1.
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
    // Keys older files lack read as off, and are not added to the file.
    auto optionalFlag = [&](const char* key) {
        const auto value = ini.Get(kCommitSection, key);
        // A value that is present but unparsable also reads as off.
        return value && ToBool(*value).value_or(false);
    };
    s.IsOCR = optionalFlag("IsOCR");
    s.IsPDFA = optionalFlag("IsPDFA");
    // A missing or empty OCRLanguage keeps the struct's default.
    if (const auto language = ini.Get(kCommitSection, "OCRLanguage");
        language && !language->empty()) {
        s.OCRLanguage = *language;
    }
    // The keys are set in memory and saved once. Only IniError is caught, so other exceptions from
    // Save still reach the caller. When Save fails with IniError, the settings read are still
    // returned.
    if (writeDefaults && !r.Defaults().empty()) {
        for (const auto& [key, value] : r.Defaults()) ini.Set(kCommitSection, key, value);
        // Writing the defaults back is a convenience: a file that cannot
        // take them (read-only) still gives every setting it holds.
        try {
            ini.Save();
        } catch (const IniError& e) {
            WriteLog(std::string("LoadCommitSettings-") + e.what(), kCommitSection);
        }
    }
    return s;
}

void SaveCommitSettings(const std::string& iniPath, const CommitSettings& s) {
    auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
    IniFile ini(iniPath);
    ini.Set(kCommitSection, "SaveFileType", std::to_string(s.SaveFileType));
    ini.Set(kCommitSection, "SaveType", std::to_string(s.SaveType));
    ini.Set(kCommitSection, "CompressionType", std::to_string(s.CompressionType));
    ini.Set(kCommitSection, "CompressionRatios", std::to_string(s.CompressionRatios));
    ini.Set(kCommitSection, "ReNameType", std::to_string(s.ReNameType));
    ini.Set(kCommitSection, "ReNameFormat", s.ReNameFormat);
    ini.Set(kCommitSection, "SavePath", s.SavePath);
    ini.Set(kCommitSection, "SubFolderType", std::to_string(s.SubFolderType));
    ini.Set(kCommitSection, "IsCreateBatchName", flag(s.IsCreateBatchName));
    ini.Set(kCommitSection, "IsDeleteBatch", flag(s.IsDeleteBatch));
    const CommitSettings defaults;
    // A PDF key at its default is written only when the file already has it. Turning IsOCR off
    // after it was on therefore stores "False", while a file that never had the key gains nothing.
    auto optional = [&](const char* key, const std::string& value, bool isDefault) {
        if (!isDefault || ini.Get(kCommitSection, key)) ini.Set(kCommitSection, key, value);
    };
    optional("IsOCR", flag(s.IsOCR), !s.IsOCR);
    optional("IsPDFA", flag(s.IsPDFA), !s.IsPDFA);
    optional("OCRLanguage", s.OCRLanguage, s.OCRLanguage == defaults.OCRLanguage);
    ini.Save();
}

}  // namespace quire
