/*
 * Builds one row of the recent-runs list from its own copy of a RunRecord: a date caption, a
 * one-line summary, and at the trailing edge nothing, an "Undone" mark, or an Undo tool button
 * whose pop-up menu offers two undo modes. Choosing a menu entry only emits undoRequested with the
 * record id, the mode and whether a key chose the entry; the screen that owns the row does the
 * undoing and may ask first. setRunning, setUndoing and undoMenu act only when the Undo button was
 * built, so on failed-with-nothing-changed and already-undone rows they do nothing or return null.
 */
#include "ui/review/CustomRunRow.h"

#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "ui/Theme.h"
#include "ui/review/ReviewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon::ui {

CustomRunRow::CustomRunRow(const RunRecord& record, QWidget* parent)
    : QFrame(parent)
    , record_(record) {
    setObjectName(QStringLiteral("customRunRow"));
    // Never squeezed while the page around it is being resized.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 8, 7);
    row->setSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* date = new QLabel(runTimestampText(record.timestamp));
    date->setObjectName(QStringLiteral("runDateLabel"));
    theme::setTextStyle(date, theme::TextStyle::caption);
    texts->addWidget(date);

    auto* summary = new QLabel;
    summary->setObjectName(QStringLiteral("runSummaryLabel"));
    summary->setWordWrap(true);
    theme::setTextStyle(summary, theme::TextStyle::caption);
    // Three cases. A failed run that changed nothing gets a suffix saying so. A failed run that
    // still recorded card ids shows only its error. A run without an error shows its totals, for
    // example totalMatched 12 and totalUnsuspended 3 give "12 matched · 3 newly unsuspended".
    if (changedNothing(record)) {
        summary->setText(record.error + QStringLiteral(" -- nothing changed in Anki."));
        theme::setTone(summary, theme::Tone::red);
    } else if (!record.error.isEmpty()) {
        summary->setText(record.error);
        theme::setTone(summary, theme::Tone::red);
    } else {
        summary->setText(QStringLiteral("%1 matched · %2 newly unsuspended")
                             .arg(record.totalMatched)
                             .arg(record.totalUnsuspended));
        theme::setTone(summary, theme::Tone::secondary);
    }
    texts->addWidget(summary);
    // Stretch 1 lets the text column take the spare width while the trailing button or mark keeps
    // its natural size.
    row->addLayout(texts, 1);

    // Nothing to take back: offering an undo would suspend cards the run never touched.
    if (changedNothing(record))
        return;

    // undo_ stays null on this path, which is what makes setRunning, setUndoing and undoMenu do
    // nothing for undone rows.
    if (record.isUndone) {
        auto* undone = new QWidget;
        undone->setObjectName(QStringLiteral("undoneLabel"));
        auto* undoneRow = new QHBoxLayout(undone);
        undoneRow->setContentsMargins(0, 0, 4, 0);
        undoneRow->setSpacing(4);
        auto* mark = new QLabel;
        mark->setPixmap(iconPixmap(QStringLiteral("checkmark.circle.fill"), 14, theme::secondaryText(),
                                   devicePixelRatioF()));
        auto* text = new QLabel(QStringLiteral("Undone"));
        theme::setTextStyle(text, theme::TextStyle::caption);
        theme::setTone(text, theme::Tone::secondary);
        undoneRow->addWidget(mark);
        undoneRow->addWidget(text);
        row->addWidget(undone, 0, Qt::AlignVCenter);
        return;
    }

    undo_ = new QToolButton;
    undo_->setObjectName(QStringLiteral("undoButton"));
    undo_->setProperty("borderless", true);
    undo_->setText(QStringLiteral("Undo"));
    undo_->setIcon(tintedIcon(QStringLiteral("arrow.uturn.backward"), theme::accent()));
    undo_->setIconSize(QSize(14, 14));
    undo_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // InstantPopup: a click opens the menu at once, since the button has no action of its own.
    undo_->setPopupMode(QToolButton::InstantPopup);
    undo_->setCursor(Qt::PointingHandCursor);

    auto* menu = new QMenu(undo_);
    menu->setObjectName(QStringLiteral("undoMenu"));
    auto* newly = menu->addAction(
        QStringLiteral("Newly unsuspended only (%1)").arg(record.newlyUnsuspendedCardIDs.size()));
    newly->setObjectName(QStringLiteral("undoNewlyAction"));
    newly->setEnabled(!record.newlyUnsuspendedCardIDs.isEmpty());
    // Reads record_ rather than the constructor argument, which may no longer exist when the entry
    // is chosen; the menu is captured so activatedByKeyboard can tell how the entry was picked.
    connect(newly, &QAction::triggered, this, [this, menu] {
        emit undoRequested(record_.id, UndoMode::newlyUnsuspended, activatedByKeyboard(menu));
    });
    auto* all = menu->addAction(QStringLiteral("All matched (%1)").arg(record.matchedCardIDs.size()));
    all->setObjectName(QStringLiteral("undoAllAction"));
    all->setEnabled(!record.matchedCardIDs.isEmpty());
    connect(all, &QAction::triggered, this, [this, menu] {
        emit undoRequested(record_.id, UndoMode::allMatched, activatedByKeyboard(menu));
    });
    undo_->setMenu(menu);
    row->addWidget(undo_, 0, Qt::AlignVCenter);
}

// Disables the button while any run is under way, so no undo can start on top of it.
void CustomRunRow::setRunning(bool running) {
    if (undo_)
        undo_->setEnabled(!running);
}

// Changes only the label; whether the button can be pressed is left to setRunning.
void CustomRunRow::setUndoing(bool undoing) {
    if (undo_)
        undo_->setText(undoing ? QStringLiteral("Undoing…") : QStringLiteral("Undo"));
}

QMenu* CustomRunRow::undoMenu() const {
    return undo_ ? undo_->menu() : nullptr;
}

// True only when there is an error and both id lists are empty. A run with no error is never
// counted here, even if it matched nothing, and a failed run that recorded any ids still offers
// undo.
bool CustomRunRow::changedNothing(const RunRecord& record) {
    return !record.error.isEmpty() && record.matchedCardIDs.isEmpty() &&
           record.newlyUnsuspendedCardIDs.isEmpty();
}

} // namespace quillon::ui
