#pragma once

#include "history/RunRecord.h"

#include <QWidget>

class QToolButton;

namespace quillon::ui {

// One run in the History list: how it went, its title, when, and what it did.
class RunRow : public QWidget {
    Q_OBJECT
public:
    explicit RunRow(const RunRecord& record, QWidget* parent = nullptr);

    const RunRecord& record() const { return record_; }
    QToolButton* deleteButton() const { return delete_; }

    // The list draws no selection of its own; the row does.
    void setSelected(bool selected);
    void setFocusShown(bool shown);

signals:
    void deleteRequested(const QUuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RunRecord record_;
    QToolButton* delete_ = nullptr;
    bool selected_ = false;
    bool focusShown_ = false;
};

} // namespace quillon::ui
