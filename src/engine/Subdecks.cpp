// Per-lecture subdecks: naming, the keep rule, organizing and re-check.

#include "engine/RunEngine.h"

#include "engine/BatchedMatching.h"
#include "engine/HistoryReady.h"
#include "engine/RunGuard.h"

#include <algorithm>

namespace quillon {

namespace {

// The set is sorted ascending, so the order of ids handed to later calls does not depend on the
// set's iteration order.
IdList sortedIds(const QSet<qint64>& ids) {
    IdList list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Joins the destination deck, the subject and objective when they are non-empty, and the lecture
// title with "::". The title is appended even when it is empty. Example: destination "Main", empty
// subject, objective "A::B" and title "L1" give "Main::A-B::L1".
QString RunEngine::subdeckPath(const QString& subject, const QString& objective,
                               const QString& lectureTitle) const {
    // "::" inside a name would nest a deck the user never asked for.
    const QString separator = QStringLiteral("::");
    const auto flatten = [&](QString part) {
        return part.replace(separator, QStringLiteral("-"));
    };
    QStringList parts{destinationDeck_};
    if (!subject.isEmpty())
        parts.append(flatten(subject));
    if (!objective.isEmpty())
        parts.append(flatten(objective));
    parts.append(flatten(lectureTitle));
    return parts.join(separator);
}

// Lines whose key has no lecture, whether missing or empty, are skipped. Lines that share a
// lecture merge into one set, so a card listed twice counts once. The QMap orders lectures by
// title, and organizeSubdecks visits them in that order.
QMap<QString, QSet<qint64>> RunEngine::lectureGroups(const QHash<QString, QString>& lectureOfLine,
                                                     const QHash<QString, IdList>& cardsOfLine) {
    QMap<QString, QSet<qint64>> groups;
    for (auto it = cardsOfLine.constBegin(); it != cardsOfLine.constEnd(); ++it) {
        const QString lecture = lectureOfLine.value(it.key());
        if (lecture.isEmpty())
            continue;
        QSet<qint64>& group = groups[lecture];
        for (qint64 id : it.value())
            group.insert(id);
    }
    return groups;
}

// A card is kept only when preservation is on, the card is protected, and it already sits in some
// other subdeck under the destination deck. An empty result means every card of the lecture moves.
Task<IdList> RunEngine::cardsToKeep(IdList lectureCards, QString target, QSet<qint64> protectedCards) {
    if (!preserveExistingSubdeckPlacement_)
        co_return IdList();
    IdList candidates;
    for (qint64 id : lectureCards)
        if (protectedCards.contains(id))
            candidates.append(id);
    if (candidates.isEmpty())
        co_return IdList();

    QMap<QString, IdList> decks;
    try {
        decks = co_await client_.getDecks(candidates);
    } catch (const QuillonError&) {
        // Without the current placement nothing can be protected: move them all.
        co_return IdList();
    }
    const QSet<qint64> candidateSet(candidates.begin(), candidates.end());
    // The trailing "::" limits the match to subdecks. With destination "Main", "Main::X" matches,
    // but "Main" itself and "Mainline" do not.
    const QString subdeckPrefix = destinationDeck_ + QStringLiteral("::");
    IdList keep;
    for (auto it = decks.constBegin(); it != decks.constEnd(); ++it) {
        // Cards already in the target are not kept. They go on the move list and are counted as
        // moved.
        if (it.key() == target || !it.key().startsWith(subdeckPrefix))
            continue;
        for (qint64 id : it.value())
            if (candidateSet.contains(id))
                keep.append(id);
    }
    co_return keep;
}

// For each non-empty lecture group, this builds the target path, sorts the cards, drops the ones
// cardsToKeep returns and moves the rest with one changeDeck call. The first failed move ends the
// loop, so later lectures are not attempted and the result carries the counts so far plus the
// error.
Task<OrganizeResult> RunEngine::organizeSubdecks(QMap<QString, QSet<qint64>> groups, QString subject,
                                                 QString objective, QSet<qint64> protectedCards) {
    OrganizeResult result;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        if (it.value().isEmpty())
            continue;
        const QString target = subdeckPath(subject, objective, it.key());
        const IdList cards = sortedIds(it.value());
        const IdList keep = co_await cardsToKeep(cards, target, protectedCards);
        result.cardsKept += int(keep.size());
        const QSet<qint64> keepSet(keep.begin(), keep.end());
        IdList move;
        for (qint64 id : cards)
            if (!keepSet.contains(id))
                move.append(id);
        // A lecture whose cards are all kept adds nothing to subdecksChanged.
        if (move.isEmpty())
            continue;
        try {
            co_await client_.changeDeck(move, target);
        } catch (const QuillonError& e) {
            result.error = e.description();
            if (e.mayHaveApplied()) {
                // The cards may sit in the subdeck now; the record must say so.
                ++result.subdecksChanged;
                result.error += mayHaveAppliedNote;
            }
            co_return result;
        }
        // subdecksChanged counts lectures whose move went through, not cards.
        ++result.subdecksChanged;
    }
    co_return result;
}

Task<void> RunEngine::recheckAndOrganize(QUuid recordId) {
    co_await historyReady();
    if (isRunning_)
        co_return;
    const RunRecord* found = findRecord(recordId);
    if (!found)
        co_return;
    // The record is copied before any await. Later steps then do not depend on the pointer into
    // history staying valid while this coroutine is suspended.
    const RunRecord record = *found;
    lastError_.clear();

    QList<KeywordResult> rows;
    for (const KeywordResult& row : record.keywordResults)
        if (!row.lectureTitle.isEmpty())
            rows.append(row);
    if (rows.isEmpty()) {
        setStatusMessage(QStringLiteral("Nothing to organize -- this run has no lecture-tagged keywords."));
        co_return;
    }

    RunGuard guard(*this);
    setStatusMessage(QStringLiteral("Re-checking matches for ") + record.sourceFile + QStringLiteral("..."));

    // Cards are found the way the run found them (whole-word form and the
    // no-match fallback included), so every row the run matched can be filed.
    QMap<QString, QSet<qint64>> groups;
    QStringList keywords;
    for (const KeywordResult& row : rows)
        keywords.append(row.keyword);
    // The keywords are built in the same order as rows, so cards.cards[i] belongs to rows[i]. Rows
    // that share a lecture title fill one group.
    const LineCards cards = co_await findCardsForLines(client_, keywords);
    try {
        // A stored failure is rethrown so that a QuillonError becomes a failWith message. Other
        // exception types are not caught here.
        if (cards.failure)
            std::rethrow_exception(cards.failure);
    } catch (const QuillonError& e) {
        failWith(e.description());
        co_return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QSet<qint64>& group = groups[rows[i].lectureTitle];
        for (qint64 id : cards.cards[i])
            group.insert(id);
    }

    QSet<qint64> all;
    for (const QSet<qint64>& group : groups)
        all.unite(group);
    // Returning here leaves the history record untouched.
    if (all.isEmpty()) {
        setStatusMessage(QStringLiteral(
            "No current matches found to organize -- these cards may no longer exist or match."));
        co_return;
    }

    QSet<qint64> protectedCards;
    if (preserveExistingSubdeckPlacement_) {
        const IdList allCards = sortedIds(all);
        try {
            const QList<bool> suspended = co_await client_.areSuspended(allCards);
            // A card the answer does not cover (an index past its end) is treated as unsuspended
            // and so is protected. Suspended cards are never protected.
            for (qsizetype i = 0; i < allCards.size(); ++i)
                if (i >= suspended.size() || !suspended[i])
                    protectedCards.insert(allCards[i]);
        } catch (const QuillonError&) {
            // Without the suspension state nothing is protected.
            protectedCards.clear();
        }
    }

    const OrganizeResult result =
        co_await organizeSubdecks(groups, record.subdeckSubject, record.subdeckObjective, protectedCards);

    const QString subject = record.subdeckSubject;
    const QString objective = record.subdeckObjective;
    const bool organized = result.subdecksChanged > 0;
    // The record is updated even when organizing failed part-way. organized is true when at least
    // one lecture was moved, including a move that may have applied before an error.
    changeHistory(HistoryChange::update(recordId, [subject, objective, organized](RunRecord& r) {
        r.subdeckSubject = subject;
        r.subdeckObjective = objective;
        r.subdecksOrganized = organized;
    }));

    if (!result.error.isEmpty()) {
        failWith(QStringLiteral("Subdeck organization failed: ") + result.error);
    } else {
        // Usage is recorded only on success and only when some subdeck changed.
        if (result.subdecksChanged > 0 && usage_)
            usage_->recordSubdeckOrganization();
        setStatusMessage(QStringLiteral("Organized ") + QString::number(result.subdecksChanged) +
                         QStringLiteral(" lecture subdeck(s) for ") + record.sourceFile +
                         QStringLiteral("."));
        reportUsageNotice();
    }
}

} // namespace quillon
