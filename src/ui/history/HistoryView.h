#pragma once

#include "engine/RunEngine.h"
#include "ui/Confirmation.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace quillon::ui {

class EmptyStateView;
class RunDetailView;
class RunRow;

// Every remembered run, newest first, beside the selected one in detail.
// Deleting a run, organizing it into subdecks and suspending by yield are
// confirmed first, then handed to the engine; the screen keeps only the
// selection.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(RunEngine& engine, Confirm confirm = systemConfirm(), QWidget* parent = nullptr);

    std::optional<QUuid> selectedRecordID() const { return selectedRecordID_; }
    void selectRecord(const std::optional<QUuid>& id);

    // Null while no run is selected (or the selected one is gone).
    RunDetailView* detail() const { return detail_; }
    QListWidget* runList() const { return list_; }
    // The rows built so far; a long history fills in over several turns of
    // the event loop.
    QList<RunRow*> rows();
    bool isListComplete() const { return !stale_ && builtRows_ >= pendingRecords_.size(); }

    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    void requestDelete(const QUuid& id);
    void requestOrganize(const QUuid& id);
    void requestYield(YieldSuspendTarget target, std::optional<LectureScope> scope);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // While the screen is hidden a change only marks the list stale; a long
    // history is built once it is looked at, not at every run.
    void onHistoryChanged();
    void rebuildList();
    void buildRows(qsizetype count);
    void refreshDetail();
    void refreshRowStates();
    void onCurrentRowChanged(int row);
    const RunRecord* selectedRecord() const;
    QString shownStatus() const;

    RunEngine& engine_;
    Confirm confirm_;
    std::optional<QUuid> selectedRecordID_;

    QStackedWidget* listStack_ = nullptr;
    EmptyStateView* emptyList_ = nullptr;
    QListWidget* list_ = nullptr;
    QStackedWidget* detailStack_ = nullptr;
    EmptyStateView* placeholder_ = nullptr;
    QScrollArea* detailScroll_ = nullptr;
    RunDetailView* detail_ = nullptr;
    QTimer* rowBuilder_ = nullptr;
    // The history the list is being built from, kept so that a change in the
    // engine's history cannot shift rows under a build that is still going.
    QList<RunRecord> pendingRecords_;
    qsizetype builtRows_ = 0;
    bool rebuilding_ = false;
    bool stale_ = true;
    // The status line belongs to this screen only after it started something.
    bool startedOperation_ = false;
};

} // namespace quillon::ui
