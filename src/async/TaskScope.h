#pragma once

// Top-level tasks live in a TaskScope owned by a long-lived object (the
// engine). Destroying the scope destroys every suspended frame, so nothing
// ever resumes on a dead owner. Results reach callers through a callback tied
// to a context object; the callback is dropped when that object is gone.

#include "async/Task.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <map>
#include <type_traits>

namespace quillon {

class TaskScope : public QObject {
    Q_OBJECT
public:
    using TaskId = quint64;

    explicit TaskScope(QObject* parent = nullptr);
    ~TaskScope() override;

    // Starts task at once (it runs until its first suspension before this returns).
    template <typename T>
    TaskId spawn(Task<T> task) {
        return adopt(detached<T>(std::move(task), {}, false, {}));
    }

    // As above; callback(result) runs when the task finishes, unless context is gone.
    template <typename T, typename F>
    TaskId spawn(Task<T> task, QObject* context, F callback) {
        return adopt(detached<T>(std::move(task), QPointer<QObject>(context), true, Callback<T>(std::move(callback))));
    }

    // Destroys a running task's frame; it never resumes. Unknown ids are ignored.
    void cancel(TaskId id);
    bool isActive(TaskId id) const;
    int activeCount() const { return int(tasks_.size()); }

private:
    template <typename T>
    struct CallbackOf {
        using type = std::function<void(T)>;
    };
    template <typename T>
    using Callback = typename CallbackOf<T>::type;

    // An exception escaping a top-level task is a bug: it is logged and the task ends.
    template <typename T>
    static Task<void> detached(Task<T> task, QPointer<QObject> context, bool hasContext, Callback<T> callback) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                if (callback && (!hasContext || context))
                    callback();
            } else {
                T value = co_await std::move(task);
                if (callback && (!hasContext || context))
                    callback(std::move(value));
            }
        } catch (const std::exception& e) {
            logEscaped(e.what());
        } catch (...) {
            logEscaped("unknown exception");
        }
    }

    static void logEscaped(const char* what);
    TaskId adopt(Task<void> task);

    std::map<TaskId, Task<void>> tasks_;
    TaskId nextId_ = 1;
};

template <>
struct TaskScope::CallbackOf<void> {
    using type = std::function<void()>;
};

} // namespace quillon
