// Undo of a recorded run and suspension by yield.

#include "engine/RunEngine.h"

#include "engine/HistoryReady.h"
#include "engine/RunGuard.h"
#include "search/SearchEscaping.h"

#include <QJsonArray>

namespace quillon {

namespace {

// Cards of the undone run that other runs, not undone, still rely on: every
// card a later run matched (for a run that failed, only what it may have
// unsuspended), and in the all-matched mode the cards an earlier run newly
// unsuspended. A card the undone run itself found suspended had already lost
// the earlier run's effect, so the earlier run does not keep it.
QSet<qint64> cardsOtherRunsUse(const QList<RunRecord>& history, qsizetype index, UndoMode mode) {
    const RunRecord& undone = history.at(index);
    const QSet<qint64> foundSuspended(undone.newlyUnsuspendedCardIDs.begin(),
                                      undone.newlyUnsuspendedCardIDs.end());
    QSet<qint64> used;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const RunRecord& other = history.at(i);
        // The skip covers the undone record itself, records already undone, and any other entry
        // with the same id.
        if (i == index || other.isUndone || other.id == undone.id)
            continue;
        // Records before index in history contribute their matched cards, or only their newly
        // unsuspended cards when they failed. Records after index count only in allMatched mode.
        // Example: the undone run newly unsuspended {1,2} and a record after it newly unsuspended
        // {2,3}; only 3 is added to used, because 2 is in foundSuspended.
        if (i < index) {
            const IdList& cards =
                other.error.isEmpty() ? other.matchedCardIDs : other.newlyUnsuspendedCardIDs;
            used.unite(QSet<qint64>(cards.begin(), cards.end()));
        } else if (mode == UndoMode::allMatched) {
            for (qint64 id : other.newlyUnsuspendedCardIDs)
                if (!foundSuspended.contains(id))
                    used.insert(id);
        }
    }
    return used;
}

} // namespace

Task<void> RunEngine::undoRun(QUuid recordId, UndoMode mode) {
    co_await historyReady();
    if (isRunning_)
        co_return;
    qsizetype index = -1;
    // The index < 0 test in the loop condition stops the search at the first record with that id.
    for (qsizetype i = 0; i < history_.size() && index < 0; ++i)
        if (history_.at(i).id == recordId)
            index = i;
    if (index < 0)
        co_return;
    const RunRecord record = history_.at(index);
    lastError_.clear();
    const QString label = undoModeLabel(mode);
    if (record.isUndone) {
        setStatusMessage(QStringLiteral("That run has already been undone."));
        co_return;
    }
    const IdList listed =
        mode == UndoMode::newlyUnsuspended ? record.newlyUnsuspendedCardIDs : record.matchedCardIDs;
    if (listed.isEmpty()) {
        setStatusMessage(QStringLiteral("Nothing to undo -- that run has no ") + label +
                         QStringLiteral(" cards."));
        co_return;
    }
    // Cards in used stay unsuspended and are only counted as kept.
    const QSet<qint64> used = cardsOtherRunsUse(history_, index, mode);
    IdList cards;
    qsizetype kept = 0;
    for (qint64 id : listed) {
        if (used.contains(id))
            ++kept;
        else
            cards.append(id);
    }

    RunGuard guard(*this);
    setStatusMessage(QStringLiteral("Undoing ") + record.sourceFile + QStringLiteral(" (") + label +
                     QStringLiteral(")..."));
    try {
        IdList existing;
        // When every listed card is kept, no request is sent. The run is still marked undone, with
        // zero cards resuspended.
        if (!cards.isEmpty()) {
            // AnkiConnect refuses the whole suspend when one listed card no
            // longer exists, which would make an old run impossible to undo:
            // ask first and leave out the cards Anki does not know (null).
            QJsonObject params{{QStringLiteral("cards"), AnkiConnectClient::idArray(cards)}};
            const std::optional<QJsonValue> answer =
                co_await client_.sendRequest(QStringLiteral("areSuspended"), params);
            // A missing or non-array answer becomes an empty array. Since cards is non-empty at
            // this point, the size check then throws.
            const QJsonArray states = answer && answer->isArray() ? answer->toArray() : QJsonArray();
            if (states.size() != cards.size())
                throw AnkiConnectError::malformedResponse();
            for (qsizetype i = 0; i < cards.size(); ++i)
                if (!states.at(i).isNull())
                    existing.append(cards[i]);
            // Returning here leaves the run not undone, so it can be tried again.
            if (existing.isEmpty()) {
                setStatusMessage(QStringLiteral("Nothing to undo -- none of that run's ") + label +
                                 QStringLiteral(" cards exist in Anki any more."));
                co_return;
            }
            co_await client_.suspend(existing);
        }
        const qsizetype skipped = cards.size() - existing.size();

        // The undone flag is set only after the suspend succeeded. A thrown error skips this line
        // and the record stays as it was.
        changeHistory(HistoryChange::update(recordId, [](RunRecord& r) { r.isUndone = true; }));
        QString summary = QStringLiteral("Resuspended ") + QString::number(existing.size()) +
                          QLatin1Char(' ') + label + QStringLiteral(" card(s) from ") + record.sourceFile +
                          QStringLiteral(".");
        if (skipped > 0)
            summary += QStringLiteral(" Skipped ") + QString::number(skipped) +
                       QStringLiteral(" card(s) that no longer exist in Anki.");
        if (kept > 0)
            summary += QStringLiteral(" Kept ") + QString::number(kept) +
                       QStringLiteral(" card(s) that other runs still use.");
        setStatusMessage(summary);
        if (usage_)
            usage_->recordUndo();
        reportUsageNotice();
    } catch (const QuillonError& e) {
        failWith(e.description());
    }
}

Task<void> RunEngine::suspendByYield(YieldSuspendTarget target, std::optional<LectureScope> scope) {
    co_await historyReady();
    if (isRunning_)
        co_return;
    RunGuard guard(*this);
    lastError_.clear();
    const QString label = yieldTargetLabel(target);
    const QString scopeText = scope ? QStringLiteral(" in ") + scope->lectureTitle : QString();
    setStatusMessage(QStringLiteral("Suspending ") + label + QStringLiteral(" cards") + scopeText +
                     QStringLiteral("..."));

    // With a scope, the tag query is limited to that lecture's subdeck path. That path is built by
    // the same subdeckPath the organizing step uses.
    const QString tagQuery = target == YieldSuspendTarget::lowYield ? lowYieldTagQuery : lowerYieldTagQuery;
    QString query = tagQuery;
    if (scope)
        query =
            deckClause(subdeckPath(scope->subject, scope->objective, scope->lectureTitle)) + u' ' + tagQuery;
    try {
        const IdList ids = co_await client_.findCards(query);
        if (ids.isEmpty()) {
            setStatusMessage(QStringLiteral("No ") + label + QStringLiteral(" cards found") + scopeText +
                             QStringLiteral("."));
            co_return;
        }
        const QList<bool> suspended = co_await client_.areSuspended(ids);
        // active counts the cards that were unsuspended before this call. Every found id is still
        // passed to suspend, including cards already suspended.
        qsizetype active = 0;
        for (bool s : suspended)
            if (!s)
                ++active;
        // The inner catch exists only to append mayHaveAppliedNote for the suspend call. Errors
        // from findCards or areSuspended reach the outer catch without that note.
        try {
            co_await client_.suspend(ids);
        } catch (const QuillonError& e) {
            failWith(e.description() + (e.mayHaveApplied() ? mayHaveAppliedNote : QString()));
            co_return;
        }
        setStatusMessage(QStringLiteral("Suspended ") + QString::number(active) + QLatin1Char(' ') + label +
                         QStringLiteral(" card(s)") + scopeText + QStringLiteral(" (") +
                         QString::number(ids.size()) + QStringLiteral(" total tagged)."));
        if (usage_)
            usage_->recordYieldSuspension();
        reportUsageNotice();
    } catch (const QuillonError& e) {
        failWith(e.description());
    }
}

} // namespace quillon
