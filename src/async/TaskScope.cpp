#include "async/TaskScope.h"

#include <QMetaObject>
#include <QtDebug>

namespace quillon {

TaskScope::TaskScope(QObject* parent) : QObject(parent) {}

TaskScope::~TaskScope() {
    // Destroy frames one at a time: a frame's destructors may not re-enter the map.
    while (!tasks_.empty()) {
        auto node = tasks_.extract(tasks_.begin());
        node.mapped() = Task<void>();
    }
}

TaskScope::TaskId TaskScope::adopt(Task<void> task) {
    const TaskId id = nextId_++;
    auto [it, inserted] = tasks_.emplace(id, std::move(task));
    Q_UNUSED(inserted);
    // The finished frame cannot destroy itself from inside its final
    // suspension, so the scope lets it go on the next turn of the event loop.
    it->second.start([this, id] {
        QMetaObject::invokeMethod(this, [this, id] { tasks_.erase(id); }, Qt::QueuedConnection);
    });
    return id;
}

void TaskScope::cancel(TaskId id) {
    auto it = tasks_.find(id);
    if (it == tasks_.end() || it->second.isDone())
        return;
    auto node = tasks_.extract(it);
    node.mapped() = Task<void>();
}

bool TaskScope::isActive(TaskId id) const {
    auto it = tasks_.find(id);
    return it != tasks_.end() && !it->second.isDone();
}

void TaskScope::logEscaped(const char* what) {
    qCritical("quillon: an exception escaped a background task: %s", what);
}

} // namespace quillon
