/*
 * Turns the configuration document's elements into the values the two dialogs' controls hold, and
 * back, and checks typed values before a save. Reading is lenient: numbers go through
 * LeadingNumber, and an absent element leaves the form's default. Writing goes only into elements
 * that already exist, so NewScanProfile must build a profile's elements before WriteScanProfile
 * can fill them. The Problem functions apply the strict number rule the loader uses, so a form is
 * checked with them before it is written. Profile names are checked as XML element names by
 * decoding UTF-8 code points and testing each against the name ranges.
 */
#include "scan/scanning/ScannerConfigForms.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "scan/scanning/ScannerConfigFile.h"
#include "scan/scanning/ScannerSettingHelper.h"

namespace quire {

namespace {

// Decodes one UTF-8 sequence at `at`; false for a malformed one.
bool NextCodePoint(const std::string& text, size_t& at, char32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int extra = 0;
    // The lead byte's high bits give the count of continuation bytes: 110xxxxx means one, 1110xxxx
    // two and 11110xxx three; a stray continuation byte or a longer form is refused.
    if (lead >= 0x80) {
        if ((lead & 0xE0) == 0xC0)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3;
        else
            return false;
    }
    // Every continuation byte must lie inside the string; for an ASCII byte this only needs `at`
    // itself in range.
    if (at + extra >= text.size()) return false;
    // Keeps the lead byte's payload bits: 0x3F shifted by one, two or three gives 0x1F, 0x0F or
    // 0x07. For 'é' (C3 A9): 0xC3 & 0x1F is 3, then (3 << 6) | 0x29 is 0xE9.
    cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    at += static_cast<size_t>(extra) + 1;
    return true;
}

bool InRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
    for (const auto& [low, high] : ranges) {
        if (c >= low && c <= high) return true;
    }
    return false;
}

// Colons are left out: a profile name is one plain element name.
bool IsNameStart(char32_t c) {
    return InRanges(c, {{'A', 'Z'},
                        {'_', '_'},
                        {'a', 'z'},
                        {0xC0, 0xD6},
                        {0xD8, 0xF6},
                        {0xF8, 0x2FF},
                        {0x370, 0x37D},
                        {0x37F, 0x1FFF},
                        {0x200C, 0x200D},
                        {0x2070, 0x218F},
                        {0x2C00, 0x2FEF},
                        {0x3001, 0xD7FF},
                        {0xF900, 0xFDCF},
                        {0xFDF0, 0xFFFD},
                        {0x10000, 0xEFFFF}});
}

bool IsNameChar(char32_t c) {
    // After the first character, digits, '-', '.', the middle dot and combining marks are also
    // allowed, so "新预处理1" passes and "1新" does not.
    return IsNameStart(c) ||
           InRanges(c, {{'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}});
}

// An absent element reads as empty text and so as off; any other leading number than zero, such as
// "2" or "1abc", is on.
bool Flag(pugi::xml_node node) { return LeadingNumber(node.text().get()) != 0; }

const char* OneOrZero(bool on) { return on ? "1" : "0"; }

// The configuration file is written with its texts as they stand, so a
// value escapes its own markup characters.
std::string EscapedText(const std::string& value) {
    std::string text;
    for (char c : value) {
        if (c == '&')
            text += "&amp;";
        else if (c == '<')
            text += "&lt;";
        else if (c == '>')
            text += "&gt;";
        else
            text += c;
    }
    return text;
}

void SetIfPresent(pugi::xml_node parent, const char* name, const std::string& value) {
    if (auto node = parent.child(name)) node.text().set(EscapedText(value).c_str());
}

// A number as the configuration's loader reads it: decimal, an optional
// sign, blanks around it.
std::optional<double> ConfigNumber(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    std::string t = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // t cannot be empty here because a non-blank character was found. One '+' is dropped because
    // from_chars takes '-' but not '+'; "+" alone becomes empty and is refused below, and "++1"
    // still fails.
    if (t[0] == '+') t.erase(0, 1);
    double value = 0;
    // The whole text must be consumed, so "12abc" is refused here although LeadingNumber reads 12;
    // "inf" parses but fails isfinite. Example: " +12.5 " gives 12.5.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The message for `text` in the box `label` unless it is a number from `low`
// to `high`.
std::string NumberProblem(const char* label, const std::string& text, double low, double high) {
    const auto value = ConfigNumber(text);
    // Both bounds are inclusive: a black scale of "1" passes the 0 to 1 check and "1.01" does not.
    if (value && *value >= low && *value <= high) return "";
    // The stream's default formatting prints 32767 and 1000 as whole numbers; the message also
    // quotes the text as typed.
    std::ostringstream range;
    range << low << "～" << high;
    return std::string("“") + label + "”的值“" + text + "”不是" + range.str() +
           "之间的数字，没有保存。";
}

constexpr double kInt16Max = 32767;

// Crop boxes in control order and the element each one fills.
constexpr const char* kCropElements[] = {"Left", "Right", "Up", "Bottom"};

}  // namespace

// Examples: " -3.5kg" gives -3.5, ".5" gives 0.5, and "0x1A", "inf" and "abc" give 0.
double LeadingNumber(const std::string& text) {
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t') ++start;
    // strtod also takes hexadecimal, infinities and NaN; a number here is
    // decimal digits with an optional sign, point and exponent.
    const char* p = start;
    if (*p == '+' || *p == '-') ++p;
    // The sign must be followed by a digit, or by a point and a digit, before strtod sees the
    // text; "-.x" is 0.
    if (!(std::isdigit(static_cast<unsigned char>(*p)) ||
          (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1])))))
        return 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0;
    // strtod starts at `start`, not `p`, so the sign is kept; it stops at the first character that
    // cannot continue the number.
    return std::strtod(start, nullptr);
}

bool IsXmlName(const std::string& name) {
    if (name.empty()) return false;
    size_t at = 0;
    bool first = true;
    while (at < name.size()) {
        char32_t c = 0;
        if (!NextCodePoint(name, at, c)) return false;
        if (first ? !IsNameStart(c) : !IsNameChar(c)) return false;
        first = false;
    }
    return true;
}

// An absent element gives LeadingNumber of empty text, 0, which is off for the flags; pixel and
// pageSize stay -1 so their lists show no choice.
ScannerOptionsForm ReadScannerOptions(pugi::xml_node scanner) {
    ScannerOptionsForm form;
    auto number = [&](const char* name) { return LeadingNumber(scanner.child(name).text().get()); };
    form.showScanner = number("ShowScanner") != 0;
    if (scanner.child("Pixel")) form.pixel = static_cast<int>(number("Pixel"));
    form.resolution = scanner.child("Resolution").text().get();
    form.duplex = number("Duplex") != 0;
    form.autoFeed = number("AutoFeed") != 0;
    if (scanner.child("PageSize")) form.pageSize = static_cast<int>(number("PageSize"));
    // Index i of the form's frame pairs with these names: left LMargin, top TMargin, right
    // WMargin, bottom HMargin.
    const char* frameNames[] = {"LMargin", "TMargin", "WMargin", "HMargin"};
    for (int i = 0; i < 4; ++i) form.frame[i] = scanner.child(frameNames[i]).text().get();
    return form;
}

void WriteScannerOptions(pugi::xml_node scanner, const ScannerOptionsForm& form,
                         bool capabilities) {
    SetIfPresent(scanner, "ShowScanner", OneOrZero(form.showScanner));
    // ShowScanner is a plain flag and is written without asking the scanner; everything after it
    // depends on what the scanner offers.
    if (!capabilities) return;
    // A list without a chosen entry keeps the value the file has.
    if (form.pixel >= 0) SetIfPresent(scanner, "Pixel", std::to_string(form.pixel));
    if (!form.resolution.empty()) SetIfPresent(scanner, "Resolution", form.resolution);
    SetIfPresent(scanner, "Duplex", OneOrZero(form.duplex));
    SetIfPresent(scanner, "AutoFeed", OneOrZero(form.autoFeed));
    if (form.pageSize >= 0) SetIfPresent(scanner, "PageSize", std::to_string(form.pageSize));
    const char* frameNames[] = {"LMargin", "TMargin", "WMargin", "HMargin"};
    // Frame texts are written as typed; ScannerOptionsProblem refuses an empty or non-numeric
    // edge, so a checked form writes only numbers.
    for (int i = 0; i < 4; ++i) SetIfPresent(scanner, frameNames[i], form.frame[i]);
}

std::string ScannerOptionsProblem(const ScannerOptionsForm& form, bool capabilities) {
    if (!capabilities) return "";
    // An empty resolution means no entry was chosen; it is then neither written nor checked.
    if (!form.resolution.empty()) {
        if (auto problem = NumberProblem("分辨率", form.resolution, 1, kInt16Max); !problem.empty())
            return problem;
    }
    const char* labels[] = {"左边距", "上边距", "右边距", "底边距"};
    for (int i = 0; i < 4; ++i) {
        // Inches; no scanner reaches a thousand.
        if (auto problem = NumberProblem(labels[i], form.frame[i], 0, 1000); !problem.empty())
            return problem;
    }
    return "";
}

// Example: row 1 gives {"0","0","8.27","11.69"}. The custom row's frame is empty text, so its
// first character is the terminator and `custom` comes back.
std::array<std::string, 4> PageSizeFrame(int row, const std::array<std::string, 4>& custom) {
    const auto& table = PageSizeTable();
    if (row < 0 || row >= static_cast<int>(table.size()) || !*table[row].frame) return custom;
    std::array<std::string, 4> frame;
    std::string text = table[row].frame;
    for (int i = 0; i < 4; ++i) {
        // With fewer than three commas the later edges are empty; any text after a fourth comma is
        // dropped.
        auto comma = text.find(',');
        frame[i] = text.substr(0, comma);
        text = comma == std::string::npos ? "" : text.substr(comma + 1);
    }
    return frame;
}

std::optional<std::array<float, 4>> FrameNumbers(const std::array<std::string, 4>& frame) {
    std::array<float, 4> numbers{};
    for (int i = 0; i < 4; ++i) {
        const std::string& text = frame[i];
        char* end = nullptr;
        const char* start = text.c_str();
        while (*start == ' ') ++start;
        // The first character must start a decimal number, which keeps "inf", "nan" and empty text
        // from strtof.
        if (!*start || !(std::isdigit(static_cast<unsigned char>(*start)) || *start == '.' ||
                         *start == '-' || *start == '+'))
            return std::nullopt;
        numbers[i] = std::strtof(start, &end);
        while (end && *end == ' ') ++end;
        if (!end || *end) return std::nullopt;
    }
    return numbers;
}

pugi::xml_node FindProfile(pugi::xml_node root, const std::string& name) {
    // The scanner options block is no profile.
    if (!IsXmlName(name) || name == "Scanners") return {};
    return root.child(name.c_str());
}

bool IsAvailableName(pugi::xml_node root, const std::string& name) {
    // Unlike FindProfile, "Scanners" is not available while the root has that child.
    return IsXmlName(name) && !root.child(name.c_str());
}

std::string GetNewName(pugi::xml_node root) {
    // Takes the lowest free number: with 新预处理1 and 新预处理3 present it gives 新预处理2. The loop ends
    // because the root has finitely many children.
    for (int i = 1;; ++i) {
        std::string name = "新预处理" + std::to_string(i);
        if (IsAvailableName(root, name)) return name;
    }
}

ScanProfileForm ReadScanProfile(pugi::xml_node profile) {
    ScanProfileForm form;
    // An absent ImageProcess or child is an empty node whose text reads as empty; the if-guarded
    // members keep the form's defaults ("0.9", "0", "2") instead.
    auto process = profile.child("ImageProcess");
    form.rotate = process.child("AutoRotate").text().get();
    form.deskew = Flag(process.child("AutoDeskew"));
    form.clearBlack = Flag(process.child("AutoClearBlack"));
    if (auto scale = process.child("AutoClearBlack_BlackScale"))
        form.blackScale = scale.text().get();
    form.autoCropBlank = Flag(process.child("AutoClearBlack_AutoCropBlank"));
    auto crop = process.child("AutoCrop");
    form.cropUsed = Flag(crop.child("Used"));
    for (int i = 0; i < 4; ++i) {
        if (auto box = crop.child(kCropElements[i])) form.crop[i] = box.text().get();
    }
    auto merge = process.child("AutoMergePage");
    form.mergeUsed = Flag(merge.child("Used"));
    // Only the exact text "True" ticks the box; "true" or "1" read as off here.
    form.mergePage = std::string(merge.child("MergePage").text().get()) == "True";
    auto split = process.child("AutoSplitPage");
    form.splitUsed = Flag(split.child("Used"));
    if (auto num = split.child("SplitNum")) form.splitNum = num.text().get();
    // Any non-zero leading number means the second direction, so "2" reads as 1 and is written
    // back as "1".
    form.splitDirection = LeadingNumber(split.child("Direction").text().get()) != 0 ? 1 : 0;
    form.doubleFaceScan = Flag(process.child("RizUScanner").child("DoubleFaceScan"));
    return form;
}

pugi::xml_node NewScanProfile(pugi::xml_node root, const std::string& name) {
    // Only the form of the name is checked here; whether a child of that name exists is
    // IsAvailableName's test.
    if (!IsXmlName(name)) throw std::invalid_argument("无效的元素名称: \"" + name + "\"");
    auto profile = AppendIndentedChild(root, name);
    auto process = AppendIndentedChild(profile, "ImageProcess");
    for (const char* leaf : {"AutoRotate", "AutoDeskew", "AutoClearBlack",
                             "AutoClearBlack_BlackScale", "AutoClearBlack_AutoCropBlank"})
        AppendIndentedChild(process, leaf);
    struct Group {
        const char* name;
        std::vector<const char*> leaves;
    };
    // AutoCrop's children follow the file's order Left, Up, Right, Bottom, unlike the control
    // order in kCropElements; names, not positions, join the two.
    const Group groups[] = {{"AutoCrop", {"Used", "Left", "Up", "Right", "Bottom"}},
                            {"AutoMergePage", {"Used", "MergePage"}},
                            {"AutoSplitPage", {"Used", "SplitNum", "Direction"}},
                            {"RizUScanner", {"DoubleFaceScan"}}};
    for (const auto& group : groups) {
        auto node = AppendIndentedChild(process, group.name);
        for (const char* leaf : group.leaves) AppendIndentedChild(node, leaf);
    }
    return profile;
}

void WriteScanProfile(pugi::xml_node profile, const ScanProfileForm& form) {
    auto process = profile.child("ImageProcess");
    SetIfPresent(process, "AutoRotate", form.rotate);
    SetIfPresent(process, "AutoDeskew", OneOrZero(form.deskew));
    SetIfPresent(process, "AutoClearBlack", OneOrZero(form.clearBlack));
    SetIfPresent(process, "AutoClearBlack_BlackScale", form.blackScale);
    SetIfPresent(process, "AutoClearBlack_AutoCropBlank", OneOrZero(form.autoCropBlank));
    auto crop = process.child("AutoCrop");
    SetIfPresent(crop, "Used", OneOrZero(form.cropUsed));
    for (int i = 0; i < 4; ++i) SetIfPresent(crop, kCropElements[i], form.crop[i]);
    auto merge = process.child("AutoMergePage");
    SetIfPresent(merge, "Used", OneOrZero(form.mergeUsed));
    // "True" and "False" are the texts both ReadScanProfile and the loader's ToBoolean read back.
    SetIfPresent(merge, "MergePage", form.mergePage ? "True" : "False");
    auto split = process.child("AutoSplitPage");
    SetIfPresent(split, "Used", OneOrZero(form.splitUsed));
    SetIfPresent(split, "SplitNum", form.splitNum);
    SetIfPresent(split, "Direction", form.splitDirection == 0 ? "0" : "1");
    SetIfPresent(process.child("RizUScanner"), "DoubleFaceScan", OneOrZero(form.doubleFaceScan));
}

std::string ScanProfileProblem(const ScanProfileForm& form) {
    if (auto problem = NumberProblem("黑色比例", form.blackScale, 0, 1); !problem.empty())
        return problem;
    const char* sides[] = {"裁边 左", "裁边 右", "裁边 上", "裁边 下"};
    for (int i = 0; i < 4; ++i) {
        if (auto problem = NumberProblem(sides[i], form.crop[i], 0, kInt16Max); !problem.empty())
            return problem;
    }
    return NumberProblem("分割页数", form.splitNum, 1, kInt16Max);
}

}  // namespace quire
