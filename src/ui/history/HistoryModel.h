#pragma once

// What the History and Lectures screens derive from the run history. Plain
// functions, so the rules are testable without widgets.

#include "history/RunRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace quillon::ui {

// The name a run goes by: its lecture titles, or where it came from.
QString runTitle(const RunRecord& record);

// Complete date and standard time, in the user's locale.
QString runFullTimestampText(const QDateTime& timestamp);

qsizetype zeroMatchCount(const QList<KeywordResult>& results);

// "{D} matched card(s) were already unsuspended from a prior run.", or empty
// when the run unsuspended everything it matched.
QString alreadyUnsuspendedNote(const RunRecord& record);

// Re-checking needs at least one search that names its lecture.
bool offersOrganize(const RunRecord& record);
// Suspension by yield can be confined to one lecture's subdeck.
bool offersYieldScopes(const RunRecord& record);

// The breakdown's two columns: searches that found cards, most cards first
// (ties keep their stored order), and the ones that found none, by label.
QList<KeywordResult> matchedColumn(const QList<KeywordResult>& results);
QList<KeywordResult> noMatchColumn(const QList<KeywordResult>& results);

// One processed lecture, as the Lectures screen shows it.
struct LectureEntry {
    QString title;
    QDateTime lastRun;
    int runCount = 0;
    QList<KeywordResult> results; // of the lecture's newest run
    QString subject;
    QString objective;

    bool operator==(const LectureEntry&) const = default;
};

// One entry per lecture title, the most recently run first.
QList<LectureEntry> lectureEntries(const QList<RunRecord>& history);

// "Jan 3, 2026, 9:05 AM · Renal › Filtration": when, and under which subject and objective.
QString lectureMetaText(const LectureEntry& entry);

} // namespace quillon::ui
