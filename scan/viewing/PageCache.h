#pragma once
// Decoded pages of the documents on show, kept for the next look: the last
// few pages used, bounded in number and in bytes, and pages asked for ahead
// of time, decoded on a worker thread. A page is known by its file, its
// number and the file's size and time of last change, so a page whose file
// was rewritten is decoded again.

#include <leptonica/allheaders.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quire::viewing {

// A decoded page, shared between the cache and the panes that show it and
// never changed once made.
using PagePix = std::shared_ptr<PIX>;

class PageCache {
  public:
    static constexpr std::size_t kDefaultPages = 6;
    static constexpr std::size_t kDefaultBytes = std::size_t{192} << 20;

    explicit PageCache(std::size_t maxPages = kDefaultPages, std::size_t maxBytes = kDefaultBytes);
    // Waits for the page being decoded ahead, if any.
    ~PageCache();
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The decoded page: from the cache, from a decoding ahead in progress
    // (waited for), or decoded now on the calling thread. Throws what
    // decoding throws; a failure is not kept.
    PagePix Get(const std::string& path, int page);
    // Decodes the page on the worker thread unless it is cached or under
    // way. Failures are dropped here; Get reports them.
    void Prefetch(const std::string& path, int page);
    // Whether the page is cached and decoded (not merely under way).
    bool IsReady(const std::string& path, int page) const;
    // Blocks until no decoding ahead is queued or running.
    void WaitIdle();
    void Clear();
    // Drops every page of the file. An edit can rewrite a file within the
    // resolution of its change time and keep its size (a page move does),
    // so whoever edits a file says so here.
    void Forget(const std::string& path);

    std::size_t PageCount() const;
    // Pages decoded so far, by Get or ahead of time.
    int Decodes() const;

  private:
    struct Key {
        std::string path;
        int page = 0;
        std::int64_t changed = 0;
        std::uintmax_t size = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        std::shared_future<PagePix> pix;
    };
    struct Job {
        Key key;
        std::promise<PagePix> promise;
    };

    static Key KeyOf(const std::string& path, int page);
    PagePix Decode(const Key& key);
    std::list<Entry>::iterator Find(const Key& key);
    void Trim();
    void Work(std::stop_token stop);

    const std::size_t maxPages_;
    const std::size_t maxBytes_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::list<Entry> entries_;  // most recently used first
    std::deque<Job> jobs_;
    bool working_ = false;
    int decodes_ = 0;
    std::jthread worker_;
};

}  // namespace quire::viewing
