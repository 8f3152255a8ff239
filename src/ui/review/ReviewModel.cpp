#include "ui/review/ReviewModel.h"

#include "engine/RunEngine.h"
#include "search/SearchesText.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace quillon::ui {

MatchQualityCounts countMatchQuality(const QString& searchesText) {
    static const QString marker = QStringLiteral("# Confidence: ");
    constexpr int none = -1; // no confidence note pending
    MatchQualityCounts counts;
    int pending = none;
    for (const QString& raw : splitTextLines(searchesText)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const qsizetype at = line.indexOf(marker);
            if (at < 0)
                continue;
            qsizetype end = at + marker.size();
            while (end < line.size() && line.at(end) >= QLatin1Char('0') && line.at(end) <= QLatin1Char('9'))
                ++end;
            bool ok = false;
            const int value = line.mid(at + marker.size(), end - at - marker.size()).toInt(&ok);
            pending = ok ? value : none;
            continue;
        }
        if (line.contains(QStringLiteral("tag:"), Qt::CaseInsensitive)) {
            if (pending == none || pending >= 90)
                ++counts.high;
            else if (pending >= 70)
                ++counts.medium;
            else
                ++counts.low;
        } else {
            ++counts.textSearch;
        }
        pending = none;
    }
    return counts;
}

ReviewFigures reviewFigures(const MatchOutcome& outcome) {
    QSet<qint64> cards;
    ReviewFigures figures;
    for (const KeywordResult& row : outcome.results) {
        for (qint64 id : outcome.keywordCardIDs.value(row.keyword))
            cards.insert(id);
        if (row.matchedCount == 0)
            ++figures.foundNothing;
    }
    figures.cardsWillMatch = cards.size();
    const QSet<qint64> newly(outcome.newlyUnsuspendedCardIDs.cbegin(),
                             outcome.newlyUnsuspendedCardIDs.cend());
    figures.newlyUnsuspended =
        std::count_if(cards.cbegin(), cards.cend(), [&](qint64 id) { return newly.contains(id); });
    return figures;
}

MatchOutcome withoutSearch(MatchOutcome outcome, const QString& search) {
    outcome.results.removeIf([&](const KeywordResult& row) { return row.keyword == search; });
    outcome.keywordCardIDs.remove(search);
    return outcome;
}

QList<RunRecord> recentCustomRuns(const QList<RunRecord>& history, int limit) {
    QList<RunRecord> runs;
    for (const RunRecord& record : history)
        if (record.sourceFile == RunEngine::customKeywordsSource)
            runs.append(record);
    std::stable_sort(runs.begin(), runs.end(),
                     [](const RunRecord& a, const RunRecord& b) { return a.timestamp > b.timestamp; });
    if (runs.size() > limit)
        runs.resize(limit);
    return runs;
}

QString searchCountText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 search") : QStringLiteral("%1 searches").arg(count);
}

QString readyHeadline(qsizetype count) {
    return searchCountText(count) + QStringLiteral(" ready");
}

QString runTimestampText(const QDateTime& timestamp) {
    const QLocale locale;
    const QDateTime local = timestamp.toLocalTime();
    // Some locales' short time still carries seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), timeFormat);
}

} // namespace quillon::ui
