#pragma once
// Makes thumbnail pictures on worker threads. Requests are served newest
// first, so the pages the operator looks at now come before those asked for
// while scrolling past; a request not started yet can be withdrawn. Results
// come back as a queued signal on the thread that owns the renderer.

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "scan/viewing/ThumbCache.h"

namespace quire::viewing {

struct ThumbResult {
    quint64 ticket = 0;
    QImage picture;  // null on failure
    QString error;
    // The file could not be opened at all (not merely this page).
    bool fileError = false;
    FileStamp stamp;  // of the file the picture was made from
};

class ThumbRenderer : public QObject {
    Q_OBJECT
  public:
    explicit ThumbRenderer(int side, QObject* parent = nullptr);
    // Withdraws what has not started and waits for what has.
    ~ThumbRenderer() override;

    // The cached picture of the page as its file stands now, if any.
    std::optional<QImage> Cached(const std::string& path, int page, const FileStamp& stamp);
    // Asks for a picture; `ticket` comes back with the result.
    void Request(quint64 ticket, const std::string& path, int page);
    // Withdraws a request not started yet; true when it was withdrawn.
    bool Withdraw(quint64 ticket);
    void WithdrawAll();
    // Blocks until no request is waiting or running (for tests and the
    // benchmark).
    void WaitIdle();

    ThumbCache& Cache() { return cache_; }
    int Workers() const { return pool_.maxThreadCount(); }
    // Pages decoded so far; pictures found by content do not count.
    int Decodes() const { return decodes_.load(); }

  signals:
    void Rendered(const quire::viewing::ThumbResult& result);

  private:
    struct Job {
        quint64 ticket;
        std::string path;
        int page;
    };
    void Work();
    ThumbResult Render(const Job& job);

    const int side_;
    ThumbCache cache_;
    QThreadPool pool_;
    std::mutex mutex_;
    std::deque<Job> jobs_;  // newest first
    std::atomic<int> decodes_{0};
};

}  // namespace quire::viewing

Q_DECLARE_METATYPE(quire::viewing::ThumbResult)
