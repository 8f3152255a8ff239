#pragma once

// Runs a task to completion from synchronous code (tests, the command line)
// by processing events on this thread, with a watchdog.

#include "async/Task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace quillon {

// True when the task finished within the timeout; then task.result() yields
// its value or rethrows its exception. Returns at once for a finished task.
// A task that is not finished yet is started here if nobody started it.
template <typename T>
bool waitFor(Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    if (!task.isStarted() && !task.isDone())
        task.start();
    if (task.isDone())
        return true;
    QDeadlineTimer deadline(timeout);
    QTimer watchdog; // wakes the blocking wait below when time is up
    watchdog.setSingleShot(true);
    watchdog.start(timeout);
    QEventLoop loop;
    while (!task.isDone() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return task.isDone();
}

} // namespace quillon
