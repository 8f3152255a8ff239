/*
 * Builds the detail panel for one run from its own copy of the RunRecord. It has a header, stat
 * chips, an optional note about cards that were already unsuspended, an organize card when
 * offersOrganize allows, the suspend-by-yield card, and a keyword breakdown when the run has
 * keyword results. The buttons do not act themselves. They emit organizeRequested with the run id,
 * or yieldRequested with a target and an optional lecture scope. The owner then drives setRunning
 * and setStatusMessage, which disable the progress buttons during work and show or hide the status
 * line.
 */
#include "ui/history/RunDetailView.h"

#include "ui/ElidedLabel.h"
#include "ui/Icons.h"
#include "ui/Labels.h"
#include "ui/ProgressButton.h"
#include "ui/SectionCard.h"
#include "ui/Theme.h"
#include "ui/history/FlowRow.h"
#include "ui/history/HistoryModel.h"
#include "ui/history/KeywordGroupList.h"
#include "ui/history/StatChip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace quillon::ui {

namespace {

// No purple among the theme's tones; this one keeps 4.5:1 on white as text
// and reads as a tint.
const QColor purple(0x8E, 0x44, 0xAD);

} // namespace

// Sections are added in a fixed order. The trailing stretch keeps them at the top of a taller
// scroll area.
RunDetailView::RunDetailView(const RunRecord& record, const QString& destinationDeck, QWidget* parent)
    : QWidget(parent)
    , record_(record) {
    setObjectName(QStringLiteral("runDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(buildHeader());
    column->addWidget(buildStats());
    if (const QString note = alreadyUnsuspendedNote(record); !note.isEmpty())
        column->addWidget(textLabel(note, theme::TextStyle::caption, theme::Tone::secondary,
                                    QStringLiteral("alreadyUnsuspendedNote")));
    // When this card is skipped there is no organize button, and setRunning skips the missing one.
    if (offersOrganize(record))
        column->addWidget(buildOrganizeCard(destinationDeck));
    column->addWidget(buildYieldCard());
    if (!record.keywordResults.isEmpty())
        column->addWidget(buildBreakdown());
    column->addStretch(1);
}

QWidget* RunDetailView::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("runHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = textLabel(runTitle(record_), theme::TextStyle::title2, theme::Tone::primary,
                            QStringLiteral("detailTitle"));
    // The title and the error text can be selected with the mouse so they can be copied.
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);
    column->addWidget(textLabel(runFullTimestampText(record_.timestamp), theme::TextStyle::subheadline,
                                theme::Tone::secondary, QStringLiteral("detailTimestamp")));
    // One line per lecture name of the run, in the record's order.
    for (const QString& lecture : record_.lectures)
        column->addWidget(textLabel(lecture, theme::TextStyle::callout, theme::Tone::primary,
                                    QStringLiteral("detailLecture")));
    // The warning row appears only when the run recorded an error message.
    if (!record_.error.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), 14, theme::red()), 0,
                       Qt::AlignTop);
        auto* error = textLabel(record_.error, theme::TextStyle::callout, theme::Tone::red,
                                QStringLiteral("detailError"));
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(error, 1);
        column->addSpacing(4);
        column->addLayout(row);
    }
    return header;
}

QWidget* RunDetailView::buildStats() {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("statChips"));
    auto* row = new FlowRow(chips, 8);
    row->addWidget(new StatChip(record_.totalMatched, QStringLiteral("matched"),
                                QStringLiteral("magnifyingglass"), theme::accent()));
    row->addWidget(new StatChip(record_.totalUnsuspended, QStringLiteral("newly unsuspended"),
                                QStringLiteral("checkmark.circle.fill"), theme::green()));
    // The zero-match chip appears only when at least one search found nothing, and the low-yield
    // chip only when cards were suspended by yield.
    if (const qsizetype zero = zeroMatchCount(record_.keywordResults); zero > 0)
        row->addWidget(new StatChip(zero, QStringLiteral("zero-match"), QStringLiteral("xmark.circle"),
                                    theme::orange()));
    if (record_.lowYieldSuspended > 0)
        row->addWidget(new StatChip(record_.lowYieldSuspended, QStringLiteral("low-yield suspended"),
                                    QStringLiteral("moon.zzz.fill"), purple));
    return chips;
}

QWidget* RunDetailView::buildOrganizeCard(const QString& destinationDeck) {
    auto* card = new SectionCard(16);
    card->setObjectName(QStringLiteral("organizeCard"));
    card->body()->addWidget(textLabel(QStringLiteral("Organize into subdecks"), theme::TextStyle::headline));
    card->body()->addWidget(textLabel(
        QStringLiteral("This run predates per-lecture subdecks (or ran with the setting off). Re-check its "
                       "matches now and file them into per-lecture subdecks under %1 -- this also unlocks "
                       "scoping \"Suspend by yield\" to one lecture instead of the whole collection, below. "
                       "Keyword files aren't deleted day to day, so this works even for older runs.")
            .arg(destinationDeck),
        theme::TextStyle::callout, theme::Tone::secondary, QStringLiteral("organizeText")));
    organize_ = new ProgressButton(QStringLiteral("Organize into Subdecks"));
    organize_->setObjectName(QStringLiteral("organizeButton"));
    organize_->setIcon(tintedIcon(QStringLiteral("folder.badge.gearshape"), theme::primaryText()));
    organize_->setIconSize(QSize(14, 14));
    organize_->setCursor(Qt::PointingHandCursor);
    // Emits the id held in record_, so the receiver knows which run to organize.
    connect(organize_, &QPushButton::clicked, this, [this] { emit organizeRequested(record_.id); });
    card->body()->addWidget(organize_, 0, Qt::AlignLeft);
    // A top-aligned layout gets no more than its size hint unless something in
    // it stretches; at narrow widths the wrapped text needs more.
    card->body()->addStretch(1);
    return card;
}

QWidget* RunDetailView::buildYieldCard() {
    auto* card = new SectionCard(16);
    card->setObjectName(QStringLiteral("yieldCard"));
    card->body()->addWidget(textLabel(QStringLiteral("Suspend by yield"), theme::TextStyle::headline));
    // The text depends on subdecksOrganized, while the menu on each button depends on
    // offersYieldScopes.
    const QString explanation =
        record_.subdecksOrganized
            ? QStringLiteral(
                  "Choose a scope -- suspending \"the whole collection\" affects every card with that "
                  "tag, even ones from lectures that are supposed to stay active. Pick a specific "
                  "lecture to only affect its own subdeck.")
            : QStringLiteral(
                  "Collection-wide, independent of this run's own matches -- suspends every card "
                  "currently carrying the tag. Turn on per-lecture subdecks in Settings to scope this "
                  "to one lecture at a time instead.");
    card->body()->addWidget(textLabel(explanation, theme::TextStyle::callout, theme::Tone::secondary,
                                      QStringLiteral("yieldText")));
    auto* buttons = new QWidget;
    auto* row = new FlowRow(buttons, 10);
    lowYield_ = yieldControl(YieldSuspendTarget::lowYield, QStringLiteral("Suspend Low Yield"),
                             QStringLiteral("moon.zzz.fill"), QStringLiteral("lowYieldButton"));
    lowerYield_ = yieldControl(YieldSuspendTarget::lowerYield, QStringLiteral("Suspend Relatively Low Yield"),
                               QStringLiteral("moon.zzz"), QStringLiteral("lowerYieldButton"));
    row->addWidget(lowYield_);
    row->addWidget(lowerYield_);
    card->body()->addWidget(buttons);

    // Organize and yield report only in the status line; it shows here too.
    status_ = new ElidedLabel;
    status_->setObjectName(QStringLiteral("detailStatusLine"));
    status_->setFont(scaledFont(font(), 11.0 / 13.0));
    status_->setColor(theme::secondaryText());
    // Hidden until setStatusMessage passes a non-empty message.
    status_->setVisible(false);
    card->body()->addWidget(status_);
    card->body()->addStretch(1);
    return card;
}

// Without yield scopes, the button emits at once with no scope, which means the whole collection.
// With scopes it opens a menu: "Whole collection", then one entry per lecture.
ProgressButton* RunDetailView::yieldControl(YieldSuspendTarget target, const QString& text,
                                            const QString& image, const QString& name) {
    auto* button = new ProgressButton(text);
    button->setObjectName(name);
    button->setIcon(tintedIcon(image, theme::primaryText()));
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    if (!offersYieldScopes(record_)) {
        connect(button, &QPushButton::clicked, this,
                [this, target] { emit yieldRequested(target, std::nullopt); });
        return button;
    }
    auto* menu = new QMenu(button);
    menu->setObjectName(name + QStringLiteral("Menu"));
    QAction* whole = menu->addAction(QStringLiteral("Whole collection"));
    connect(whole, &QAction::triggered, this, [this, target] { emit yieldRequested(target, std::nullopt); });
    menu->addSeparator();
    for (const QString& lecture : record_.lectures) {
        QAction* action = menu->addAction(lecture);
        // Each lecture entry carries the run's subdeck subject and objective with its own lecture
        // title. The scope is captured by value, so each action keeps its own lecture.
        const LectureScope scope{record_.subdeckSubject, record_.subdeckObjective, lecture};
        connect(action, &QAction::triggered, this,
                [this, target, scope] { emit yieldRequested(target, scope); });
    }
    button->setMenu(menu);
    return button;
}

QWidget* RunDetailView::buildBreakdown() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("keywordBreakdown"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(textLabel(QStringLiteral("Keyword breakdown"), theme::TextStyle::headline));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Counts are shown only in the matched column. Both columns group searches by the run's
    // lecture order.
    auto* matched = new KeywordColumn(QStringLiteral("Matched"), matchedColumn(record_.keywordResults),
                                      record_.lectures, theme::green(), true);
    matched->setObjectName(QStringLiteral("matchedColumn"));
    auto* none = new KeywordColumn(QStringLiteral("No matches"), noMatchColumn(record_.keywordResults),
                                   record_.lectures, theme::red(), false);
    none->setObjectName(QStringLiteral("noMatchColumn"));
    // Top alignment lets each column keep its own height instead of stretching to match the taller
    // one.
    row->addWidget(matched, 1, Qt::AlignTop);
    row->addWidget(none, 1, Qt::AlignTop);
    column->addLayout(row);
    return section;
}

// Busy and disabled states change together for each built button. A button that was never built is
// skipped.
void RunDetailView::setRunning(bool running) {
    for (ProgressButton* button : {organize_, lowYield_, lowerYield_}) {
        if (!button)
            continue;
        button->setBusy(running);
        button->setEnabled(!running);
    }
}

// An empty message hides the line, so no blank row is left in the card.
void RunDetailView::setStatusMessage(const QString& message) {
    status_->setText(message);
    status_->setVisible(!message.isEmpty());
}

} // namespace quillon::ui
