#pragma once
// Thumbnail pictures already made, bounded in bytes, least recently used
// dropped first. A picture is found by its page (file, page number and the
// file's time and size, so a rewritten file misses) or by the digest of the
// page's data, which finds a page again after its file was rewritten around
// it or the page moved. Safe to use from several threads.

#include <QImage>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "scan/viewing/ThumbPicture.h"

namespace quire::viewing {

class ThumbCache {
  public:
    static constexpr std::size_t kDefaultBytes = std::size_t{64} << 20;

    explicit ThumbCache(std::size_t maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}

    std::optional<QImage> Find(const std::string& path, int page, const FileStamp& stamp);
    std::optional<QImage> FindContent(const std::string& digest);
    // `digest` may be empty (pages found by their place only).
    void Put(const std::string& path, int page, const FileStamp& stamp, const std::string& digest,
             const QImage& picture);

    void SetMaxBytes(std::size_t maxBytes);
    std::size_t MaxBytes() const;
    std::size_t Bytes() const;
    std::size_t Count() const;
    void Clear();

  private:
    struct Entry {
        std::string key;
        std::string digest;
        QImage picture;
        std::size_t bytes = 0;
    };
    using Entries = std::list<Entry>;

    static std::string KeyOf(const std::string& path, int page, const FileStamp& stamp);
    void Erase(Entries::iterator it);
    void Trim();

    mutable std::mutex mutex_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    Entries entries_;  // most recently used first
    std::unordered_map<std::string, Entries::iterator> byKey_;
    std::unordered_map<std::string, Entries::iterator> byDigest_;
};

}  // namespace quire::viewing
