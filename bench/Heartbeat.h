#pragma once

// A 1 ms heartbeat on the calling thread: the longest gap between its beats
// while some work goes on is the longest the thread could not respond.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace bench {

inline double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The longest gap between beats of a 1 ms timer, and the most CPU time this
// thread spent inside one gap: on a loaded machine the first also counts time
// the thread merely waited to be scheduled, the second only its own work.
struct Heartbeat {
    double longestGapMs = 0;
    double longestBusyMs = 0;
    QElapsedTimer sinceBeat;
    QElapsedTimer sinceStart;
    double cpuAtBeat = 0;
    QTimer timer;

    Heartbeat() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { beat(); });
    }
    void start() {
        sinceStart.start();
        sinceBeat.start();
        cpuAtBeat = threadCpuMs();
        timer.start(1);
    }
    void beat() {
        const double gap = double(sinceBeat.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs();
        if (gap > 15 && qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::fprintf(stderr, "  gap %.1f ms (busy %.1f) ending at %.1f ms\n", gap, cpu - cpuAtBeat,
                         double(sinceStart.nsecsElapsed()) / 1e6);
        longestGapMs = std::max(longestGapMs, gap);
        longestBusyMs = std::max(longestBusyMs, cpu - cpuAtBeat);
        cpuAtBeat = cpu;
        sinceBeat.restart();
    }
    void stop() {
        beat();
        timer.stop();
    }
};

inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double idleGapMs(int ms) {
    Heartbeat h;
    h.start();
    spin(ms);
    h.stop();
    return h.longestGapMs;
}

} // namespace bench
