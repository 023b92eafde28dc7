/*
 * Keeps a newest-first queue of requests under a mutex and starts one pool task per request. Each
 * task takes whatever request is at the front when it runs, so there are as many tasks as requests
 * but they are not paired with them. Render looks in the cache by place, then by content digest,
 * and only then decodes; it stores the result under both. Rendered is emitted on a pool thread.
 */
#include "scan/viewing/ThumbRenderer.h"

#include <QThread>
#include <algorithm>
#include <exception>

namespace quire::viewing {

ThumbRenderer::ThumbRenderer(int side, QObject* parent) : QObject(parent), side_(side) {
    // The registration lets ThumbResult travel through queued signal connections.
    qRegisterMetaType<ThumbResult>();
    // One core stays with the user interface.
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    pool_.setThreadPriority(QThread::LowPriority);
}

ThumbRenderer::~ThumbRenderer() {
    // Withdrawn jobs leave their tasks nothing to do, so waitForDone waits only for pages already
    // being rendered.
    WithdrawAll();
    pool_.waitForDone();
}

std::optional<QImage> ThumbRenderer::Cached(const std::string& path, int page,
                                            const FileStamp& stamp) {
    return cache_.Find(path, page, stamp);
}

void ThumbRenderer::Request(quint64 ticket, const std::string& path, int page) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_front(Job{ticket, path, page});
    }
    // Each task serves the newest waiting request when it starts, not the
    // one that started it.
    pool_.start([this] { Work(); });
}

bool ThumbRenderer::Withdraw(quint64 ticket) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(jobs_.begin(), jobs_.end(),
                                    [ticket](const Job& j) { return j.ticket == ticket; });
    if (found == jobs_.end()) return false;
    jobs_.erase(found);
    return true;
}

void ThumbRenderer::WithdrawAll() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

void ThumbRenderer::WaitIdle() { pool_.waitForDone(); }

void ThumbRenderer::Work() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        // A task whose request was withdrawn finds the queue empty or takes another request.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    emit Rendered(Render(job));
}

ThumbResult ThumbRenderer::Render(const Job& job) {
    ThumbResult result;
    result.ticket = job.ticket;
    // The stamp is taken before reading, so the picture is filed under the file as it stood then.
    result.stamp = StampOf(job.path);
    if (auto cached = cache_.Find(job.path, job.page, result.stamp)) {
        result.picture = *cached;
        return result;
    }
    try {
        const ThumbPage page = ReadThumbPage(job.path, job.page);
        if (auto known = cache_.FindContent(page.digest)) {
            result.picture = *known;
        } else {
            result.picture = RenderThumbPage(page, side_);
            // Only real decodes count; a content hit is stored under the new place without
            // decoding.
            ++decodes_;
        }
        cache_.Put(job.path, job.page, result.stamp, page.digest, result.picture);
    } catch (const ThumbFileError& e) {
        result.error = QString::fromStdString(e.what());
        result.fileError = true;
    } catch (const std::exception& e) {
        result.error = QString::fromStdString(e.what());
    }
    return result;
}

}  // namespace quire::viewing
