/*
 * Reads and writes the remembered scanner as INI text with one [Scanner] section of key=value
 * lines. Loading trims each line, skips blanks and ';' or '#' comments, matches keys in any case
 * and takes only keys inside a [Scanner] section. Saving checks every value, then writes all five
 * keys in a fixed order with one atomic write. Values that pass the check read back unchanged.
 */
#include "scan/scanning/ScannerChoice.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "scan/imaging/AtomicFile.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

// For example, " \tab\r\n" gives first 2 and last 3, so substr(2, 2) returns "ab"; a text of
// blanks only returns empty.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A line break would split the value across lines, and blanks at either end would be trimmed on
// load, so either one would read back as a different value.
void CheckValue(const char* key, const std::string& value) {
    const bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control || value != Trimmed(value)) {
        throw std::runtime_error(std::string("the scanner's ") + key +
                                 " cannot be remembered: it holds a line break, a control "
                                 "character or surrounding blanks");
    }
}

}  // namespace

std::optional<RememberedScanner> LoadScannerChoice(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    RememberedScanner choice;
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = Trimmed(line);
        if (text.empty() || text.front() == ';' || text.front() == '#') continue;
        if (text.front() == '[') {
            // Any other section header turns matching off, and a later [Scanner] header turns it
            // back on.
            inSection = Lower(text) == "[scanner]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inSection || equals == std::string::npos) continue;
        const std::string key = Lower(Trimmed(text.substr(0, equals)));
        const std::string value = Trimmed(text.substr(equals + 1));
        // A key that occurs twice keeps its last value.
        if (key == "device") choice.device.name = value;
        if (key == "vendor") choice.device.vendor = value;
        if (key == "model") choice.device.model = value;
        if (key == "type") choice.device.type = value;
        if (key == "serial") choice.serial = value;
    }
    // Without a device name the choice is unusable, even when the vendor, model or serial were
    // read.
    if (choice.device.name.empty()) return std::nullopt;
    return choice;
}

void SaveScannerChoice(const fs::path& file, const RememberedScanner& choice) {
    const std::pair<const char*, const std::string*> values[] = {{"Device", &choice.device.name},
                                                                 {"Vendor", &choice.device.vendor},
                                                                 {"Model", &choice.device.model},
                                                                 {"Type", &choice.device.type},
                                                                 {"Serial", &choice.serial}};
    std::string text = "[Scanner]\n";
    for (const auto& [key, value] : values) {
        // The check throws before anything is written, so a refused value leaves the old file
        // unchanged.
        CheckValue(key, *value);
        text += std::string(key) + "=" + *value + "\n";
    }
    imaging::WriteFileAtomically(file, text.data(), text.size());
}

}  // namespace quire
