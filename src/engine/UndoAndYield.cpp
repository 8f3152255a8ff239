// Undo of a recorded run and suspension by yield.

#include "engine/RunEngine.h"

#include "engine/RunGuard.h"

#include <QJsonArray>

namespace quillon {

Task<void> RunEngine::undoRun(QUuid recordId, UndoMode mode) {
    if (isRunning_)
        co_return;
    const RunRecord* found = findRecord(recordId);
    if (!found)
        co_return;
    const RunRecord record = *found;
    lastError_.clear();
    const QString label = undoModeLabel(mode);
    if (record.isUndone) {
        setStatusMessage(QStringLiteral("That run has already been undone."));
        co_return;
    }
    const IdList cards = mode == UndoMode::newlyUnsuspended ? record.newlyUnsuspendedCardIDs : record.matchedCardIDs;
    if (cards.isEmpty()) {
        setStatusMessage(QStringLiteral("Nothing to undo -- that run has no ") + label + QStringLiteral(" cards."));
        co_return;
    }

    RunGuard guard(*this);
    setStatusMessage(QStringLiteral("Undoing ") + record.sourceFile + QStringLiteral(" (") + label +
                     QStringLiteral(")..."));
    try {
        // AnkiConnect refuses the whole suspend when one listed card no longer
        // exists, which would make an old run impossible to undo: ask first
        // and leave out the cards Anki does not know (answered null).
        QJsonObject params{{QStringLiteral("cards"), AnkiConnectClient::idArray(cards)}};
        const std::optional<QJsonValue> answer = co_await client_.sendRequest(QStringLiteral("areSuspended"), params);
        const QJsonArray states = answer && answer->isArray() ? answer->toArray() : QJsonArray();
        IdList existing;
        for (qsizetype i = 0; i < cards.size(); ++i)
            if (i >= states.size() || !states.at(i).isNull())
                existing.append(cards[i]);
        const qsizetype skipped = cards.size() - existing.size();
        if (existing.isEmpty()) {
            setStatusMessage(QStringLiteral("Nothing to undo -- none of that run's ") + label +
                             QStringLiteral(" cards exist in Anki any more."));
            co_return;
        }

        co_await client_.suspend(existing);

        if (findRecord(recordId)) {
            QList<RunRecord> updated = history_;
            for (RunRecord& r : updated) {
                if (r.id == recordId) {
                    r.isUndone = true;
                    break;
                }
            }
            setHistory(std::move(updated));
        }
        QString summary = QStringLiteral("Resuspended ") + QString::number(existing.size()) + QLatin1Char(' ') + label +
                          QStringLiteral(" card(s) from ") + record.sourceFile + QStringLiteral(".");
        if (skipped > 0)
            summary += QStringLiteral(" Skipped ") + QString::number(skipped) +
                       QStringLiteral(" card(s) that no longer exist in Anki.");
        setStatusMessage(summary);
        if (usage_)
            usage_->recordUndo();
        reportUsageNotice();
    } catch (const QuillonError& e) {
        failWith(e.description());
    }
}

Task<void> RunEngine::suspendByYield(YieldSuspendTarget target, std::optional<LectureScope> scope) {
    if (isRunning_)
        co_return;
    RunGuard guard(*this);
    lastError_.clear();
    const QString label = yieldTargetLabel(target);
    const QString scopeText = scope ? QStringLiteral(" in ") + scope->lectureTitle : QString();
    setStatusMessage(QStringLiteral("Suspending ") + label + QStringLiteral(" cards") + scopeText + QStringLiteral("..."));

    const QString tagQuery = target == YieldSuspendTarget::lowYield ? lowYieldTagQuery : lowerYieldTagQuery;
    QString query = tagQuery;
    if (scope) {
        QString deck = subdeckPath(scope->subject, scope->objective, scope->lectureTitle);
        deck.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        query = QStringLiteral("deck:\"") + deck + QStringLiteral("\" ") + tagQuery;
    }
    try {
        const IdList ids = co_await client_.findCards(query);
        if (ids.isEmpty()) {
            setStatusMessage(QStringLiteral("No ") + label + QStringLiteral(" cards found") + scopeText +
                             QStringLiteral("."));
            co_return;
        }
        const QList<bool> suspended = co_await client_.areSuspended(ids);
        qsizetype active = 0;
        for (bool s : suspended)
            if (!s)
                ++active;
        co_await client_.suspend(ids);
        setStatusMessage(QStringLiteral("Suspended ") + QString::number(active) + QLatin1Char(' ') + label +
                         QStringLiteral(" card(s)") + scopeText + QStringLiteral(" (") + QString::number(ids.size()) +
                         QStringLiteral(" total tagged)."));
        if (usage_)
            usage_->recordYieldSuspension();
        reportUsageNotice();
    } catch (const QuillonError& e) {
        failWith(e.description());
    }
}

} // namespace quillon
