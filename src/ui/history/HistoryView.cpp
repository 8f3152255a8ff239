/*
 * Shows the run history: a fixed-width list of runs on the left and the selected run's detail on
 * the right, each held in a stacked widget whose first page is an empty state. The engine's
 * historyChanged only marks the list stale. It is rebuilt at once when the screen is visible, and
 * otherwise at the next showEvent, rows() or selectRecord() call. A rebuild snapshots the engine's
 * history into pendingRecords_ and builds rows in slices from a zero-interval timer, always
 * building the selected run in the first slice. The selection is kept as a run id, not a row, so
 * refreshDetail looks the run up again each time and drops the detail when it is gone. Delete,
 * organize and yield requests go through confirm_ before reaching the engine.
 */
#include "ui/history/HistoryView.h"

#include "ui/EmptyStateView.h"
#include "ui/history/HistoryModel.h"
#include "ui/history/RunDetailView.h"
#include "ui/history/RunRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon::ui {

namespace {

// The rows paint their own selection and focus; the list paints nothing under them.
class BlankDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Does nothing, so each cell shows only the RunRow set on it with setItemWidget.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

// buildRows makes every row two pixels narrower than this, which is 278.
constexpr int listWidth = 280;

// Rows built per turn of the event loop: a thousand runs fill in without
// holding the window still, and the top of the list shows at once.
constexpr int rowsPerSlice = 10;

} // namespace

// Both stacks use the same layout: page 0 is the empty state and page 1 is the list or the detail.
// rebuildList and refreshDetail switch between them. No rows are built here; stale_ starts true,
// so the first show or rows() call builds them.
HistoryView::HistoryView(RunEngine& engine, Confirm confirm, QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
    , confirm_(std::move(confirm)) {
    setObjectName(QStringLiteral("historyView"));
    rowBuilder_ = new QTimer(this);
    rowBuilder_->setInterval(0);
    // Each tick adds ten more rows. buildRows stops the timer once the snapshot is fully built.
    connect(rowBuilder_, &QTimer::timeout, this, [this] { buildRows(rowsPerSlice); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    listStack_ = new QStackedWidget;
    listStack_->setObjectName(QStringLiteral("runListColumn"));
    listStack_->setFixedWidth(listWidth);
    emptyList_ = new EmptyStateView(
        QStringLiteral("clock.arrow.circlepath"), QStringLiteral("No runs yet"),
        QStringLiteral(
            "Once you run a search from Review & Run or Upload Lecture, it'll show up here -- and you "
            "can undo any run right from its detail view."));
    emptyList_->setObjectName(QStringLiteral("noRunsState"));
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(16, 40, 16, 16);
    emptyColumn->addWidget(emptyList_);
    emptyColumn->addStretch(1);
    listStack_->addWidget(emptyPage);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("runList"));
    list_->setAccessibleName(QStringLiteral("Runs"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setItemDelegate(new BlankDelegate(list_));
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget#runList { background: transparent; }"));
    // Lets eventFilter redraw the rows' focus rings on focus changes and take Delete or Backspace
    // on the list.
    list_->installEventFilter(this);
    // Code that moves the current row sets rebuilding_ first, so only moves made by the user
    // change the selection through this slot.
    connect(list_, &QListWidget::currentRowChanged, this, &HistoryView::onCurrentRowChanged);
    listStack_->addWidget(list_);
    row->addWidget(listStack_);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("historyDivider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedWidth(1);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);

    detailStack_ = new QStackedWidget;
    detailStack_->setObjectName(QStringLiteral("runDetailArea"));
    placeholder_ = new EmptyStateView(
        QStringLiteral("sidebar.left"), QStringLiteral("Select a run"),
        QStringLiteral(
            "Choose a run from the list on the left to see what it matched, or start a new one from "
            "Upload Lecture or Review & Run."));
    placeholder_->setObjectName(QStringLiteral("selectRunState"));
    auto* placeholderPage = new QWidget;
    auto* placeholderColumn = new QVBoxLayout(placeholderPage);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(placeholder_);
    placeholderColumn->addStretch(2);
    detailStack_->addWidget(placeholderPage);
    detailScroll_ = new QScrollArea;
    detailScroll_->setObjectName(QStringLiteral("runDetailScroll"));
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes straight from the list to the detail's buttons; the area
    // scrolls to whichever one takes focus.
    detailScroll_->setFocusPolicy(Qt::NoFocus);
    detailStack_->addWidget(detailScroll_);
    row->addWidget(detailStack_, 1);

    connect(&engine_, &RunEngine::historyChanged, this, &HistoryView::onHistoryChanged);
    connect(&engine_, &RunEngine::destinationDeckChanged, this, [this] {
        // The organize text names the deck; the next refresh rebuilds it.
        if (detail_) {
            // With detail_ cleared, refreshDetail carries over neither scroll position nor focus,
            // and its equality check cannot keep the old view. The old widget stays in the scroll
            // area until refreshDetail takes it out.
            detail_->deleteLater();
            detail_ = nullptr;
        }
        refreshDetail();
    });
    // Only a detail that is already shown needs updating; refreshDetail gives a new detail the
    // current running state itself.
    connect(&engine_, &RunEngine::isRunningChanged, this, [this] {
        if (detail_)
            detail_->setRunning(engine_.isRunning());
    });
    // Through shownStatus, engine messages stay hidden until this screen has started an operation.
    connect(&engine_, &RunEngine::statusMessageChanged, this, [this] {
        if (detail_)
            detail_->setStatusMessage(shownStatus());
    });
}

void HistoryView::onHistoryChanged() {
    // The flag stays set while hidden, so showEvent, rows() or selectRecord rebuild later from the
    // newest history.
    stale_ = true;
    // Rows of the old history are no use any more, even half-built.
    rowBuilder_->stop();
    if (isVisible())
        rebuildList();
}

// Catches up on a history change that arrived while the screen was hidden.
void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_)
        rebuildList();
}

// Rebuilds first when stale, so callers never get rows of an outdated history. Rows come back in
// list order, so an index here is also a row index of list_.
QList<RunRow*> HistoryView::rows() {
    if (stale_)
        rebuildList();
    QList<RunRow*> found;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* r = qobject_cast<RunRow*>(list_->itemWidget(list_->item(i))))
            found.append(r);
    return found;
}

// Once this screen has started an organize or yield, every later engine status message is passed
// to the detail.
QString HistoryView::shownStatus() const {
    return startedOperation_ ? engine_.statusMessage() : QString();
}

// Looks the id up in the engine's current history on each call instead of caching a pointer.
// Returns null when nothing is selected or the run is no longer in the history.
const RunRecord* HistoryView::selectedRecord() const {
    if (!selectedRecordID_)
        return nullptr;
    for (const RunRecord& record : engine_.history())
        if (record.id == *selectedRecordID_)
            return &record;
    return nullptr;
}

// With nullopt, or an id that is not in the history, the current row becomes -1 and the
// placeholder page is shown.
void HistoryView::selectRecord(const std::optional<QUuid>& id) {
    if (stale_)
        rebuildList();
    selectedRecordID_ = id;
    // A run further down than the rows built so far is built now, with all above it.
    if (id)
        for (qsizetype i = builtRows_; i < pendingRecords_.size(); ++i)
            if (pendingRecords_[i].id == *id) {
                // For example, with 10 rows built and the run at index 24, this builds 15 rows,
                // indices 10 to 24.
                buildRows(i + 1 - builtRows_);
                break;
            }
    {
        // The guard keeps onCurrentRowChanged out of setCurrentRow; row states and detail are
        // refreshed explicitly just after.
        const QScopedValueRollback guard(rebuilding_, true);
        int current = -1;
        const QList<RunRow*> all = rows();
        for (int i = 0; i < all.size(); ++i)
            if (id && all[i]->record().id == *id)
                current = i;
        list_->setCurrentRow(current);
    }
    refreshRowStates();
    refreshDetail();
}

// Takes a fresh snapshot of the history, empties the list and builds the first slice before
// returning; the timer builds the rest. An empty history shows the "No runs yet" page.
void HistoryView::rebuildList() {
    stale_ = false;
    rowBuilder_->stop();
    pendingRecords_ = engine_.history();
    builtRows_ = 0;
    listStack_->setCurrentIndex(pendingRecords_.isEmpty() ? 0 : 1);
    {
        const QScopedValueRollback guard(rebuilding_, true);
        // Focus is given back to the list after clear() if it had focus before, so keyboard use
        // continues across a rebuild.
        const bool hadFocus = list_->hasFocus();
        list_->clear();
        if (hadFocus)
            list_->setFocus();
    }
    // The selected run is built in the first go, so that the selection and
    // the keys that move it work from the start.
    qsizetype first = rowsPerSlice;
    if (selectedRecordID_)
        for (qsizetype i = 0; i < pendingRecords_.size(); ++i)
            if (pendingRecords_[i].id == *selectedRecordID_) {
                // For example, a selected run at index 37 raises the first slice to 38 rows (0 to
                // 37). A selected run at index 3 leaves it at 10.
                first = std::max(first, i + 1);
                break;
            }
    buildRows(first);
    refreshRowStates();
    refreshDetail();
}

// Builds up to count more rows from pendingRecords_, starting at builtRows_. The end is clamped to
// the snapshot's size, so a count that is too large is harmless.
void HistoryView::buildRows(qsizetype count) {
    const int width = listWidth - 2;
    const bool focused = list_->hasFocus();
    {
        // setCurrentItem on the selected row below must not be taken for a move by the user.
        const QScopedValueRollback guard(rebuilding_, true);
        const qsizetype end = std::min(pendingRecords_.size(), builtRows_ + count);
        for (; builtRows_ < end; ++builtRows_) {
            const RunRecord& record = pendingRecords_[builtRows_];
            auto* row = new RunRow(record);
            // Queued: the question and the deletion happen after the row's
            // click is over, since answering rebuilds (deletes) the rows.
            connect(row, &RunRow::deleteRequested, this, &HistoryView::requestDelete, Qt::QueuedConnection);
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::AccessibleTextRole, row->accessibleName());
            row->setFixedWidth(width);
            // Asks the row's layout for its height at the fixed width, so a row whose text wraps
            // gets its full height in the list.
            item->setSizeHint(QSize(width, row->layout()->totalHeightForWidth(width)));
            list_->setItemWidget(item, row);
            // New rows take the list's current focus state, which refreshRowStates otherwise sets
            // only on focus events.
            row->setFocusShown(focused);
            if (selectedRecordID_ && record.id == *selectedRecordID_) {
                list_->setCurrentItem(item);
                row->setSelected(true);
            }
        }
    }
    // When finished, both are reset to zero, which still satisfies isListComplete (0 >= 0).
    if (builtRows_ >= pendingRecords_.size()) {
        rowBuilder_->stop();
        // The rows of the old history are released with their values.
        pendingRecords_.clear();
        builtRows_ = 0;
    } else if (!rowBuilder_->isActive()) {
        rowBuilder_->start();
    }
}

// The delegate paints nothing, so each row is told itself whether it is current and whether the
// list has focus. rows() may rebuild first; rebuildList clears stale_ before calling back here, so
// this cannot recurse.
void HistoryView::refreshRowStates() {
    const int current = list_->currentRow();
    const bool focused = list_->hasFocus();
    const QList<RunRow*> all = rows();
    for (int i = 0; i < all.size(); ++i) {
        all[i]->setSelected(i == current);
        all[i]->setFocusShown(focused);
    }
}

// Replaces the detail only when the selected record differs from the one shown (RunRecord
// equality), so a history signal for an unchanged run leaves the view alone. When the same run is
// replaced by its updated record, the scroll position and the focused control carry over.
void HistoryView::refreshDetail() {
    const RunRecord* record = selectedRecord();
    if (!record) {
        if (detail_) {
            detail_->deleteLater();
            detail_ = nullptr;
        }
        detailStack_->setCurrentIndex(0);
        return;
    }
    if (detail_ && detail_->record() == *record)
        return;
    // Keep the keyboard where it was when the shown run is replaced by its update.
    QString focusedName;
    // Focus is remembered by object name, because the new detail has new widgets with the same
    // names.
    if (detail_ && detail_->isAncestorOf(QApplication::focusWidget()))
        focusedName = QApplication::focusWidget()->objectName();
    const int scrollValue = detail_ ? detailScroll_->verticalScrollBar()->value() : 0;
    const bool sameRun = detail_ && detail_->record().id == record->id;

    detail_ = new RunDetailView(*record, engine_.destinationDeck());
    detail_->setObjectName(QStringLiteral("scrollContent"));
    detail_->setRunning(engine_.isRunning());
    detail_->setStatusMessage(shownStatus());
    // Queued for the same reason: the detail is replaced when its run changes.
    connect(detail_, &RunDetailView::organizeRequested, this, &HistoryView::requestOrganize,
            Qt::QueuedConnection);
    connect(detail_, &RunDetailView::yieldRequested, this, &HistoryView::requestYield, Qt::QueuedConnection);
    // The old detail is deleted by the scroll area; it may be inside its own signal.
    if (QWidget* old = detailScroll_->takeWidget())
        old->deleteLater();
    detailScroll_->setWidget(detail_);
    detailStack_->setCurrentIndex(1);
    // Scroll is restored only for the same run; a different run starts at the top.
    if (sameRun)
        detailScroll_->verticalScrollBar()->setValue(scrollValue);
    // If the named control is missing or disabled (the buttons are disabled while the engine
    // runs), focus goes to the list instead of being lost with the old widgets.
    if (!focusedName.isEmpty()) {
        if (auto* target = detail_->findChild<QWidget*>(focusedName); target && target->isEnabled())
            target->setFocus();
        else
            list_->setFocus();
    }
}

// Maps the row index to the id of that row's record. An index of -1 or out of range clears the
// selection.
void HistoryView::onCurrentRowChanged(int row) {
    if (rebuilding_)
        return;
    const QList<RunRow*> all = rows();
    selectedRecordID_ = (row >= 0 && row < all.size()) ? std::optional(all[row]->record().id) : std::nullopt;
    refreshRowStates();
    refreshDetail();
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            refreshRowStates();
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Delete and Backspace ask to delete the selected run and are consumed. With no
            // selection they pass on unchanged.
            if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && selectedRecordID_) {
                requestDelete(*selectedRecordID_);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryView::requestDelete(const QUuid& id) {
    const ConfirmationRequest question{
        QStringLiteral("Delete this run?"),
        QStringLiteral("This removes it from history. It won't undo anything it unsuspended in Anki."),
        QStringLiteral("Delete"), true};
    // Nothing is removed unless confirm_ returns true.
    if (!confirm_(this, question))
        return;
    engine_.deleteRun(id);
}

void HistoryView::requestOrganize(const QUuid& id) {
    // Returns without asking while the engine is already running something.
    if (engine_.isRunning())
        return;
    const ConfirmationRequest question{
        QStringLiteral("Organize this run into subdecks?"),
        QStringLiteral(
            "Quillon re-checks this run's searches and moves the cards they find into one subdeck per "
            "lecture under %1. Nothing is suspended or unsuspended.")
            .arg(engine_.destinationDeck()),
        QStringLiteral("Organize"), false};
    if (!confirm_(this, question))
        return;
    // Set before the start, so status messages from this operation reach the detail.
    startedOperation_ = true;
    engine_.startRecheckAndOrganize(id, this);
}

void HistoryView::requestYield(YieldSuspendTarget target, std::optional<LectureScope> scope) {
    if (engine_.isRunning())
        return;
    const QString label = yieldTargetLabel(target);
    // With a scope whose lectureTitle is "Filtration", this reads "in the subdeck of Filtration".
    const QString where = scope ? QStringLiteral("in the subdeck of %1").arg(scope->lectureTitle)
                                : QStringLiteral("in every deck of the collection");
    const ConfirmationRequest question{
        QStringLiteral("Suspend %1 cards?").arg(label),
        QStringLiteral(
            "Every card carrying the %1 tag %2 will be suspended, including cards you are studying "
            "now. Undo in Quillon can't bring them back; you would unsuspend them in Anki.")
            .arg(label, where),
        QStringLiteral("Suspend"), true};
    if (!confirm_(this, question))
        return;
    // As with organize, set before the start so the status line follows this operation.
    startedOperation_ = true;
    engine_.startSuspendByYield(target, std::move(scope), this);
}

} // namespace quillon::ui
