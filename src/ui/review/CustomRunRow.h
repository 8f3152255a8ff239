#pragma once

#include "engine/RunEngine.h"
#include "history/RunRecord.h"

#include <QFrame>

class QToolButton;
class QAction;
class QMenu;

namespace quillon::ui {

// One recent run: when, what it matched and changed, and its undo choices.
class CustomRunRow : public QFrame {
    Q_OBJECT
public:
    explicit CustomRunRow(const RunRecord& record, QWidget* parent = nullptr);

    const RunRecord& record() const { return record_; }
    void setRunning(bool running);
    // The undo this row started is under way.
    void setUndoing(bool undoing);
    QMenu* undoMenu() const;

    // A run that failed before it asked Anki to unsuspend anything.
    static bool changedNothing(const RunRecord& record);

signals:
    // byKeyboard: the menu entry was chosen with a key, so the screen asks first.
    void undoRequested(const QUuid& recordId, quillon::UndoMode mode, bool byKeyboard);

private:
    RunRecord record_;
    QToolButton* undo_ = nullptr;
};

} // namespace quillon::ui
