#include "scan/viewing/ProgressJob.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <exception>
#include <thread>

#include "scan/store/Host.h"

namespace {

constexpr int kPollMs = 50;
constexpr int kShowAfterMs = 500;

}  // namespace

void RunWithProgress(QWidget* parent, const QString& label,
                     const std::function<void(JobProgress&)>& work) {
    JobProgress progress;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        work(progress);
        return;
    }
    QProgressDialog dialog(label, QStringLiteral("取消"), 0, 0, parent);
    dialog.setObjectName("ProgressJobDialog");
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(kShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);

    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        quire::WorkerThreadScope scope;
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (dialog.wasCanceled()) progress.Cancel();
        dialog.setMaximum(progress.Total());
        dialog.setValue(progress.Done());
        if (finished) loop.quit();
    });
    poll.start(kPollMs);
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
