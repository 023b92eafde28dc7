/*
 * Keeps decoded screen images of document pages, most recently used first, so pages can be shown
 * and prefetched without decoding them twice. Each entry holds a shared future. Get decodes a
 * missing page on the calling thread, while Prefetch queues a job that a background thread
 * decodes. Both publish the entry before decoding, so a second request for the same page waits on
 * it. Entries, jobs and counters share one mutex, which is released while decoding, and Trim drops
 * the least recently used entries once a page or byte limit is passed.
 */
#include "scan/viewing/PageCache.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "scan/imaging/ScreenImage.h"
#include "scan/store/Host.h"

namespace quire::viewing {
namespace {

bool Ready(const std::shared_future<PagePix>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Pending or failed decodes count as 0 bytes. A ready page counts 4 bytes per word of each row, so
// 500 words per line and 1000 rows give 2,000,000 bytes.
std::size_t BytesOf(const std::shared_future<PagePix>& f) {
    if (!Ready(f)) return 0;
    try {
        const PagePix pix = f.get();
        return pix ? std::size_t{4} * pixGetWpl(pix.get()) * pixGetHeight(pix.get()) : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

// A page limit of 0 is raised to 1. The worker thread starts here and runs Work until stopped.
PageCache::PageCache(std::size_t maxPages, std::size_t maxBytes)
    : maxPages_(std::max<std::size_t>(maxPages, 1)),
      maxBytes_(maxBytes),
      worker_([this](std::stop_token stop) { Work(stop); }) {}

// Waking the worker lets its stop-aware wait see the request before join.
PageCache::~PageCache() {
    worker_.request_stop();
    wake_.notify_all();
    worker_.join();
}

// The modification time and size make a rewritten file miss the cache; either one stays 0 when it
// cannot be read.
PageCache::Key PageCache::KeyOf(const std::string& path, int page) {
    namespace fs = std::filesystem;
    Key key{path, page, 0, 0};
    std::error_code ec;
    const auto changed = fs::last_write_time(path, ec);
    if (!ec) key.changed = changed.time_since_epoch().count();
    const auto size = fs::file_size(path, ec);
    if (!ec) key.size = size;
    return key;
}

// Called without the mutex held; only the decode counter is updated under it.
PagePix PageCache::Decode(const Key& key) {
    imaging::PixPtr pix = imaging::DecodePageForScreen(key.path, key.page);
    {
        std::lock_guard lock(mutex_);
        ++decodes_;
    }
    return PagePix(pix.release(), [](PIX* p) { pixDestroy(&p); });
}

std::list<PageCache::Entry>::iterator PageCache::Find(const Key& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) return it;
    }
    return entries_.end();
}

// The caller holds mutex_. Entries go from the back, least recently used first, while the page
// count or byte limit is exceeded, but one entry always stays.
void PageCache::Trim() {
    std::size_t bytes = 0;
    for (const Entry& e : entries_) bytes += BytesOf(e.pix);
    while (entries_.size() > 1 && (entries_.size() > maxPages_ || bytes > maxBytes_)) {
        bytes -= std::min(bytes, BytesOf(entries_.back().pix));
        entries_.pop_back();
    }
}

PagePix PageCache::Get(const std::string& path, int page) {
    const Key key = KeyOf(path, page);
    std::shared_future<PagePix> future;
    std::optional<std::promise<PagePix>> mine;
    {
        std::lock_guard lock(mutex_);
        auto it = Find(key);
        if (it != entries_.end()) {
            // A hit moves the entry to the front.
            entries_.splice(entries_.begin(), entries_, it);
            future = it->pix;
        } else {
            // On a miss the pending entry goes in first, so other requests for this page wait on
            // its future instead of decoding again.
            mine.emplace();
            future = mine->get_future().share();
            entries_.push_front({key, future});
        }
    }
    if (mine) {
        try {
            mine->set_value(Decode(key));
        } catch (...) {
            mine->set_exception(std::current_exception());
        }
        std::lock_guard lock(mutex_);
        Trim();
    }
    try {
        return future.get();
    } catch (...) {
        // A failed decode is erased only once it is ready, so the next Get decodes the page again;
        // the exception still reaches the caller.
        std::lock_guard lock(mutex_);
        auto it = Find(key);
        if (it != entries_.end() && Ready(it->pix)) entries_.erase(it);
        throw;
    }
}

void PageCache::Prefetch(const std::string& path, int page) {
    const Key key = KeyOf(path, page);
    std::lock_guard lock(mutex_);
    // A page already cached or queued is not queued again.
    if (Find(key) != entries_.end()) return;
    Job job{key, {}};
    entries_.push_front({key, job.promise.get_future().share()});
    jobs_.push_back(std::move(job));
    Trim();
    wake_.notify_one();
}

bool PageCache::IsReady(const std::string& path, int page) const {
    // Looks without reordering the list, and a queued page is not ready yet.
    const Key key = KeyOf(path, page);
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        if (e.key == key) return Ready(e.pix);
    }
    return false;
}

void PageCache::WaitIdle() {
    std::unique_lock lock(mutex_);
    // Blocks until the queue is empty and no decode is running.
    idle_.wait(lock, [&] { return jobs_.empty() && !working_; });
}

void PageCache::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void PageCache::Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.remove_if([&](const Entry& e) { return e.key.path == path; });
}

std::size_t PageCache::PageCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

int PageCache::Decodes() const {
    std::lock_guard lock(mutex_);
    return decodes_;
}

void PageCache::Work(std::stop_token stop) {
    quire::WorkerThreadScope scope;
    std::unique_lock lock(mutex_);
    while (true) {
        // Wakes on a new job or a stop request; jobs still queued at a stop are not decoded.
        wake_.wait(lock, stop, [&] { return !jobs_.empty(); });
        if (stop.stop_requested()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        working_ = true;
        lock.unlock();
        try {
            job.promise.set_value(Decode(job.key));
        } catch (...) {
            job.promise.set_exception(std::current_exception());
        }
        lock.lock();
        working_ = false;
        Trim();
        idle_.notify_all();
    }
}

}  // namespace quire::viewing
