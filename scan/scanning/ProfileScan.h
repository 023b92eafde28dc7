#pragma once
// Scanning with a scan profile, without a window: sending the profile's
// scanner options to a session, putting corrected pages into a document file,
// and the document-level corrections after the scan. The scan commands of
// `quire` run on these.

#include <filesystem>
#include <string>
#include <vector>

#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/ScanPageCorrections.h"
#include "scan/scanning/Scanner.h"
#include "scan/scanning/ScannerSetting.h"

namespace quire {

// Makes the system's scanners and the SANE test device shipped in
// <programFolder>/sane available; data.ini can hide the test device, unless
// `evenWhenHidden`. Takes effect only before the first scanner call of the
// process, and only the first call counts.
void OfferShippedTestScanner(const std::filesystem::path& programFolder,
                             bool evenWhenHidden = false);

// The profile `name` of the configuration file. Throws std::runtime_error
// with the operator's text when the file is missing or damaged, has no such
// profile, or holds a value that does not convert in the scanner options or
// in that profile (the profile would be scanned with only part of itself).
ScannerSetting LoadScanProfile(const std::filesystem::path& config, const std::string& name);

// The rotation text that turns each page upright by its text.
inline constexpr const char* kAutoOrientation = "自动判断方向";

// The per-page corrections the profile asks for. The rotation texts
// "向右旋转90度", "向左旋转90度", "向右旋转180度" and "向左旋转180度" turn the
// page; "自动判断方向" turns each page upright by its text once it is
// straightened; any other text, "不旋转" and empty included, leaves it
// unturned.
ScanPageCorrections PageCorrectionsOf(const ScannerSetting& setting);

// Sends resolution (both axes), pixel type, duplex, automatic feed and the
// frame of the profile to the open session. A value the scanner refuses is
// logged as "SetTwainPRO1CapOut-Err:<description> eType=<capability>
// value=<value>" and the scanner keeps its own value; the descriptions of
// refused values are returned.
std::vector<std::string> LoadScanSetting(Scanner& scanner, const ScannerSetting& setting);

// Whether the file name ends in .tif or .tiff (any case): scanned and
// corrected documents are multi-page TIFF files and are never written under
// another kind's name.
bool NamesTiff(const std::filesystem::path& file);

// Puts the one-page file as page `position` of `document`: the first page
// creates the document, a later one is inserted. False (logged) on failure.
bool AddPageToDocument(ImageInstance& insert, const std::string& pageFile,
                       const std::string& document, int position);

// Splits the pages (into a work file beside the document, then renamed over
// it) and merges fronts with backs as the profile asks. Returns the
// operator's message of the first failure ("分割出现错误!", "页合并出现错误!"),
// empty on success; a failed step leaves the document as it was.
std::string ApplyDocumentCorrections(const std::string& document, const ScannerSetting& setting);

}  // namespace quire
