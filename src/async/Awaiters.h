#pragma once

// moc reads headers as C++17 and cannot follow <coroutine>; it never needs these.
#ifndef Q_MOC_RUN

// Awaiters that suspend a Task on the Qt thread it runs on:
//   co_await replyFinished(reply)    until a QNetworkReply has finished
//   co_await sleepFor(ms)            a single-shot timer
//   co_await onWorkerThread(fn)      fn() on the global thread pool, result back here
//   WorkerJob<R> job(fn); ... co_await job   the same, started now and awaited later
//
// Each one resumes through a queued call, never from inside the emitter's
// stack, and keeps its own receiver inside the awaiting frame: destroying the
// frame destroys the receiver and so drops the pending resumption.

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillon {

// Owns a reply; a reply still running when its owner goes away is aborted.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (!reply)
            return;
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

class ReplyAwaiter {
public:
    explicit ReplyAwaiter(QNetworkReply* reply)
        : reply_(reply) {}
    bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        receiver_ = std::make_unique<QObject>();
        QObject::connect(
            reply_, &QNetworkReply::finished, receiver_.get(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() noexcept { receiver_.reset(); }

private:
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QObject> receiver_;
};

inline ReplyAwaiter replyFinished(QNetworkReply* reply) {
    return ReplyAwaiter(reply);
}

// Waits for a reply and yields its whole body. The body is drained as it
// arrives, into a buffer sized from Content-Length, so that a 100 MB answer
// never costs one long copy on this thread at the end.
class ReplyBodyAwaiter {
public:
    explicit ReplyBodyAwaiter(QNetworkReply* reply)
        : reply_(reply) {}
    bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        receiver_ = std::make_unique<QObject>();
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, receiver_.get(), [this] { reserve(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, receiver_.get(), [this] { drain(); });
        QObject::connect(
            reply_, &QNetworkReply::finished, receiver_.get(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    QByteArray await_resume() {
        receiver_.reset();
        drain();
        return std::move(body_);
    }

private:
    void reserve() {
        const QVariant length = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toLongLong() > body_.capacity())
            body_.reserve(qsizetype(length.toLongLong()));
    }
    void drain() {
        if (!reply_)
            return;
        if (body_.capacity() == 0)
            reserve();
        const qint64 available = reply_->bytesAvailable();
        if (available <= 0)
            return;
        const qsizetype at = body_.size();
        body_.resize(at + qsizetype(available));
        const qint64 n = reply_->read(body_.data() + at, available);
        body_.resize(at + qsizetype(std::max<qint64>(n, 0)));
    }

    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QObject> receiver_;
    QByteArray body_;
};

inline ReplyBodyAwaiter readReply(QNetworkReply* reply) {
    return ReplyBodyAwaiter(reply);
}

class SleepAwaiter {
public:
    explicit SleepAwaiter(std::chrono::milliseconds d)
        : duration_(d) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        receiver_ = std::make_unique<QObject>();
        QObject::connect(
            timer_.get(), &QTimer::timeout, receiver_.get(), [h] { h.resume(); }, Qt::QueuedConnection);
        timer_->start(duration_);
    }
    void await_resume() noexcept {
        receiver_.reset();
        timer_.reset();
    }

private:
    std::chrono::milliseconds duration_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<QObject> receiver_;
};

inline SleepAwaiter sleepFor(std::chrono::milliseconds d) {
    return SleepAwaiter(d);
}

namespace detail {

template <typename R> struct WorkerState {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr exception;
    std::coroutine_handle<> handle;
    bool cancelled = false; // read and written on the awaiting thread only
};

// Runs fn on the global thread pool, keeps its result or exception in the
// state, then calls done on the calling thread through a helper object that
// lives there. Whether done resumes anything is decided there, on the home
// thread, where every flag of the state is read and written.
template <typename State, typename F, typename Done>
void runOnPool(std::shared_ptr<State> state, F fn, Done done) {
    QThread* homeThread = QThread::currentThread();
    QThreadPool::globalInstance()->start(
        [fn = std::move(fn), state = std::move(state), done = std::move(done), homeThread]() mutable {
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                    fn();
                    state->value.emplace(true);
                } else {
                    state->value.emplace(fn());
                }
            } catch (...) {
                state->exception = std::current_exception();
            }
            auto* poster = new QObject;
            poster->moveToThread(homeThread);
            QMetaObject::invokeMethod(
                poster,
                [poster, done] {
                    poster->deleteLater();
                    done();
                },
                Qt::QueuedConnection);
        });
}

} // namespace detail

// Runs fn on the global thread pool and resumes the awaiting task on its own
// thread with fn's result (or its exception). fn must not touch objects of the
// awaiting thread.
template <typename F> class WorkerAwaiter {
public:
    using R = std::invoke_result_t<F>;

    explicit WorkerAwaiter(F fn)
        : fn_(std::move(fn)) {}
    WorkerAwaiter(WorkerAwaiter&&) = default;
    ~WorkerAwaiter() {
        if (state_)
            state_->cancelled = true;
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        state_ = std::make_shared<detail::WorkerState<R>>();
        state_->handle = h;
        auto state = state_;
        detail::runOnPool(state_, std::move(fn_), [state] {
            if (!state->cancelled)
                state->handle.resume();
        });
    }
    R await_resume() {
        auto state = std::move(state_);
        if (state->exception)
            std::rethrow_exception(state->exception);
        if constexpr (!std::is_void_v<R>)
            return std::move(*state->value);
    }

private:
    F fn_;
    std::shared_ptr<detail::WorkerState<R>> state_;
};

// Work handed to the thread pool at once and awaited later, so the task that
// started it can go on meanwhile (send the next request while this answer is
// decoded). Awaiting it yields fn's result or rethrows its exception;
// destroying it first drops the result and never resumes anything.
template <typename R> class WorkerJob {
public:
    template <typename F>
    explicit WorkerJob(F fn)
        : state_(std::make_shared<State>()) {
        auto state = state_;
        detail::runOnPool(state_, std::move(fn), [state] {
            state->finished = true;
            if (!state->cancelled && state->handle)
                std::exchange(state->handle, {}).resume();
        });
    }
    WorkerJob(WorkerJob&&) = default;
    WorkerJob& operator=(WorkerJob&&) = delete;
    ~WorkerJob() {
        if (state_)
            state_->cancelled = true;
    }

private:
    struct State : detail::WorkerState<R> {
        bool finished = false;
    };
    // A separate awaiter, so awaiting the job never copies it.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->handle = h; }
        R await_resume() {
            if (state->exception)
                std::rethrow_exception(state->exception);
            return std::move(*state->value);
        }
    };

public:
    Awaiter operator co_await() & noexcept { return Awaiter{state_.get()}; }

private:
    std::shared_ptr<State> state_;
};

template <typename F> WorkerAwaiter<std::decay_t<F>> onWorkerThread(F&& fn) {
    return WorkerAwaiter<std::decay_t<F>>(std::forward<F>(fn));
}

} // namespace quillon

#endif // Q_MOC_RUN
