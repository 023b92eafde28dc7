#pragma once
// What the two configuration dialogs read from and write to the document,
// without the windows: the scanner options block and one scan profile as
// the controls hold them, the profile name rules, and the page-size frames.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace quire {

// The leading number of a text, as the dialogs read numbers from the file:
// "12abc" is 12, "abc" and "" are 0, " 3.5" is 3.5.
double LeadingNumber(const std::string& text);

// Whether `name` can be the name of an XML element (and so of a profile).
bool IsXmlName(const std::string& name);

// ---- Scanner options (Setting/Scanners/Scanner)

struct ScannerOptionsForm {
    bool showScanner = false;
    int pixel = -1;          // position in the scanner's pixel types, -1 none
    std::string resolution;  // the resolution entry's text
    bool duplex = false;
    bool autoFeed = false;
    int pageSize = -1;  // row of PageSizeTable(), -1 none
    // The four frame edges as typed: left, top, right, bottom.
    std::array<std::string, 4> frame;
};

// Reads each element of the block that is present; the frame is the one the
// file stores (the custom frame).
ScannerOptionsForm ReadScannerOptions(pugi::xml_node scanner);
// Writes into the elements that exist; missing ones are not added. Without
// `capabilities` (a scanner that cannot be asked) only ShowScanner is
// written.
void WriteScannerOptions(pugi::xml_node scanner, const ScannerOptionsForm& form, bool capabilities);

// The first value of the form that the configuration could not read back (a
// number the loader does not take, or one out of its range), as the
// operator's message; empty when every value is good. Checked before every
// save: a typo is refused rather than written.
std::string ScannerOptionsProblem(const ScannerOptionsForm& form, bool capabilities);

// The frame of a page-size row split into its four texts; the custom row
// (and any row outside the table) gives `custom`.
std::array<std::string, 4> PageSizeFrame(int row, const std::array<std::string, 4>& custom);

// The frame as numbers when all four texts are numbers.
std::optional<std::array<float, 4>> FrameNumbers(const std::array<std::string, 4>& frame);

// ---- Scan profiles (Setting/<name>/ImageProcess)

inline constexpr const char* kRotations[] = {"不旋转",        "向右旋转90度",  "向左旋转90度",
                                             "向右旋转180度", "向左旋转180度", "自动判断方向"};

struct ScanProfileForm {
    std::string rotate;  // a rotation entry's text, empty when none is chosen
    bool deskew = false;
    bool clearBlack = false;
    std::string blackScale = "0.9";
    bool autoCropBlank = false;
    bool cropUsed = false;
    // The crop boxes in control order: left, right, up, bottom.
    std::array<std::string, 4> crop{"0", "0", "0", "0"};
    bool mergeUsed = false;
    bool mergePage = false;  // front and back sides become one page
    bool splitUsed = false;
    std::string splitNum = "2";
    int splitDirection = 0;  // 0 水平分割, 1 垂直分割
    bool doubleFaceScan = false;
};

// The profile element Setting/<name>, empty when missing, when the name
// cannot name an element, and for the scanner options block "Scanners".
pugi::xml_node FindProfile(pugi::xml_node root, const std::string& name);
// True when `name` can name a new profile: a valid element name that no
// child of the root has.
bool IsAvailableName(pugi::xml_node root, const std::string& name);
// "新预处理" + the first number from 1 on that IsAvailableName accepts.
std::string GetNewName(pugi::xml_node root);

ScanProfileForm ReadScanProfile(pugi::xml_node profile);
// Appends the profile as the root's last child with an ImageProcess block of
// every element, in the file's order. Throws std::invalid_argument for a
// name that is no element name.
pugi::xml_node NewScanProfile(pugi::xml_node root, const std::string& name);
// Writes into the elements of the profile's ImageProcess block that exist.
void WriteScanProfile(pugi::xml_node profile, const ScanProfileForm& form);
// As ScannerOptionsProblem, for a profile.
std::string ScanProfileProblem(const ScanProfileForm& form);

}  // namespace quire
