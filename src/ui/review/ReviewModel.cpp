/*
 * Pure helpers behind the Review & Run screen: tally confidence notes over the searches text,
 * reduce a check outcome to its headline figures, drop one search from an outcome, pick and order
 * recent custom runs, and format counts and timestamps. Each result depends only on its arguments,
 * plus the current locale and time zone for timestamps.
 */
#include "ui/review/ReviewModel.h"

#include "engine/RunEngine.h"
#include "search/SearchesText.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace quillon::ui {

MatchQualityCounts countMatchQuality(const QString& searchesText) {
    // The trailing space is part of the marker, so digits must follow the colon and one space
    // directly.
    static const QString marker = QStringLiteral("# Confidence: ");
    constexpr int none = -1; // no confidence note pending
    MatchQualityCounts counts;
    int pending = none;
    for (const QString& raw : splitTextLines(searchesText)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // A comment line without the marker is skipped without clearing pending, so a note still
        // rates the next search line across other comments and blank lines.
        if (line.startsWith(QLatin1Char('#'))) {
            const qsizetype at = line.indexOf(marker);
            if (at < 0)
                continue;
            qsizetype end = at + marker.size();
            // Only the leading digits count: "# Confidence: 85%" gives 85. A note with no digits
            // gives an empty string, toInt fails, and pending becomes none, which later counts as
            // high.
            while (end < line.size() && line.at(end) >= QLatin1Char('0') && line.at(end) <= QLatin1Char('9'))
                ++end;
            bool ok = false;
            const int value = line.mid(at + marker.size(), end - at - marker.size()).toInt(&ok);
            pending = ok ? value : none;
            continue;
        }
        // A rated tag search is high from 90 up, medium from 70 to 89 and low below 70, so 75 is
        // medium. A line without "tag:" counts as a text search and uses up any pending note.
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
        // A note rates one search line only.
        pending = none;
    }
    return counts;
}

ReviewFigures reviewFigures(const MatchOutcome& outcome) {
    // Sorted vectors rather than hash sets: a check of a thousand searches
    // carries tens of thousands of ids, and this runs on the UI thread.
    ReviewFigures figures;
    std::vector<qint64> cards;
    for (const KeywordResult& row : outcome.results) {
        // A row whose keyword has no entry adds no ids; rows sharing ids add them more than once,
        // which the sort and unique below fold together.
        const auto found = outcome.keywordCardIDs.constFind(row.keyword);
        if (found != outcome.keywordCardIDs.cend())
            cards.insert(cards.end(), found->cbegin(), found->cend());
        if (row.matchedCount == 0)
            ++figures.foundNothing;
    }
    // Distinct count: rows with ids {1,2} and {2,3} give cardsWillMatch 3.
    std::sort(cards.begin(), cards.end());
    cards.erase(std::unique(cards.begin(), cards.end()), cards.end());
    figures.cardsWillMatch = qsizetype(cards.size());
    std::vector<qint64> newly(outcome.newlyUnsuspendedCardIDs.cbegin(),
                              outcome.newlyUnsuspendedCardIDs.cend());
    std::sort(newly.begin(), newly.end());
    // Only suspended ids that are still among the matched cards count, so ids of removed searches
    // drop out: cards {1,2,3} and newly {3,9} give 1.
    figures.newlyUnsuspended = std::count_if(cards.cbegin(), cards.cend(), [&](qint64 id) {
        return std::binary_search(newly.cbegin(), newly.cend(), id);
    });
    return figures;
}

// Works on its own copy and removes every row with that keyword, not only the first.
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
    // Stable, so runs with equal timestamps keep their history order; the list is then cut to the
    // newest limit runs.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const RunRecord& a, const RunRecord& b) { return a.timestamp > b.timestamp; });
    if (runs.size() > limit)
        runs.resize(limit);
    return runs;
}

QString searchCountText(qsizetype count) {
    // Only exactly one is singular; zero reads "0 searches".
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
    // Strips seconds from a pattern such as "HH:mm:ss", leaving "HH:mm"; the date pattern is fixed
    // while month names follow the locale.
    timeFormat.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), timeFormat);
}

} // namespace quillon::ui
