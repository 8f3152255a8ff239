/*
 * Widgets for a run's keyword breakdown. KeywordColumn gives a tinted frame with a heading that
 * counts its searches. KeywordGroupList lays the searches out under lecture headings and then
 * category headings, and KeywordRow shows one search. A column with no searches shows "None" and
 * builds no list. Otherwise the list goes inside a scroll area of bounded height.
 */
#include "ui/history/KeywordGroupList.h"

#include "history/RunRecord.h"
#include "search/QueryRewriting.h"
#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillon::ui {

// Tinted at 0.08 opacity of the given colour. The result is copied into kw_, so result() outlives
// the caller's list.
KeywordRow::KeywordRow(const KeywordResult& kw, const QColor& color, bool showCount, QWidget* parent)
    : TintedFrame(color, 0.08, 6, 0, parent)
    , kw_(kw) {
    setObjectName(QStringLiteral("keywordRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);

    // Shows searchDisplayLabel of the stored keyword rather than the keyword itself. The stretch
    // of 1 gives the label all width the count does not use.
    auto* label = new ElidedLabel(searchDisplayLabel(kw.keyword));
    label->setObjectName(QStringLiteral("keywordLabel"));
    label->setFont(scaledFont(font(), 1.0));
    label->setColor(theme::primaryText());
    row->addWidget(label, 1);

    // The count is added only when showCount is set, so rows without it hold just the label.
    if (showCount) {
        auto* count = new QLabel(QString::number(kw.matchedCount));
        count->setObjectName(QStringLiteral("keywordCount"));
        theme::setTextStyle(count, theme::TextStyle::caption);
        theme::setTone(count, theme::Tone::secondary);
        count->setStyleSheet(QStringLiteral("font-weight: 700;"));
        row->addWidget(count);
    }
}

KeywordGroupList::KeywordGroupList(const QList<KeywordResult>& results, const QStringList& lectureOrder,
                                   const QColor& color, bool showCount, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("keywordGroupList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // An extra 8 pixels of space goes between lecture groups but not before the first one.
    bool firstLecture = true;
    for (const LectureKeywordGroup& lecture : groupsByLecture(lectureOrder, results)) {
        if (!firstLecture)
            column->addSpacing(8);
        firstLecture = false;
        // A group with an empty title gets no lecture heading; its category headings follow
        // directly.
        if (!lecture.title.isEmpty()) {
            auto* heading = new QLabel(lecture.title);
            heading->setObjectName(QStringLiteral("lectureHeading"));
            heading->setWordWrap(true);
            theme::setTextStyle(heading, theme::TextStyle::caption);
            heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
            column->addWidget(heading);
        }
        // Inside each lecture, searches come under one heading per category from groupsByCategory.
        for (const CategoryKeywordGroup& category : groupsByCategory(lecture.results)) {
            auto* heading = new QLabel(queryCategoryHeading(category.category));
            heading->setObjectName(QStringLiteral("categoryHeading"));
            theme::setTextStyle(heading, theme::TextStyle::caption);
            theme::setTone(heading, theme::Tone::secondary);
            heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
            heading->setContentsMargins(0, 2, 0, 0);
            column->addWidget(heading);
            for (const KeywordResult& kw : category.results)
                column->addWidget(new KeywordRow(kw, color, showCount));
        }
    }
    // A short list stays at the top of a taller column.
    column->addStretch(1);
}

KeywordColumn::KeywordColumn(const QString& title, const QList<KeywordResult>& keywords,
                             const QStringList& lectureOrder, const QColor& color, bool showCount,
                             QWidget* parent)
    : TintedFrame(color, 0.05, 14, 0.15, parent) {
    setObjectName(QStringLiteral("keywordColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* heading = new QLabel(QStringLiteral("%1 (%2)").arg(title).arg(keywords.size()));
    heading->setObjectName(QStringLiteral("columnHeading"));
    theme::setTextStyle(heading, theme::TextStyle::headline);
    column->addWidget(heading);

    // An empty list gets a "None" label and no scroll area. The stretch keeps the label at the top
    // when the neighbouring column is taller.
    if (keywords.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("None"));
        none->setObjectName(QStringLiteral("columnNone"));
        theme::setTextStyle(none, theme::TextStyle::callout);
        theme::setTone(none, theme::Tone::secondary);
        column->addWidget(none);
        column->addStretch(1);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("columnScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Between 200 and 340 pixels tall; longer lists scroll inside the column.
    scroll->setMinimumHeight(200);
    scroll->setMaximumHeight(340);
    // Arrow keys scroll a long column; Tab walks on past it.
    scroll->setFocusPolicy(Qt::StrongFocus);
    auto* list = new KeywordGroupList(keywords, lectureOrder, color, showCount);
    list->setObjectName(QStringLiteral("scrollContent"));
    scroll->setWidget(list);
    column->addWidget(scroll);
}

} // namespace quillon::ui
