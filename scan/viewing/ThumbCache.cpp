/*
 * Keeps thumbnail pictures in one list ordered by last use, with two hash maps holding iterators
 * into it: one by a key built from path, page and file stamp, and one by content digest. Every
 * public method takes the one mutex; Erase and Trim expect it to be held already. bytes_ is the
 * sum of each entry's cost, and after each insertion or limit change Trim drops entries from the
 * least recently used end until the sum fits. A digest points to at most one entry, the newest one
 * stored with it.
 */
#include "scan/viewing/ThumbCache.h"

#include <iterator>

namespace quire::viewing {
namespace {

// What an entry costs beyond its pixels: the entry, its keys and the
// picture's header.
constexpr std::size_t kEntryOverhead = 256;

}  // namespace

// The fields are joined with NUL characters, so page 1 with time 23 and page 12 with time 3 give
// different keys. Because the stamp is part of the key, a rewritten file misses.
std::string ThumbCache::KeyOf(const std::string& path, int page, const FileStamp& stamp) {
    return path + '\0' + std::to_string(page) + '\0' + std::to_string(stamp.changed) + '\0' +
           std::to_string(stamp.size);
}

std::optional<QImage> ThumbCache::Find(const std::string& path, int page, const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    const auto found = byKey_.find(KeyOf(path, page, stamp));
    if (found == byKey_.end()) return std::nullopt;
    // splice moves the node to the front without copying it and without invalidating the iterators
    // held in byKey_ and byDigest_; being at the front keeps it from being trimmed next.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->picture;
}

std::optional<QImage> ThumbCache::FindContent(const std::string& digest) {
    if (digest.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = byDigest_.find(digest);
    if (found == byDigest_.end()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->picture;
}

void ThumbCache::Put(const std::string& path, int page, const FileStamp& stamp,
                     const std::string& digest, const QImage& picture) {
    std::lock_guard lock(mutex_);
    std::string key = KeyOf(path, page, stamp);
    // Storing the same place again replaces the old entry and its bytes instead of leaving a
    // second one behind.
    if (const auto old = byKey_.find(key); old != byKey_.end()) Erase(old->second);
    // The same data under a new place: the older entry names it no longer.
    if (!digest.empty()) {
        if (const auto old = byDigest_.find(digest); old != byDigest_.end()) {
            // The older entry keeps its place key but loses its digest, so erasing it later cannot
            // remove the new entry's byDigest_ slot.
            old->second->digest.clear();
            byDigest_.erase(old);
        }
    }
    const std::size_t bytes = static_cast<std::size_t>(picture.sizeInBytes()) + key.size() +
                              digest.size() + kEntryOverhead;
    entries_.push_front(Entry{std::move(key), digest, picture, bytes});
    byKey_[entries_.front().key] = entries_.begin();
    if (!digest.empty()) byDigest_[digest] = entries_.begin();
    bytes_ += bytes;
    // Trim can drop the new entry itself when its cost alone is more than maxBytes_.
    Trim();
}

// Both maps are cleaned before the node goes, because they hold iterators into it; the digest map
// is touched only while this entry still owns a digest.
void ThumbCache::Erase(Entries::iterator it) {
    byKey_.erase(it->key);
    if (!it->digest.empty()) byDigest_.erase(it->digest);
    bytes_ -= it->bytes;
    entries_.erase(it);
}

// Drops entries from the back, the least recently used end; a limit of zero empties the cache.
void ThumbCache::Trim() {
    while (bytes_ > maxBytes_ && !entries_.empty()) Erase(std::prev(entries_.end()));
}

void ThumbCache::SetMaxBytes(std::size_t maxBytes) {
    std::lock_guard lock(mutex_);
    maxBytes_ = maxBytes;
    Trim();
}

std::size_t ThumbCache::MaxBytes() const {
    std::lock_guard lock(mutex_);
    return maxBytes_;
}

std::size_t ThumbCache::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t ThumbCache::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ThumbCache::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    byKey_.clear();
    byDigest_.clear();
    bytes_ = 0;
}

}  // namespace quire::viewing
