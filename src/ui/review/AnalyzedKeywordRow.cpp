/*
 * One row of the review list for one checked search: a label that elides, a red warning icon when
 * the search is broad, the matched count, and a trash button. How broad the search looks comes
 * only from kw_.matchedCount compared against broadThreshold. The button only emits
 * removeRequested with the keyword and whether a key pressed it; the screen decides whether to ask
 * first, and it removes the search. setRunning greys the button while the engine is busy.
 */
#include "ui/review/AnalyzedKeywordRow.h"

#include "search/QueryRewriting.h"
#include "ui/ElidedLabel.h"
#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quillon::ui {

AnalyzedKeywordRow::AnalyzedKeywordRow(const KeywordResult& kw, QWidget* parent)
    : QFrame(parent)
    , kw_(kw)
    , remove_(new QToolButton) {
    setObjectName(QStringLiteral("analyzedKeywordRow"));
    setProperty("broad", isBroad());
    // Never squeezed while the page around it is being resized.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The keyword is stored as a widget property, so a row can be told apart by its search without
    // reading its labels.
    setProperty("keyword", kw.keyword);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);

    auto* label = new ElidedLabel(searchDisplayLabel(kw.keyword));
    label->setObjectName(QStringLiteral("searchLabel"));
    label->setFont(theme::font(theme::TextStyle::callout));
    label->setColor(theme::primaryText());
    row->addWidget(label, 1);

    if (isBroad()) {
        auto* warning = new QLabel;
        warning->setObjectName(QStringLiteral("broadWarning"));
        warning->setPixmap(iconPixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, theme::red(),
                                      devicePixelRatioF()));
        warning->setToolTip(
            QStringLiteral("This one search matches %1 cards -- broad enough that it may be pulling in "
                           "a whole topic this lecture only partly covered.")
                .arg(kw.matchedCount));
        row->addWidget(warning);
    }

    // A count of zero reads "none" rather than "0".
    auto* count =
        new QLabel(kw.matchedCount == 0 ? QStringLiteral("none") : QString::number(kw.matchedCount));
    count->setObjectName(QStringLiteral("countLabel"));
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = theme::tabularFigures(theme::font(theme::TextStyle::callout));
    digits.setBold(true);
    count->setFont(digits);
    // Tabular figures and a minimum width of five digits keep the counts lined up in one column
    // across rows; counts up to 99999 fit without widening.
    count->setMinimumWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("00000")));
    // Red from the broad threshold on, orange for a search that found nothing.
    theme::Tone tone = theme::Tone::secondary;
    // For example, 0 matches gives orange, 249 gives the secondary tone, and 250 or more gives
    // red. A zero count can never also be broad, so the two tones never compete.
    if (kw.matchedCount == 0)
        tone = theme::Tone::orange;
    else if (isBroad())
        tone = theme::Tone::red;
    theme::setTone(count, tone);
    row->addWidget(count);

    remove_->setObjectName(QStringLiteral("removeButton"));
    remove_->setProperty("borderless", true);
    remove_->setIcon(tintedIcon(QStringLiteral("trash"), theme::secondaryText()));
    remove_->setIconSize(QSize(15, 15));
    remove_->setToolTip(QStringLiteral("Remove this search from the run"));
    remove_->setCursor(Qt::PointingHandCursor);
    connect(remove_, &QToolButton::clicked, this,
            [this] { emit removeRequested(kw_.keyword, activatedByKeyboard(remove_)); });
    row->addWidget(remove_);
}

void AnalyzedKeywordRow::setRunning(bool running) {
    remove_->setEnabled(!running);
}

} // namespace quillon::ui
