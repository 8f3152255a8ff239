#pragma once

#include "history/KeywordResult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillon {

// The result of matching a list of searches against the collection.
struct MatchOutcome {
    QList<KeywordResult> results; // one row per search that was sent, in text order
    qint64 matched = 0;           // distinct cards found by all searches together
    qint64 unsuspended = 0;       // of those, the ones that were suspended
    QList<qint64> matchedCardIDs; // the distinct cards, in no particular order
    QList<qint64> newlyUnsuspendedCardIDs;
    QHash<QString, QList<qint64>> keywordCardIDs; // by search line as written
    QStringList skippedBroadQueries;    // refused as over-broad, as written
    QString error;                      // empty when matching went through
    bool unsuspendSent = false;         // a run got as far as asking Anki to unsuspend

    bool hasError() const { return !error.isEmpty(); }
};

} // namespace quillon
