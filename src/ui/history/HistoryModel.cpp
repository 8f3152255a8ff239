/*
 * Turns stored run records into text and lists for the history screens. It provides run titles and
 * timestamps, the notes and offers shown for a run, keyword columns split by whether they matched,
 * and one entry per lecture gathered across all runs. Each function only reads its records and
 * returns new values.
 */
#include "ui/history/HistoryModel.h"

#include "search/QueryRewriting.h"
#include "ui/review/ReviewModel.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace quillon::ui {

// Falls back to the source file name when no lecture date was recorded.
QString runTitle(const RunRecord& record) {
    return record.lectureDate.isEmpty() ? record.sourceFile : record.lectureDate;
}

QString runFullTimestampText(const QDateTime& timestamp) {
    const QLocale locale;
    const QDateTime local = timestamp.toLocalTime();
    // The long time format ends in the time zone's name, which says nothing here.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes every 't' from the format, which is the zone placeholder; the spaces it leaves are
    // trimmed below.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(" at ") +
           locale.toString(local.time(), timeFormat.trimmed());
}

qsizetype zeroMatchCount(const QList<KeywordResult>& results) {
    return std::count_if(results.cbegin(), results.cend(),
                         [](const KeywordResult& kw) { return kw.matchedCount == 0; });
}

// Empty when this run unsuspended every matched card; otherwise it counts the difference, so 12
// matched and 9 unsuspended gives 3.
QString alreadyUnsuspendedNote(const RunRecord& record) {
    if (record.totalUnsuspended >= record.totalMatched)
        return {};
    return QStringLiteral("%1 matched card(s) were already unsuspended from a prior run.")
        .arg(record.totalMatched - record.totalUnsuspended);
}

// Offered only before the subdecks are organized, and only when at least one keyword is tied to a
// lecture.
bool offersOrganize(const RunRecord& record) {
    if (record.subdecksOrganized)
        return false;
    return std::any_of(record.keywordResults.cbegin(), record.keywordResults.cend(),
                       [](const KeywordResult& kw) { return !kw.lectureTitle.isEmpty(); });
}

bool offersYieldScopes(const RunRecord& record) {
    return record.subdecksOrganized && !record.lectures.isEmpty();
}

QList<KeywordResult> matchedColumn(const QList<KeywordResult>& results) {
    QList<KeywordResult> column;
    for (const KeywordResult& kw : results)
        if (kw.matchedCount > 0)
            column.append(kw);
    // Most matches first; the stable sort keeps the original order among equal counts.
    std::stable_sort(column.begin(), column.end(), [](const KeywordResult& a, const KeywordResult& b) {
        return a.matchedCount > b.matchedCount;
    });
    return column;
}

QList<KeywordResult> noMatchColumn(const QList<KeywordResult>& results) {
    QList<std::pair<QString, KeywordResult>> labelled;
    for (const KeywordResult& kw : results)
        if (kw.matchedCount == 0)
            labelled.append({searchDisplayLabel(kw.keyword), kw});
    // Sorted by display label rather than by raw keyword, ignoring case; each label is computed
    // once and paired with its keyword so the comparison does not recompute it.
    std::stable_sort(labelled.begin(), labelled.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QList<KeywordResult> column;
    column.reserve(labelled.size());
    for (auto& [label, kw] : labelled)
        column.append(std::move(kw));
    return column;
}

// Runs are visited newest first, so the first run to list a title supplies that entry's date,
// results and filing, and each later listing only adds to runCount. Two runs at 10:00 and 09:00
// that both list a title give one entry with lastRun 10:00 and runCount 2. Runs with no lectures
// are skipped.
QList<LectureEntry> lectureEntries(const QList<RunRecord>& history) {
    QList<const RunRecord*> runs;
    for (const RunRecord& record : history)
        if (!record.lectures.isEmpty())
            runs.append(&record);
    std::stable_sort(runs.begin(), runs.end(),
                     [](const RunRecord* a, const RunRecord* b) { return a->timestamp > b->timestamp; });

    QList<LectureEntry> entries;
    // Maps each title to its position in entries, so a repeated title is found without scanning
    // the list.
    QHash<QString, qsizetype> indexOfTitle;
    for (const RunRecord* run : runs) {
        for (const QString& title : run->lectures) {
            if (const auto found = indexOfTitle.constFind(title); found != indexOfTitle.cend()) {
                // The newest run already supplied everything else.
                ++entries[*found].runCount;
                continue;
            }
            LectureEntry entry;
            entry.title = title;
            entry.lastRun = run->timestamp;
            entry.runCount = 1;
            for (const KeywordResult& kw : run->keywordResults)
                if (kw.lectureTitle == title)
                    entry.results.append(kw);
            entry.subject = run->subdeckSubject;
            entry.objective = run->subdeckObjective;
            indexOfTitle.insert(title, entries.size());
            entries.append(std::move(entry));
        }
    }
    return entries;
}

// The last-run time, then subject and objective joined by ›, with empty parts skipped; when both
// are empty only the time remains.
QString lectureMetaText(const LectureEntry& entry) {
    QStringList filing;
    for (const QString& part : {entry.subject, entry.objective})
        if (!part.isEmpty())
            filing.append(part);
    QString text = runTimestampText(entry.lastRun);
    if (!filing.isEmpty())
        text += QStringLiteral(" · ") + filing.join(QStringLiteral(" › "));
    return text;
}

} // namespace quillon::ui
