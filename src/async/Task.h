#pragma once

// moc reads headers as C++17 and cannot follow <coroutine>; it never needs these.
#ifndef Q_MOC_RUN

// A small coroutine layer for code that lives on a Qt thread and waits for
// network replies, timers and worker threads without blocking it.
//
// Task<T> is lazy: nothing runs until it is awaited (or started by a
// TaskScope or waitFor). It owns its coroutine frame, so destroying a Task
// destroys the frame, every local in it and every child task it is awaiting:
// that is how work is cancelled. Awaiters clean up in their destructors, so a
// destroyed frame is never resumed.

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace quillon {

template <typename T = void>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    // Called when a task that nobody awaits (a top-level task) finishes.
    std::function<void()> onDone;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (p.continuation)
                return p.continuation; // symmetric transfer back to the awaiting task
            if (p.onDone) {
                // Move out first: the callback may destroy this frame.
                auto done = std::move(p.onDone);
                done();
            }
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() {
        if (exception)
            std::rethrow_exception(exception);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void take() const {
        if (exception)
            std::rethrow_exception(exception);
    }
};

} // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;
    using value_type = T;

    Task() = default;
    explicit Task(Handle h) noexcept : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool isValid() const noexcept { return bool(handle_); }
    bool isDone() const noexcept { return handle_ && handle_.done(); }

    // Starts a task that nobody awaits; onDone runs when it finishes.
    void start(std::function<void()> onDone = {}) {
        if (!handle_ || started_)
            return;
        started_ = true;
        handle_.promise().onDone = std::move(onDone);
        handle_.resume();
    }
    bool isStarted() const noexcept { return started_; }

    // The value of a finished task, or its exception rethrown.
    T result() { return handle_.promise().take(); }

    auto operator co_await() && noexcept { return Awaiter{handle_}; }
    auto operator co_await() & noexcept { return Awaiter{handle_}; }

private:
    struct Awaiter {
        Handle h;
        bool await_ready() const noexcept { return !h || h.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
            h.promise().continuation = awaiting;
            return h; // run the child now, on this stack
        }
        T await_resume() { return h.promise().take(); }
    };

    void reset() noexcept {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }

    Handle handle_;
    bool started_ = false;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>{std::coroutine_handle<Promise<T>>::from_promise(*this)};
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>{std::coroutine_handle<Promise<void>>::from_promise(*this)};
}
} // namespace detail

} // namespace quillon

#endif // Q_MOC_RUN
