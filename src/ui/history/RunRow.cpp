/*
 * Builds one History list row from a run record: a status icon chosen by how the run went, the
 * run's title, its timestamp, a summary line, and a delete button. The row keeps its own copy of
 * the record, and its delete button reports that copy's id. The list sets two flags through
 * setSelected and setFocusShown, and paintEvent draws the selection from them. Each setter
 * repaints only when its flag really changes.
 */
#include "ui/history/RunRow.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/history/HistoryModel.h"
#include "ui/review/ReviewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon::ui {

RunRow::RunRow(const RunRecord& record, QWidget* parent)
    : QWidget(parent)
    , record_(record) {
    setObjectName(QStringLiteral("runRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);

    // The error check comes first, so a run that stopped with an error shows the warning icon in
    // red even if it unsuspended cards. The green icon needs no error and at least one newly
    // unsuspended card. Anything else keeps the neutral default in secondary text colour.
    QString image = QStringLiteral("moon.zzz.fill");
    QColor color = theme::secondaryText();
    if (!record.error.isEmpty()) {
        image = QStringLiteral("exclamationmark.triangle.fill");
        color = theme::red();
    } else if (record.totalUnsuspended > 0) {
        image = QStringLiteral("checkmark.circle.fill");
        color = theme::green();
    }
    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("runStatusIcon"));
    // The chosen icon name is also stored as a widget property, so it can be read back from the
    // label and not only seen in the pixmap.
    status->setProperty("systemImage", image);
    // The pixmap is rendered at the widget's device pixel ratio so the 16 px icon stays sharp on
    // high-density screens.
    status->setPixmap(iconPixmap(image, 16, color, devicePixelRatioF()));
    status->setFixedSize(16, 16);
    row->addWidget(status, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(runTitle(record));
    title->setObjectName(QStringLiteral("runTitle"));
    title->setWordWrap(true);
    theme::setTextStyle(title, theme::TextStyle::headline);
    texts->addWidget(title);

    auto* when = new QLabel(runTimestampText(record.timestamp));
    when->setObjectName(QStringLiteral("runTimestamp"));
    theme::setTextStyle(when, theme::TextStyle::caption);
    theme::setTone(when, theme::Tone::secondary);
    texts->addWidget(when);

    auto* summary = new QLabel;
    summary->setObjectName(QStringLiteral("runSummary"));
    summary->setWordWrap(true);
    theme::setTextStyle(summary, theme::TextStyle::caption);
    // An error replaces the usual totals with the error text, in red, with the full text kept in
    // the tooltip.
    if (!record.error.isEmpty()) {
        summary->setText(record.error);
        summary->setToolTip(record.error);
        theme::setTone(summary, theme::Tone::red);
        // Two lines at most; the whole text is in the tooltip and the detail.
        summary->setMaximumHeight(2 * summary->fontMetrics().lineSpacing() + 2);
    } else {
        // Without an error the summary gives the two totals; for example, 40 matched and 3 newly
        // unsuspended reads "40 matched · 3 newly unsuspended".
        summary->setText(QStringLiteral("%1 matched · %2 newly unsuspended")
                             .arg(record.totalMatched)
                             .arg(record.totalUnsuspended));
        theme::setTone(summary, theme::Tone::secondary);
    }
    texts->addWidget(summary);
    row->addLayout(texts, 1);
    // The accessible name joins the three visible texts with commas, so a screen reader announces
    // title, time and outcome as one string.
    setAccessibleName(QStringList{title->text(), when->text(), summary->text()}.join(QStringLiteral(", ")));

    delete_ = new QToolButton;
    delete_->setObjectName(QStringLiteral("deleteRunButton"));
    delete_->setProperty("borderless", true);
    delete_->setIcon(tintedIcon(QStringLiteral("trash"), theme::secondaryText()));
    delete_->setIconSize(QSize(15, 15));
    delete_->setToolTip(QStringLiteral("Delete this run"));
    delete_->setAccessibleName(QStringLiteral("Delete this run"));
    delete_->setCursor(Qt::PointingHandCursor);
    // From the keyboard the list's Delete key does this; one tab stop per row
    // would bury the detail behind every run.
    delete_->setFocusPolicy(Qt::NoFocus);
    // The row only reports the request with the id of its stored record; removing the run is left
    // to whoever listens.
    connect(delete_, &QToolButton::clicked, this, [this] { emit deleteRequested(record_.id); });
    row->addWidget(delete_, 0, Qt::AlignTop);
}

void RunRow::setSelected(bool selected) {
    // Returning early when nothing changed spares a repaint each time the list re-applies the same
    // selection.
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

void RunRow::setFocusShown(bool shown) {
    if (shown == focusShown_)
        return;
    focusShown_ = shown;
    update();
}

void RunRow::paintEvent(QPaintEvent*) {
    // An unselected row paints nothing, so the list's background shows through.
    if (!selected_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape is inset 4.5 px at the sides and 2.5 px at top and bottom; the half pixel puts the
    // antialiased 2 px outline on pixel boundaries and leaves a margin inside the row.
    const QRectF area = QRectF(rect()).adjusted(4.5, 2.5, -4.5, -2.5);
    const QColor accent = palette().color(QPalette::Highlight);
    p.setBrush(theme::withOpacity(accent, 0.15));
    // The selected row always gets a 15% wash of the palette highlight; the 2 px outline in full
    // highlight is added only while focus is shown.
    p.setPen(focusShown_ ? QPen(accent, 2) : Qt::NoPen);
    p.drawRoundedRect(area, 7, 7);
}

} // namespace quillon::ui
