// The machine's own noise, as a reference for every stall in the table: a
// thread that does nothing but read the clock, for five seconds, and the
// longest time it went without running. On a virtual machine the host takes
// the processor away now and then; no program on it can stall less than this.

#include <QElapsedTimer>

#include <cstdio>

int main() {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    int over10 = 0, over50 = 0;
    constexpr qint64 ms = 1000000;
    while (clock.nsecsElapsed() < 5000 * ms) {
        const qint64 now = clock.nsecsElapsed();
        const qint64 gap = now - last;
        if (gap > 10 * ms)
            ++over10;
        if (gap > 50 * ms)
            ++over50;
        if (gap > longest)
            longest = gap;
        last = now;
    }
    std::printf("machine: a thread spinning for 5 s went without the processor for up to %.1f ms; %d pauses "
                "over 10 ms, %d over 50 ms\n",
                double(longest) / ms, over10, over50);
    std::printf("BENCH\tmachine: longest pause of a spinning thread (5 s)\t%.1f\t-\tms\t-\t-\t%d over 10 ms, %d "
                "over 50 ms\n",
                double(longest) / ms, over10, over50);
    return 0;
}
