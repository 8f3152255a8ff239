#pragma once

// What the Review & Run screen derives from the searches text, a check's
// outcome and the history. Plain functions, so the rules are testable without
// widgets.

#include "engine/MatchOutcome.h"
#include "history/RunRecord.h"

#include <QList>
#include <QString>

namespace quillon::ui {

struct MatchQualityCounts {
    int high = 0;
    int medium = 0;
    int low = 0;
    int textSearch = 0;

    // The block is worth showing only when some tag search was rated.
    bool isShown() const { return high + medium + low > 0; }
    bool operator==(const MatchQualityCounts&) const = default;
};

// One pass over the lines: a "# Confidence: N" note rates the next search
// line; a tag search without a note counts as high confidence.
MatchQualityCounts countMatchQuality(const QString& searchesText);

struct ReviewFigures {
    qsizetype cardsWillMatch = 0;   // distinct cards of the remaining rows
    qsizetype newlyUnsuspended = 0; // of those, the ones the check saw suspended
    qsizetype foundNothing = 0;     // rows that matched no card

    bool operator==(const ReviewFigures&) const = default;
};

ReviewFigures reviewFigures(const MatchOutcome& outcome);

// The outcome without every row of search and without its cards.
MatchOutcome withoutSearch(MatchOutcome outcome, const QString& search);

// Runs made from the Review & Run screen, newest first, at most limit.
QList<RunRecord> recentCustomRuns(const QList<RunRecord>& history, int limit = 8);

QString searchCountText(qsizetype count); // "1 search", "2 searches"
QString readyHeadline(qsizetype count);   // "1 search ready", "2 searches ready"

// Abbreviated date and short time, in the user's locale.
QString runTimestampText(const QDateTime& timestamp);

} // namespace quillon::ui
