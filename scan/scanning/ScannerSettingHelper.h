#pragma once
// Reads ScannerConfig.xml (in the library folder) into one ScannerSetting
// per scan profile. The root `Setting` holds `Scanners/Scanner` with the
// scanner options, and every other child of the root is a profile named by
// its element name. The scanner options of the `Scanners` block apply to
// every profile; of a profile's own `Scanner` block only `Duplex` counts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "scan/scanning/ScannerSetting.h"

class ScannerSettingHelper {
  public:
    // Loads the library folder's ScannerConfig.xml.
    ScannerSettingHelper();
    // Loads another configuration file (`quire --config`).
    explicit ScannerSettingHelper(std::filesystem::path file);

    // The profiles in file order; names are unique.
    std::vector<ScannerSetting>& ScannerSettings() { return settings_; }
    const std::vector<ScannerSetting>& ScannerSettings() const { return settings_; }

    // Reads the file again. A missing or unreadable file shows its message
    // and keeps the profiles loaded before. A value that does not convert
    // costs only what depends on it (a profile stops at it; a scanner option
    // keeps its empty value; of two profiles of one name the first is kept)
    // and is named to the operator in one message.
    void ReLoadScannerSettings();

    // The profile of that name; nothing for an unknown name.
    std::optional<ScannerSetting> GetScannerSetting(const std::string& sSettingName) const;

    // The text of Setting/Scanners/Scanner/<sNodeName>; empty when missing.
    std::string GetScannerOption(const pugi::xml_document& domSetting,
                                 const std::string& sNodeName) const;

    const std::filesystem::path& File() const { return file_; }
    // The first scanner option that did not convert or profile name given
    // twice in the last load; empty when there was none or the file could
    // not be read at all.
    const std::string& LoadError() const { return loadError_; }

  private:
    void ReadSettings(const pugi::xml_document& dom, std::vector<std::string>& problems);

    std::filesystem::path file_;
    std::string loadError_;
    std::vector<ScannerSetting> settings_;
};

// The page sizes the scanner settings offer: caption and frame (left, top,
// right, bottom in inches). The last row, "自定义", takes the frame stored in
// the file and has an empty frame here.
struct PageSizeRow {
    const char* caption;
    const char* frame;
};
const std::vector<PageSizeRow>& PageSizeTable();

namespace quire {
// The library's shared helper, loaded on first use.
ScannerSettingHelper& SharedScannerSettingHelper();
// Drops the shared helper; the next use loads the file again.
void ReleaseScannerSettingHelper();
}  // namespace quire
