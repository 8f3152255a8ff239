/*
 * Shows the run history, one LectureCard per lecture, in a scrolling column under a header whose
 * subtitle counts them, with an empty-state card when there are none. The cards are rebuilt
 * lazily. The engine's historyChanged only marks them stale; they are rebuilt at once when the
 * view is visible, and otherwise on the next showEvent or when cards() is called. Each rebuild
 * throws away the whole previous container and builds a fresh one in cardsSlot_, so no card is
 * ever updated in place.
 */
#include "ui/lectures/LecturesView.h"

#include "ui/EmptyStateView.h"
#include "ui/Icons.h"
#include "ui/ScreenHeader.h"
#include "ui/Theme.h"
#include "ui/history/KeywordGroupList.h"
#include "ui/history/TintedFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillon::ui {

namespace {

QLabel* textLabel(const QString& text, theme::TextStyle style, theme::Tone tone, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    theme::setTextStyle(label, style);
    theme::setTone(label, tone);
    return label;
}

// Only a count of exactly 1 takes the singular: 1 gives "1 lecture processed", while 0 or 3 give
// "lectures".
QString subtitleText(qsizetype count) {
    return QStringLiteral("%1 %2 processed, newest first -- each with the searches that covered it.")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("lecture") : QStringLiteral("lectures"));
}

} // namespace

LectureCard::LectureCard(const LectureEntry& entry, QWidget* parent)
    : SectionCard(16, parent)
    , entry_(entry) {
    setObjectName(QStringLiteral("lectureCard"));
    body()->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(iconPixmap(QStringLiteral("book"), 16, theme::accent(), devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    titleRow->addWidget(icon);
    auto* title = textLabel(entry.title, theme::TextStyle::headline, theme::Tone::primary,
                            QStringLiteral("lectureTitle"));
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    // The badge appears only from the second run on. Its tooltip and text both give the run count;
    // for example, 3 runs reads "run 3×".
    if (entry.runCount >= 2) {
        // Radius 20 is larger than half the badge's height, so TintedFrame's cap rounds the badge
        // into a pill.
        auto* badge = new TintedFrame(theme::secondaryText(), 0.15, 20);
        badge->setObjectName(QStringLiteral("runCountBadge"));
        badge->setToolTip(QStringLiteral("This lecture has been run %1 times. Showing the most recent.")
                              .arg(entry.runCount));
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(8, 2, 8, 2);
        auto* text = textLabel(QStringLiteral("run %1×").arg(entry.runCount), theme::TextStyle::caption,
                               theme::Tone::secondary, QStringLiteral("runCountText"));
        badgeRow->addWidget(text);
        titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    body()->addLayout(titleRow);

    auto* meta = textLabel(lectureMetaText(entry), theme::TextStyle::caption, theme::Tone::secondary,
                           QStringLiteral("lectureMeta"));
    meta->setWordWrap(true);
    body()->addWidget(meta);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(0);
    // The number of searches is the number of results in the entry; exactly one reads "1 search",
    // and any other count, zero included, reads "N searches".
    const qsizetype total = entry.results.size();
    counts->addWidget(
        textLabel(total == 1 ? QStringLiteral("1 search") : QStringLiteral("%1 searches").arg(total),
                  theme::TextStyle::caption, theme::Tone::secondary, QStringLiteral("searchCount")));
    // The separator and the orange "found nothing" part are added only when at least one search
    // matched no card.
    if (const qsizetype zero = zeroMatchCount(entry.results); zero > 0) {
        counts->addWidget(
            textLabel(QStringLiteral(" · "), theme::TextStyle::caption, theme::Tone::secondary, QString()));
        counts->addWidget(textLabel(QStringLiteral("%1 found nothing").arg(zero), theme::TextStyle::caption,
                                    theme::Tone::orange, QStringLiteral("foundNothing")));
    }
    counts->addStretch(1);
    body()->addLayout(counts);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Midlight);
    body()->addWidget(divider);

    // A lecture with no results gets a short note in place of the keyword list, and the early
    // return skips building that list.
    if (entry.results.isEmpty()) {
        body()->addWidget(textLabel(QStringLiteral("No searches were derived for this lecture."),
                                    theme::TextStyle::callout, theme::Tone::secondary,
                                    QStringLiteral("noSearches")));
        body()->addStretch(1);
        return;
    }
    body()->addWidget(new KeywordGroupList(entry.results, {entry.title}, theme::accent(), true));
    // A top-aligned layout gets no more than its size hint unless something in
    // it stretches; at narrow widths the wrapped title needs more.
    body()->addStretch(1);
}

LecturesView::LecturesView(RunEngine& engine, QWidget* parent)
    : QWidget(parent)
    , engine_(engine) {
    setObjectName(QStringLiteral("lecturesView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("lecturesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Nothing here takes focus otherwise; this lets the keyboard scroll the page.
    scroll->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // The subtitle starts at zero lectures; rebuild sets the real count.
    header_ = new ScreenHeader(QStringLiteral("Lectures"), subtitleText(0), QStringLiteral("book.closed"));
    column->addWidget(header_);

    // The empty card stays in the column for the view's lifetime; rebuild only shows or hides it.
    emptyCard_ = new SectionCard(16);
    emptyCard_->setObjectName(QStringLiteral("noLecturesCard"));
    emptyCard_->body()->addWidget(new EmptyStateView(
        QStringLiteral("book.closed"), QStringLiteral("No lectures yet"),
        QStringLiteral(
            "Upload a slide deck and run its searches -- each lecture you process gets its own entry "
            "here, with the searches that covered it.")));
    column->addWidget(emptyCard_);
    // cardsSlot_ is a fixed place in the column, between the empty card and the closing stretch,
    // that receives each rebuild's container.
    cardsSlot_ = new QVBoxLayout;
    cardsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(cardsSlot_);
    column->addStretch(1);
    scroll->setWidget(content);

    // This is the view's only link to the engine: it reads the history and never writes to it.
    connect(&engine_, &RunEngine::historyChanged, this, &LecturesView::onHistoryChanged);
}

void LecturesView::onHistoryChanged() {
    stale_ = true;
    // While hidden, a change only marks the cards stale, so several changes in a row cost a single
    // rebuild when the view is next shown.
    if (isVisible())
        rebuild();
}

void LecturesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches any change that arrived while the view was hidden, before the user sees the cards.
    if (stale_)
        rebuild();
}

QList<LectureCard*> LecturesView::cards() {
    // Rebuilding first when stale means a caller never gets an outdated list, even while the view
    // is hidden.
    if (stale_)
        rebuild();
    // With no container, as when the history has no lectures, the result is an empty list.
    return cards_ ? cards_->findChildren<LectureCard*>() : QList<LectureCard*>{};
}

void LecturesView::rebuild() {
    // stale_ is cleared at the start, so a rebuild counts as done even when it ends early on an
    // empty history.
    stale_ = false;
    const QList<LectureEntry> entries = lectureEntries(engine_.history());
    header_->setSubtitle(subtitleText(entries.size()));
    emptyCard_->setVisible(entries.isEmpty());
    if (cards_) {
        // The old container is hidden at once, so it leaves the screen now. Its deletion waits for
        // the event loop, and cards_ is cleared so nothing reaches the old cards.
        cards_->hide();
        cards_->deleteLater();
        cards_ = nullptr;
    }
    // An empty history ends here, with only the empty card showing.
    if (entries.isEmpty())
        return;
    cards_ = new QWidget;
    cards_->setObjectName(QStringLiteral("lectureCards"));
    auto* stack = new QVBoxLayout(cards_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    // Cards are stacked in the order lectureEntries returns them, 12 px apart.
    for (const LectureEntry& entry : entries)
        stack->addWidget(new LectureCard(entry));
    cardsSlot_->addWidget(cards_);
}

} // namespace quillon::ui
