/*
 * Fills the calling thread's two engine settings from BarcodeConfig.xml. StartBarcodeLibrary runs
 * LoadBarcodeConfig at most once per thread; that parses the file from the library folder and
 * hands the document to the two Init functions. Each Init reads attributes by name, falling back
 * to the literal defaults, converts them with the number readers and stores them in the
 * thread_local config. GetBarcodeType carries its own guard, so a bad type logs its own line,
 * gives 0, and does not stop the Init that asked for it.
 */
#include "barcode/BarcodeConfig.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "barcode/BarcodeGuard.h"
#include "barcode/LibraryFolder.h"

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Empty or all-blank text trims to empty, which ToNumber then refuses.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Reads a decimal number the way the settings have always been written
// ("15", "0.07", " 5 "); anything else is a type mismatch.
double ToNumber(const std::string& text) {
    std::string t = Trimmed(text);
    // from_chars does not accept a leading '+', so one is stripped here: " +5 " reads as 5, while
    // "++5" still fails.
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text must be consumed, so "15px" fails; isfinite refuses "inf" and "nan",
    // which from_chars accepts; too large a value shows up as a non-zero ec.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a number");
    }
    return value;
}

// Whole numbers round half to even, as the settings' old readers did.
template <class Int>
Int ToWhole(const std::string& text) {
    const double value = std::nearbyint(ToNumber(text));
    // The range is checked after rounding: for int16_t "32767.4" gives 32767, but "32767.5" rounds
    // to 32768 and overflows.
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
        throw std::out_of_range("Overflow: \"" + text + "\" is out of range");
    }
    return static_cast<Int>(value);
}

float ToSingle(const std::string& text) {
    const double value = ToNumber(text);
    // Larger magnitudes are refused rather than becoming infinity; smaller ones take the nearest
    // float, so 0.07 is stored slightly off.
    if (std::fabs(value) > std::numeric_limits<float>::max()) {
        throw std::out_of_range("Overflow: \"" + text + "\" is out of range");
    }
    return static_cast<float>(value);
}

// "true"/"false" in any case, or a number (non-zero is true).
bool ToBoolean(const std::string& text) {
    const std::string t = Trimmed(text);
    auto equalsNoCase = [&](const char* word) {
        const std::string w = word;
        if (t.size() != w.size()) return false;
        for (size_t i = 0; i < t.size(); ++i) {
            // The words are lower case, so only the input is lowered: "TRUE" and "True" both
            // match.
            if (std::tolower(static_cast<unsigned char>(t[i])) != w[i]) return false;
        }
        return true;
    };
    if (equalsNoCase("true")) return true;
    if (equalsNoCase("false")) return false;
    try {
        // Any number works: "0.5" is true, "0" and "-0" false; words like "yes" fail.
        return ToNumber(t) != 0;
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a boolean");
    }
}

// The shortest text that reads back as the same single-precision number.
std::string SingleToText(float value) {
    char buffer[32];
    // 32 bytes hold any float's shortest form; 0.72f comes back as "0.72".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

PegasusEngineConfig& ThePegasusEngineConfig() {
    // Each thread starts from the class defaults, and settings loaded on one thread are never seen
    // by another.
    thread_local PegasusEngineConfig config;
    return config;
}

EymEngineConfig& TheEymEngineConfig() {
    thread_local EymEngineConfig config;
    return config;
}

void StartBarcodeLibrary() {
    thread_local bool started = false;
    if (started) return;
    // The flag is set before loading, so a load that throws is not tried again on this thread.
    started = true;
    LoadBarcodeConfig();
}

void LoadBarcodeConfig() {
    pugi::xml_document document;
    // The folder is read at load time, so SetLibraryFolder must run before a thread's first call
    // to affect that thread.
    const auto path = quire::LibraryFolder() / kBarcodeConfigFile;
    if (!document.load_file(path.c_str())) document.reset();
    // Each Init has its own guard, so a failure in the first still lets the second run.
    InitEymEngineConfig(document);
    InitPegasusEngineConfig(document);
}

std::string GetAttributeValue(pugi::xml_node node, const char* name,
                              const std::string& defaultValue) {
    if (!node) return defaultValue;
    const pugi::xml_attribute attribute = node.attribute(name);
    // An attribute that is present but empty gives "", not the default, and that then fails
    // conversion.
    return attribute ? std::string(attribute.value()) : defaultValue;
}

void InitEymEngineConfig(const pugi::xml_document& document) {
    quire::BarcodeGuarded("InitEymEngineConfig", 0, [&] {
        const pugi::xml_node element = document.child("Configure").child("EymBarcodeEngine");
        EymEngineConfig& config = TheEymEngineConfig();
        // Assignment order matters: the first value that fails to convert leaves it and every
        // later setting unchanged.
        config.SearchGranularity =
            ToWhole<std::int32_t>(GetAttributeValue(element, "SearchGranularity", "15"));
        config.ContrastSensitivity =
            ToSingle(GetAttributeValue(element, "ContrastSensitivity", "0.07"));
        config.MaxNumberBarcode =
            ToWhole<std::int32_t>(GetAttributeValue(element, "MaxNumberBarcode", "5"));
        config.ConfidenceThreshold =
            SingleToText(ToSingle(GetAttributeValue(element, "ConfidenceThreshold", "0.72")));
        config.BarcodeType = std::to_string(GetBarcodeType(element));
        return 0;
    });
}

void InitPegasusEngineConfig(const pugi::xml_document& document) {
    quire::BarcodeGuarded("InitPegasusEngineConfig", 0, [&] {
        const pugi::xml_node element = document.child("Configure").child("PegasusBarcodeEngine");
        PegasusEngineConfig& config = ThePegasusEngineConfig();
        config.BarcodeOrientation =
            ToWhole<std::int16_t>(GetAttributeValue(element, "BarcodeOrientation", "0"));
        config.MaxNumberBarcode =
            ToWhole<std::int32_t>(GetAttributeValue(element, "MaxNumberBarcode", "5"));
        config.BarcodeType = std::to_string(GetBarcodeType(element));
        return 0;
    });
}

std::int16_t GetBarcodeType(pugi::xml_node element) {
    return quire::BarcodeGuarded("GetBarcodeType", std::int16_t{0}, [&]() -> std::int16_t {
        // This logs "GetBarcodeType --the engine element is missing" and gives 0.
        if (!element) throw std::runtime_error("the engine element is missing");
        const auto children = element.children();
        // Every child node counts, comments and text included.
        if (std::distance(children.begin(), children.end()) < 11) return 0;
        for (const pugi::xml_node child : children) {
            // The first enabled child in document order wins. Children without Enabled, and
            // non-element nodes, count as not enabled. An Enabled or Value that does not convert
            // makes the whole result 0.
            if (ToBoolean(GetAttributeValue(child, "Enabled", "false"))) {
                return ToWhole<std::int16_t>(GetAttributeValue(child, "Value", "4"));
            }
        }
        return 0;
    });
}
