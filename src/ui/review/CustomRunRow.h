#pragma once

#include "engine/RunEngine.h"
#include "history/RunRecord.h"

#include <QFrame>

class QToolButton;
class QAction;

namespace quillon::ui {

// One recent run: when, what it matched and changed, and its undo choices.
class CustomRunRow : public QFrame {
    Q_OBJECT
public:
    explicit CustomRunRow(const RunRecord& record, QWidget* parent = nullptr);

    const RunRecord& record() const { return record_; }
    void setRunning(bool running);

signals:
    void undoRequested(const QUuid& recordId, quillon::UndoMode mode);

private:
    RunRecord record_;
    QToolButton* undo_ = nullptr;
};

} // namespace quillon::ui
