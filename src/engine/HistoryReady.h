#pragma once

#ifndef Q_MOC_RUN

#include "engine/RunEngine.h"

#include <QObject>

#include <coroutine>
#include <memory>

namespace quillon {

// An operation started before the history file has been read would act on an
// empty history (an undo finding no record, a run's subdecks missing earlier
// lectures); it waits here instead. The receiver lives in the awaiting frame,
// so destroying a suspended operation drops its resumption.
class RunEngine::HistoryReady {
public:
    explicit HistoryReady(RunEngine& engine)
        : engine_(engine) {}
    bool await_ready() const noexcept { return engine_.historyLoaded_; }
    void await_suspend(std::coroutine_handle<> h) {
        receiver_ = std::make_unique<QObject>();
        QObject::connect(
            &engine_, &RunEngine::historyLoaded, receiver_.get(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() noexcept { receiver_.reset(); }

private:
    RunEngine& engine_;
    std::unique_ptr<QObject> receiver_;
};

inline RunEngine::HistoryReady RunEngine::historyReady() {
    return HistoryReady(*this);
}

} // namespace quillon

#endif
