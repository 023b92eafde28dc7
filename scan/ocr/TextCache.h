#pragma once
// Recognised text kept beside the documents of a folder (a batch), one
// record per page keyed by a digest of the page's encoded data and the
// languages it was read with: an export after a page edit recognises only
// the pages that changed. The file is only ever appended to, one complete
// record per write, so that two programs exporting from one batch add to it
// side by side; a record cut short by a crash is skipped when read. It is
// kept out of the document index, which other programs read.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scan/ocr/OcrPlugin.h"

namespace quire::ocr {

inline constexpr const char* kTextCacheName = "ocr-text.cache";

struct PageText {
    int width = 0;
    int height = 0;
    std::vector<OcrWord> words;
};

// A digest of bytes, as hexadecimal text.
class PageDigest {
  public:
    void Add(const void* data, std::size_t size);
    void Add(std::uint64_t value) { Add(&value, sizeof value); }
    std::string Hex() const;

  private:
    std::uint64_t a_ = 0xcbf29ce484222325ull;  // FNV-1a
    std::uint64_t b_ = 0x9e3779b97f4a7c15ull;  // a second, differently mixed sum
    std::uint64_t size_ = 0;
};

class TextCache {
  public:
    // The cache file of the folder that holds `document`.
    static std::filesystem::path FileFor(const std::filesystem::path& document);

    explicit TextCache(std::filesystem::path file);

    // The text of the page with this digest, read with these languages.
    // Picks up what other programs appended since the last look.
    std::optional<PageText> Find(const std::string& digest, const std::string& languages);
    // Appends the page's record. A cache that cannot be written costs only
    // time: false, nothing thrown.
    bool Store(const std::string& digest, const std::string& languages, const PageText& text);

  private:
    void ReadNew();

    std::filesystem::path file_;
    std::mutex mutex_;
    std::uintmax_t readUpTo_ = 0;
    std::map<std::string, PageText> pages_;  // digest + "|" + languages
};

// The record of a page as stored, without its line end; and back. Parse
// returns nothing for a record that is not whole.
std::string FormatRecord(const std::string& digest, const std::string& languages,
                         const PageText& text);
std::optional<std::pair<std::string, PageText>> ParseRecord(const std::string& line);

}  // namespace quire::ocr
