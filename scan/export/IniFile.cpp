/*
 * Implements IniFile on a vector of lines kept as read, minus a leading byte-order mark and any
 * trailing carriage return. Get and Set both go through Find, which locates the first section with
 * the name and the first key in it. Set edits or adds only one line, so comments and other lines
 * survive. Save renders the lines with newline endings and replaces the file through a temporary
 * file, keeping an existing file's mode. ReadIniValue and WriteIniValue wrap one read, or one
 * read-set-save, and turn any thrown failure into empty text or false.
 */
#include "scan/export/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "scan/store/FileHelpers.h"
#include "scan/store/TempFile.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The four-iterator std::equal also requires equal lengths; only ASCII letters fold, and other
// bytes must match exactly.
bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

[[noreturn]] void Fail(const std::string& what, const std::string& file, int error) {
    throw IniError(what + " " + file + ": " + std::strerror(error));
}

// "[name]" gives name; any other line gives nothing.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    // Text after the first ']' is ignored, so "[a]x" names a, and "[]" names the empty section.
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for comments and other lines.
std::optional<std::string> KeyOf(const std::string& line) {
    const std::string t = Trim(line);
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
            // Only the first section with the name is used. Any later header, including a repeat
            // of that name, ends it, and keys under a repeated section are never found.
            inside = !loc.sectionLine && SameName(*name, section);
            if (inside) {
                loc.sectionLine = i;
                loc.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inside) continue;
        if (auto k = KeyOf(lines[i])) {
            // Moves past key lines only, so a key that Set adds goes after the section's last key
            // and before any blank or comment lines that follow it; a section with no keys gets it
            // right after its header.
            loc.sectionEnd = i + 1;
            if (!loc.keyLine && SameName(*k, key)) loc.keyLine = i;
        }
    }
    return loc;
}

std::string ValueOf(const std::string& line) {
    std::string value = Trim(line.substr(line.find('=') + 1));
    // A value wrapped in a matching pair of double or single quotes loses them; a lone quote or
    // mismatched ends stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

// The file a path names, through any chain of symbolic links, so that
// saving replaces that file and keeps the links.
fs::path FileBehindLinks(const fs::path& path) {
    fs::path current = path;
    // Relative link targets resolve against the link's own folder; a dangling link yields its
    // target, so saving creates the file the link names.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw IniError("cannot save " + path.string() + ": too many symbolic links");
}

// Writes all of `text` to the descriptor. False on failure (errno set).
bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            // An interrupted write is retried, and short writes advance through the rest.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    const auto st = fs::status(path_, ec);
    // Checked before ec because a missing file can also set ec; missing reads as an empty file.
    if (st.type() == fs::file_type::not_found) return;
    if (ec) Fail("cannot read", path_, ec.value());
    if (!fs::is_regular_file(st)) throw IniError("cannot read " + path_ + ": not a file");
    std::ifstream in(path_, std::ios::binary);
    if (!in) Fail("cannot read", path_, errno);
    std::string line;
    while (std::getline(in, line)) {
        if (lines_.empty() && line.starts_with(kByteOrderMark)) {
            byteOrderMark_ = true;
            line.erase(0, kByteOrderMark.size());
        }
        // CRLF files read as plain lines; Save writes only '\n', so such a file comes back with LF
        // endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
    if (in.bad()) Fail("cannot read", path_, errno);
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    const Location loc = Find(lines_, section, key);
    if (!loc.keyLine) return std::nullopt;
    return ValueOf(lines_[*loc.keyLine]);
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    if (section.empty() || key.empty() || key.find('=') != std::string::npos ||
        (section + key + value).find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        throw IniError("cannot save " + key + " in " + path_ +
                       ": the name or the value would break the file's lines");
    }
    const Location loc = Find(lines_, section, key);
    const std::string entry = key + "=" + value;
    if (loc.keyLine) {
        lines_[*loc.keyLine] = entry;
    } else if (loc.sectionLine) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(loc.sectionEnd), entry);
    } else {
        lines_.push_back("[" + section + "]");
        lines_.push_back(entry);
    }
}

void IniFile::Save() const {
    const fs::path target = FileBehindLinks(path_);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        // access alone passes for root on any file, so a mode with no write bit at all is refused
        // separately.
        const bool noWriteBit = (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        if (noWriteBit || ::access(target.c_str(), W_OK) != 0) {
            throw IniError("cannot save " + path_ + ": the file is read-only");
        }
    } else if (errno != ENOENT) {
        Fail("cannot save", path_, errno);
    }
    std::string text(byteOrderMark_ ? kByteOrderMark : "");
    for (const auto& line : lines_) text += line + "\n";

    std::optional<TempFile> temp;
    try {
        if (target.has_parent_path()) fs::create_directories(target.parent_path());
        temp.emplace(target);
    } catch (const fs::filesystem_error& e) {
        Fail("cannot save", path_, e.code().value());
    } catch (const std::system_error& e) {
        Fail("cannot save", path_, e.code().value());
    }
    const int fd = temp->fd();
    bool ok = WriteAll(fd, text);
    if (ok && exists) {
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits, so the replacement
        // takes the old file's mode.
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
        // Only root can give the file back its owner; anyone else owns it.
        if (ok && ::geteuid() == 0) ok = ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
    }
    // The data is flushed before the rename, so the rename does not publish unflushed content.
    ok = ok && ::fsync(fd) == 0;
    // errno is saved before Close, which can change it, so the reported failure is the write's
    // own.
    const int error = errno;
    temp->Close();
    if (ok && ::rename(temp->path().c_str(), target.c_str()) == 0) {
        // Release comes only after a successful rename; on every other path temp stays unreleased.
        temp->Release();
        return;
    }
    const int failure = ok ? errno : error;
    Fail("cannot save", path_, failure);
}

std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key, const std::string& defaultValue) {
    try {
        IniFile ini(file);
        // An empty value counts as missing and gets the default too.
        if (auto value = ini.Get(section, key); value && !value->empty()) return *value;
        // The value read stands even when it cannot be written back.
        WriteIniValue(file, section, key, defaultValue);
        return defaultValue;
    } catch (...) {
        return "";
    }
}

bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) {
    try {
        IniFile ini(file);
        ini.Set(section, key, value);
        ini.Save();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace quire
