/*
 * Loads the scanner configuration into one ScannerSetting per profile element. The file is read in
 * the encoding it declares and parsed, and the shared Setting/Scanners/Scanner block is read once;
 * every other root element is then read as a profile and given copies of the shared values. Values
 * are converted strictly, and a value that does not convert is recorded and listed to the operator
 * in one warning after the load instead of stopping it. A shared helper, created on first use,
 * serves the program until it is released.
 */
#include "scan/scanning/ScannerSettingHelper.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "barcode/LibraryFolder.h"
#include "scan/scanning/ScannerConfigFile.h"
#include "scan/store/Guard.h"
#include "scan/store/Host.h"
#include "scan/store/WriteLog.h"

namespace {

using quire::Guarded;

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A number as the configuration writes it; anything else is a type mismatch.
double ToNumber(const std::string& text) {
    // Stricter than the dialogs' LeadingNumber: the whole trimmed text must be one finite decimal
    // number, so "", "12abc" and "inf" throw while " +3 " gives 3.
    std::string t = Trim(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        throw std::invalid_argument("类型不匹配: \"" + text + "\"");
    return value;
}

// Whole numbers round half to even, as the file's writer expects of them.
std::int16_t ToInt16(const std::string& text) {
    // nearbyint rounds in the current rounding mode, half to even by default: "2.5" gives 2, "3.5"
    // gives 4. The range is checked after rounding, so "32767.4" passes and "32767.5" overflows.
    double value = std::nearbyint(ToNumber(text));
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        throw std::out_of_range("溢出: \"" + text + "\"");
    return static_cast<std::int16_t>(value);
}

float ToSingle(const std::string& text) { return static_cast<float>(ToNumber(text)); }

// "1" and "0" flags are on only for exactly "1".
bool IsOne(const std::string& text) { return text == "1"; }

// Flags kept as numbers are on for any non-zero number.
bool IsNonZero(const std::string& text) { return ToNumber(text) != 0; }

bool ToBoolean(const std::string& text) {
    std::string t = Trim(text);
    // Case and blanks are ignored for the words, so "TRUE" and " false " are read; anything else
    // must be a number, non-zero for true, and "yes" throws.
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "true") return true;
    if (t == "false") return false;
    return IsNonZero(text);
}

std::string TextOf(const pugi::xml_node& node) { return node.text().get(); }

// The element's place in the file for the operator: "Setting/P/ImageProcess/AutoCrop/Left".
std::string PlaceOf(const pugi::xml_node& node) { return node.path('/').substr(1); }

// A conversion of the element's text; a failure names the element.
template <class Convert>
auto Converted(const pugi::xml_node& node, Convert convert) {
    try {
        // Any failure, overflow included, is rethrown as invalid_argument with the element's place
        // in front, as in "Setting/P/ImageProcess/AutoCrop/Left 溢出: "40000"".
        return convert(TextOf(node));
    } catch (const std::exception& e) {
        throw std::invalid_argument(PlaceOf(node) + " " + e.what());
    }
}

std::int16_t ToInt16(const pugi::xml_node& node) {
    return Converted(node, [](const std::string& t) { return ToInt16(t); });
}
float ToSingle(const pugi::xml_node& node) {
    return Converted(node, [](const std::string& t) { return ToSingle(t); });
}
bool IsNonZero(const pugi::xml_node& node) {
    return Converted(node, [](const std::string& t) { return IsNonZero(t); });
}
bool ToBoolean(const pugi::xml_node& node) {
    return Converted(node, [](const std::string& t) { return ToBoolean(t); });
}

void ReadCrop(const pugi::xml_node& crop, ScannerSetting& s) {
    // Children are visited in file order, so a repeated element's last copy wins and unknown names
    // are ignored. An empty side element throws, since empty text is no number.
    for (auto child : crop.children()) {
        std::string name = child.name();
        if (name == "Used")
            s.ImageProcess_AutoCrop_Used = IsOne(TextOf(child));
        else if (name == "Left")
            s.ImageProcess_AutoCrop_Left = ToInt16(child);
        else if (name == "Up")
            s.ImageProcess_AutoCrop_Up = ToInt16(child);
        else if (name == "Right")
            s.ImageProcess_AutoCrop_Right = ToInt16(child);
        else if (name == "Bottom")
            s.ImageProcess_AutoCrop_Bottom = ToInt16(child);
    }
}

void ReadImageProcess(const pugi::xml_node& process, ScannerSetting& s) {
    for (auto child : process.children()) {
        std::string name = child.name();
        std::string text = TextOf(child);
        // These flags need exactly "1"; AutoSplitPage/Used and DoubleFaceScan take any non-zero
        // number, and MergePage also takes True or False.
        if (name == "AutoRotate") {
            s.ImageProcess_AutoRotate = text;
        } else if (name == "AutoDeskew") {
            s.ImageProcess_AutoDeskew = IsOne(text);
        } else if (name == "AutoClearBlack") {
            s.ImageProcess_AutoClearBlack = IsOne(text);
        } else if (name == "AutoClearBlack_BlackScale") {
            s.ImageProcess_AutoClearBlack_BlackScale = ToSingle(child);
        } else if (name == "AutoClearBlack_AutoCropBlank") {
            s.ImageProcess_AutoClearBlack_AutoCropBlank = IsOne(text);
        } else if (name == "AutoCrop") {
            ReadCrop(child, s);
        } else if (name == "AutoMergePage") {
            for (auto item : child.children()) {
                std::string itemName = item.name();
                if (itemName == "Used")
                    s.ImageProcess_AutoMergePage_Used = IsOne(TextOf(item));
                else if (itemName == "MergePage")
                    s.ImageProcess_AutoMergePage_DoubleScan = ToBoolean(item);
            }
        } else if (name == "AutoSplitPage") {
            for (auto item : child.children()) {
                std::string itemName = item.name();
                if (itemName == "Used")
                    s.ImageProcess_AutoSplitPage_Used = IsNonZero(item);
                else if (itemName == "SplitNum")
                    s.ImageProcess_AutoSplitPage_Num = ToInt16(item);
                else if (itemName == "Direction")
                    s.ImageProcess_AutoSplitPage_Direction = ToInt16(item);
            }
        } else if (name == "RizUScanner") {
            // Only the first DoubleFaceScan is read, unlike the loops where a repeated element's
            // last copy wins.
            if (auto item = child.child("DoubleFaceScan"))
                s.ImageProcess_RizUScanner_DoubleFaceScan = IsNonZero(item);
        }
    }
}

// Reads one profile element; throws at the first value that does not
// convert, leaving what was read before it in `s`.
void ReadProfile(const pugi::xml_node& profile, ScannerSetting& s) {
    // Of the four values read here only Scanner_Duplex lasts: ReadSettings then overwrites
    // ShowScanner, Pixel and Resolution with the shared block's values. A bad ShowScanner or
    // Duplex still stops the profile's reading.
    if (auto scanner = profile.child("Scanner")) {
        for (auto child : scanner.children()) {
            std::string name = child.name();
            if (name == "ShowScanner")
                s.Scanner_ShowScanner = ToInt16(child);
            else if (name == "Duplex")
                s.Scanner_Duplex = ToInt16(child);
            else if (name == "Pixel")
                s.Scanner_Pixel = TextOf(child);
            else if (name == "Resolution")
                s.Scanner_Resolution = TextOf(child);
        }
    }
    if (auto process = profile.child("ImageProcess")) ReadImageProcess(process, s);
}

// A value that does not convert stops the reading of the profile; it is
// logged and kept in ReadError, so that nobody scans with the half read.
void FillScannerSetting(const pugi::xml_node& profile, ScannerSetting& s) {
    // The name is set before any value is read, so a profile whose reading fails still carries its
    // name into the duplicate check and the problem list.
    s.ScannerName = profile.name();
    Guarded("ScannerSettingHelper-FillScannerSetting-", 0, [&] {
        try {
            ReadProfile(profile, s);
        } catch (const std::exception& e) {
            // ReadError is set before the exception leaves, so the setting keeps the reason
            // although its later values stay unread.
            s.ReadError = e.what();
            throw;
        }
        return 0;
    });
}

}  // namespace

ScannerSettingHelper::ScannerSettingHelper()
    : ScannerSettingHelper(quire::LibraryFolder() / "ScannerConfig.xml") {}

// Loading happens at construction, so a missing or damaged file shows its message as soon as the
// helper is made.
ScannerSettingHelper::ScannerSettingHelper(std::filesystem::path file) : file_(std::move(file)) {
    ReLoadScannerSettings();
}

void ScannerSettingHelper::ReLoadScannerSettings() {
    std::error_code ec;
    // Returning here or at the damaged check leaves settings_ and loadError_ as they were, so a
    // failed reload keeps the profiles of the last good one.
    if (!std::filesystem::is_regular_file(file_, ec)) {
        quire::MsgBox("找不到扫描仪配置文件！", quire::kScanTitle, quire::MsgIcon::Error);
        return;
    }
    // Read in the encoding the file declares; the parser is then handed UTF-8.
    const auto read = quire::ReadConfigText(file_);
    pugi::xml_document dom;
    if (!read ||
        !dom.load_buffer(read->text.data(), read->text.size(), pugi::parse_default,
                         read->encoding.empty() ? pugi::encoding_auto : pugi::encoding_utf8) ||
        !dom.document_element()) {
        quire::MsgBox("扫描仪配置文件已损坏！", quire::kScanTitle, quire::MsgIcon::Error);
        return;
    }
    settings_.clear();
    loadError_.clear();
    std::vector<std::string> problems;
    Guarded("ScannerSettingHelper-GetScannerSettingNames-", 0, [&] {
        ReadSettings(dom, problems);
        return 0;
    });
    // The shared block's problems were collected in ReadSettings; the ReadError of each profile in
    // settings_ follows them, in profile order.
    for (const ScannerSetting& setting : settings_) {
        if (!setting.ReadError.empty()) problems.push_back(setting.ReadError);
    }
    // One value that does not read costs only what depends on it; the
    // operator hears which one it is.
    if (!problems.empty()) {
        std::string text = "扫描仪配置文件中有无法读取的值：";
        for (const std::string& problem : problems) text += "\n" + problem;
        quire::MsgBox(text, quire::kScanTitle, quire::MsgIcon::Warning);
    }
}

void ScannerSettingHelper::ReadSettings(const pugi::xml_document& dom,
                                        std::vector<std::string>& problems) {
    // A scanner option that does not convert keeps its empty value and is
    // named; the profiles still load, and LoadError tells scans by profile
    // name not to trust the block.
    auto option = [&](const char* name, auto convert) {
        // An absent element reads as empty text, which no conversion accepts, so a missing shared
        // option is reported like a bad one.
        const std::string text = GetScannerOption(dom, name);
        try {
            return convert(text);
        } catch (const std::exception& e) {
            const std::string problem =
                std::string("Setting/Scanners/Scanner/") + name + " " + e.what();
            ::WriteLog("ScannerSettingHelper-GetScannerSettingNames-" + problem, quire::kScanTitle);
            if (loadError_.empty()) loadError_ = problem;
            problems.push_back(problem);
            // The failed option falls back to the result type's zero: 0 for the int16 values, 0.0f
            // for the margins.
            return decltype(convert(text)){};
        }
    };
    const auto toInt16 = [](const std::string& t) { return ToInt16(t); };
    const auto toSingle = [](const std::string& t) { return ToSingle(t); };
    const auto showScanner = option("ShowScanner", toInt16);
    // Pixel and Resolution are kept as text but must be whole numbers here; going through ToInt16
    // and to_string turns "300.0" into "300" and a failure into "0".
    const std::string pixel = std::to_string(option("Pixel", toInt16));
    const std::string resolution = std::to_string(option("Resolution", toInt16));
    const auto autoFeed = option("AutoFeed", toInt16);
    const float left = option("LMargin", toSingle);
    const float top = option("TMargin", toSingle);
    const float right = option("WMargin", toSingle);
    const float bottom = option("HMargin", toSingle);
    // Only element children of the root are profiles; other node types and the Scanners block are
    // skipped.
    for (auto profile : dom.document_element().children()) {
        if (profile.type() != pugi::node_element || std::string(profile.name()) == "Scanners")
            continue;
        ScannerSetting setting;
        FillScannerSetting(profile, setting);
        // The same shared values go into every profile; AutoFeed and the margins come only from
        // here.
        setting.Scanner_ShowScanner = showScanner;
        setting.Scanner_Pixel = pixel;
        setting.Scanner_Resolution = resolution;
        setting.Scanner_AutoFeed = autoFeed;
        setting.Scanner_LMargin = left;
        setting.Scanner_TMargin = top;
        setting.Scanner_WMargin = right;
        setting.Scanner_HMargin = bottom;
        // A linear search over the profiles kept so far, which makes the first of two equal names
        // win.
        if (GetScannerSetting(setting.ScannerName)) {
            // The first of two profiles of one name is the one kept.
            const std::string problem = "扫描预设置名称重复: " + setting.ScannerName;
            ::WriteLog("ScannerSettingHelper-GetScannerSettingNames-" + problem, quire::kScanTitle);
            if (loadError_.empty()) loadError_ = problem;
            problems.push_back(problem);
            continue;
        }
        settings_.push_back(std::move(setting));
    }
}

std::optional<ScannerSetting> ScannerSettingHelper::GetScannerSetting(
    const std::string& sSettingName) const {
    for (const auto& s : settings_) {
        if (s.ScannerName == sSettingName) return s;
    }
    return std::nullopt;
}

std::string ScannerSettingHelper::GetScannerOption(const pugi::xml_document& domSetting,
                                                   const std::string& sNodeName) const {
    return Guarded("ScannerSettingHelper-GetScannerOption-", std::string(), [&] {
        pugi::xml_node node = domSetting.child("Setting").child("Scanners").child("Scanner");
        // A name may reach deeper ("AutoCrop/Used"); it never leaves the block.
        std::string rest = sNodeName;
        // Each slash-separated part descends one child; a missing part ends the walk with an empty
        // node and so gives empty text.
        while (node && !rest.empty()) {
            auto slash = rest.find('/');
            node = node.child(rest.substr(0, slash).c_str());
            rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        }
        return node ? std::string(node.text().get()) : std::string();
    });
}

const std::vector<PageSizeRow>& PageSizeTable() {
    // Each frame gives left, top, right and bottom in inches, the last two being the label's
    // millimetres converted (210 mm is 8.27). The custom row's empty frame is what PageSizeFrame
    // treats as no fixed frame, and a form's pageSize indexes this order.
    static const std::vector<PageSizeRow> table = {
        {"A3 - 297 x 420", "0,0,11.69,16.54"},
        {"A4 - 210 x 297", "0,0,8.27,11.69"},
        {"A5 - 148 x 210", "0,0,5.83,8.27"},
        {"A5 (Rotated) - 210 x 148", "0,0,8.27,5.83"},
        {"A6 - 105 x 148", "0,0,4.14,5.83"},
        {"A6 (Rotated) - 148 x 105", "0,0,5.83,4.14"},
        {"B5 (ISO) - 176 x 250", "0,0,6.93,9.84"},
        {"B5 (JIS) - 182 x 257", "0,0,7.17,10.12"},
        {"B6 (ISO) - 125 x 176", "0,0,4.92,6.93"},
        {"B6 (ISO) (Rotated) - 176 x 125", "0,0,6.93,4.92"},
        {"B6 (JIS) - 128 x 182", "0,0,5.06,7.17"},
        {"B6 (JIS) (Rotated) - 182 x 128", "0,0,7.17,5.06"},
        {"Legal - 8.5 x 14 inch", "0,0,8.5,14"},
        {"Letter - 8.5 x 11 inch", "0,0,8.5,11"},
        {"自定义", ""},
    };
    return table;
}

namespace quire {

namespace {
std::unique_ptr<ScannerSettingHelper>& SharedHelperSlot() {
    static std::unique_ptr<ScannerSettingHelper> helper;
    return helper;
}
}  // namespace

ScannerSettingHelper& SharedScannerSettingHelper() {
    auto& slot = SharedHelperSlot();
    // The first call, and the first after a release, constructs the helper and so reads the file
    // anew.
    if (!slot) slot = std::make_unique<ScannerSettingHelper>();
    return *slot;
}

// Destroys the helper; a reference returned before this call must not be used after it.
void ReleaseScannerSettingHelper() { SharedHelperSlot().reset(); }

}  // namespace quire
