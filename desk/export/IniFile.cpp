/*
 * Reads and writes single keys of an INI file by loading all its lines, locating the section and
 * key with Find, and for a write replacing or inserting one line before the whole file goes back
 * through a temporary file. Only the first matching section is searched, and in it the first
 * matching key, both compared without regard to letter case. Lines are kept as read apart from a
 * stripped trailing CR, so comments and other sections survive a write.
 */
#include "desk/export/IniFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace quire {
namespace {

constexpr std::size_t kMaxValueLength = 1024;

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    // Trims spaces, tabs and CR at both ends: "  a b \t" gives "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    // The four-iterator equal also compares lengths, so "Save" and "SaveType" differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<std::string> ReadLines(const std::string& file) {
    std::vector<std::string> lines;
    // A directory or other non-file at the path is an error, not an empty file.
    if (fs::exists(file) && !fs::is_regular_file(file)) {
        throw std::runtime_error(file + " is not a file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // A missing file reads as no lines, so a first write creates it; an existing file that
        // cannot be opened throws.
        if (fs::exists(file)) throw std::runtime_error("cannot read " + file);
        return lines;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Strips the CR of CRLF lines; written lines end in LF only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; any other line gives nothing.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    // Text after the first ']' is ignored, so "[A] x" names A and "[]" names the empty section.
    return Trim(t.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for comments and other lines.
std::optional<std::string> KeyOf(const std::string& line) {
    const std::string t = Trim(line);
    // A line starting with ';' is a comment even when it holds '='.
    if (t.empty() || t.front() == ';') return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

struct Location {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t sectionEnd = 0;  // one past the section's last key line
};

Location Find(const std::vector<std::string>& lines, const std::string& section,
              const std::string& key) {
    Location loc;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionName(lines[i])) {
            // Only the first matching header opens the section; a later duplicate closes it like
            // any other header, so its keys are never seen.
            inside = !loc.sectionLine && SameName(*name, section);
            if (inside) {
                loc.sectionLine = i;
                loc.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inside) continue;
        if (auto k = KeyOf(lines[i])) {
            // sectionEnd follows the last key line, not the last line: for "[S]", "a=1", a blank,
            // "[T]" it is 2, so a new key lands after "a=1", ahead of the blank.
            loc.sectionEnd = i + 1;
            // Only the first matching key counts; later duplicates are left as they are.
            if (!loc.keyLine && SameName(*k, key)) loc.keyLine = i;
        }
    }
    return loc;
}

std::string ValueOf(const std::string& line) {
    // The line holds '=' because KeyOf accepted it.
    std::string value = Trim(line.substr(line.find('=') + 1));
    // Quotes come off only as a matching pair: a value in two double quotes loses them, one
    // opening with a double and closing with a single quote keeps both.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
    return value;
}

void WriteLines(const std::string& file, const std::vector<std::string>& lines) {
    const fs::path target(file);
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    // The old file is replaced only by a rename after the stream reports success, and the
    // temporary is removed when writing fails.
    const fs::path temp = target.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines) out << line << '\n';
        // Flushing first makes buffered write errors show in the stream state checked next.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            throw std::runtime_error("cannot write " + file);
        }
    }
    fs::rename(temp, target);
}

}  // namespace

std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& defaultValue) {
    try {
        const auto lines = ReadLines(file);
        const Location loc = Find(lines, section, key);
        if (loc.keyLine) {
            std::string value = ValueOf(lines[*loc.keyLine]);
            // An empty value is handled like a missing key; the default is returned even when
            // writing it back fails, since that result is ignored.
            if (!value.empty()) return value;
        }
        WriteIniValue(file, section, key, defaultValue);
        return defaultValue;
    } catch (...) {
        // An unreadable file or a path that is not a file gives empty text, not the default.
        return "";
    }
}

bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) {
    try {
        // Refuses an empty section or key, an '=' in the key, and any CR or LF, which would split
        // the entry into more lines.
        if (section.empty() || key.empty() || key.find('=') != std::string::npos ||
            (section + key + value).find_first_of("\r\n") != std::string::npos) {
            return false;
        }
        auto lines = ReadLines(file);
        const Location loc = Find(lines, section, key);
        const std::string entry = key + "=" + value;
        if (loc.keyLine) {
            lines[*loc.keyLine] = entry;
        } else if (loc.sectionLine) {
            // With no key lines in the section, sectionEnd is just past the header, so the entry
            // goes right under it.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(loc.sectionEnd), entry);
        } else {
            // A new section is appended at the end of the file with this key as its only entry.
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
        WriteLines(file, lines);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace quire
