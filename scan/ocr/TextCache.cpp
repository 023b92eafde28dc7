/*
 * Keeps recognised page text in a file of one line per page, looked up by a page digest together
 * with the recognition languages. Store appends one tab-separated record with a single write and
 * also keeps it in memory. Find first parses whatever the file has gained since its last read, so
 * records appended by other programs become visible, then looks the key up in memory. Lines that
 * fail to parse are skipped, and a later record for the same key replaces an earlier one. Both
 * methods hold the same mutex.
 */
#include "scan/ocr/TextCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>

namespace quire::ocr {
namespace {

// Fields are separated by tabs; recognised words hold no blank.
constexpr char kSep = '\t';
// Every record starts with this field; ParseRecord rejects any line that does not.
constexpr const char* kMagic = "T1";

// Splits at every tab and keeps empty fields: "a\t\tb" gives three fields, the middle one empty,
// and a line without a tab gives one field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const auto tab = line.find(kSep, start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// The whole text must be a number: "12x", an empty field or a value out of int range fails.
bool ToInt(const std::string& text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The in-memory map key, so the same digest under other languages is a separate entry.
std::string Key(const std::string& digest, const std::string& languages) {
    return digest + "|" + languages;
}

}  // namespace

// Two running 64-bit hashes over the bytes, plus the total length, so both the bytes and the order
// of the Add calls change the digest.
void PageDigest::Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < size; ++k) {
        a_ = (a_ ^ bytes[k]) * 0x100000001b3ull;
        b_ = (b_ + bytes[k] + 1) * 0xff51afd7ed558ccdull;
        b_ ^= b_ >> 29;
    }
    size_ += size;
}

// The two hashes as 16 hex digits each, then '-' and the byte count in hex; 64 bytes hold the
// longest form.
std::string PageDigest::Hex() const {
    char text[64];
    std::snprintf(text, sizeof text, "%016llx%016llx-%llx", static_cast<unsigned long long>(a_),
                  static_cast<unsigned long long>(b_), static_cast<unsigned long long>(size_));
    return text;
}

// Fields: T1, digest, languages, width, height, word count, then left, top, right, bottom and text
// for each word, then E; one word gives 12 fields.
std::string FormatRecord(const std::string& digest, const std::string& languages,
                         const PageText& text) {
    std::string line = std::string(kMagic) + kSep + digest + kSep + languages + kSep +
                       std::to_string(text.width) + kSep + std::to_string(text.height) + kSep +
                       std::to_string(text.words.size());
    for (const OcrWord& w : text.words) {
        line += kSep + std::to_string(w.left) + kSep + std::to_string(w.top) + kSep +
                std::to_string(w.right) + kSep + std::to_string(w.bottom) + kSep + w.text;
    }
    // The field count closes the record, so that a record cut short is told
    // from a whole one.
    line += kSep + std::string("E");
    return line;
}

std::optional<std::pair<std::string, PageText>> ParseRecord(const std::string& line) {
    const std::vector<std::string> f = Fields(line);
    // Seven is the smallest record: six header fields plus the closing E.
    if (f.size() < 7 || f[0] != kMagic || f.back() != "E") return std::nullopt;
    PageText text;
    int count = 0;
    // The size must match the count exactly: a count of 2 needs 7 + 10 = 17 fields.
    if (!ToInt(f[3], text.width) || !ToInt(f[4], text.height) || !ToInt(f[5], count) || count < 0 ||
        f.size() != 7 + 5 * static_cast<std::size_t>(count)) {
        return std::nullopt;
    }
    for (int k = 0; k < count; ++k) {
        const std::size_t at = 6 + 5 * static_cast<std::size_t>(k);
        OcrWord w;
        if (!ToInt(f[at], w.left) || !ToInt(f[at + 1], w.top) || !ToInt(f[at + 2], w.right) ||
            !ToInt(f[at + 3], w.bottom) || f[at + 4].empty()) {
            return std::nullopt;
        }
        w.text = f[at + 4];
        text.words.push_back(std::move(w));
    }
    return std::make_pair(Key(f[1], f[2]), std::move(text));
}

std::filesystem::path TextCache::FileFor(const std::filesystem::path& document) {
    return std::filesystem::absolute(document).parent_path() / kTextCacheName;
}

TextCache::TextCache(std::filesystem::path file) : file_(std::move(file)) {}

void TextCache::ReadNew() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    if (ec) return;
    // readUpTo_ is the byte offset up to which whole lines were already parsed.
    if (size < readUpTo_) {
        // Replaced by a shorter file: read it anew.
        pages_.clear();
        readUpTo_ = 0;
    }
    if (size == readUpTo_) return;
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(readUpTo_));
    std::string line;
    std::uintmax_t at = readUpTo_;
    while (std::getline(in, line)) {
        // A last line without its end may still be being written.
        if (in.eof()) break;
        // The offset counts each line and its newline, so an unfinished last line is read again on
        // the next call.
        at += line.size() + 1;
        if (auto record = ParseRecord(line)) pages_[record->first] = std::move(record->second);
    }
    readUpTo_ = at;
}

std::optional<PageText> TextCache::Find(const std::string& digest, const std::string& languages) {
    std::lock_guard lock(mutex_);
    ReadNew();
    const auto found = pages_.find(Key(digest, languages));
    if (found == pages_.end()) return std::nullopt;
    return found->second;
}

bool TextCache::Store(const std::string& digest, const std::string& languages,
                      const PageText& text) {
    const std::string line = FormatRecord(digest, languages, text) + "\n";
    std::lock_guard lock(mutex_);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write: appends of other programs land before or after it, not
    // inside it.
    const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
    // On a short write the page is not kept in memory and false is returned.
    if (n != static_cast<ssize_t>(line.size())) return false;
    pages_[Key(digest, languages)] = text;
    return true;
}

}  // namespace quire::ocr
