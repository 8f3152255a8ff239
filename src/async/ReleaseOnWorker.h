#pragma once

#include <QThreadPool>

#include <memory>
#include <utility>

namespace quillon {

// Frees a large value on the thread pool. Tens of thousands of small
// allocations (the records of a 100 MB answer) take the UI thread tens of
// milliseconds to free; the value must have no other owner left here.
template <typename T> void releaseOnWorker(T&& value) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace quillon
