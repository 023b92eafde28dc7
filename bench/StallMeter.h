#pragma once
// How long the event loop of the calling thread goes without running: the
// longest gap between the ticks of a 1 ms timer, and the most processor time
// the thread spent between two ticks (what it did itself, as against waiting
// for a processor).

#include <time.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace benchdoc {

inline qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

struct StallMeter {
    QElapsedTimer clock;
    QTimer ticker;
    qint64 lastTick = 0, maxStall = 0, lastCpu = 0, maxCpu = 0;

    StallMeter() {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            maxStall = std::max(maxStall, now - lastTick);
            maxCpu = std::max(maxCpu, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
        });
        clock.start();
        lastCpu = ThreadCpuNs();
        ticker.start();
    }
    // Forgets what was measured so far.
    void Reset() {
        maxStall = maxCpu = 0;
        lastTick = clock.nsecsElapsed();
        lastCpu = ThreadCpuNs();
    }
};

}  // namespace benchdoc
