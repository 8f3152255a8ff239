// Check (dry run) and run of the searches text.

#include "engine/RunEngine.h"

#include "engine/RunGuard.h"
#include "search/QueryRewriting.h"
#include "search/SearchesText.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>

namespace quillon {

namespace {

const QString alreadyRunning = QStringLiteral("Already running.");
const QString noKeywords = QStringLiteral("Enter at least one keyword to run a custom search.");

void applyMetadata(MatchOutcome& outcome, const ParsedQueryMetadata& parsed) {
    for (KeywordResult& row : outcome.results) {
        const auto it = parsed.metadata.constFind(row.keyword);
        if (it != parsed.metadata.constEnd()) {
            row.lectureTitle = it->lectureTitle;
            row.category = it->category;
        }
    }
}

QString resultsSource(const ParsedQueryMetadata& parsed) {
    return parsed.lectureOrder.isEmpty() ? RunEngine::customKeywordsSource
                                         : parsed.lectureOrder.join(QStringLiteral(", "));
}

QString refusalNote(const QStringList& refused) {
    if (refused.isEmpty())
        return {};
    return QStringLiteral(" -- refused ") + QString::number(refused.size()) +
           (refused.size() == 1 ? QStringLiteral(" unsafe query") : QStringLiteral(" unsafe queries")) +
           QStringLiteral(" that would have matched the entire deck (see console/report a bug if this keeps happening)");
}

} // namespace

Task<IdList> RunEngine::findCardsForLine(QString line) {
    if (const std::optional<WholeWordSearch> wholeWord = parseWholeWordSearch(line))
        co_return co_await evaluateWholeWordSearch(client_, wholeWord->deck, wholeWord->phrase);
    const QString prepared = prepareSearch(line);
    IdList ids = co_await client_.findCards(prepared);
    if (ids.isEmpty()) {
        if (const std::optional<QString> narrower = narrowToDeckAndTag(prepared))
            ids = co_await client_.findCards(*narrower);
    }
    co_return ids;
}

Task<MatchOutcome> RunEngine::matchQueries(QStringList lines, bool dryRun) {
    MatchOutcome outcome;
    QSet<qint64> seen;
    QList<qint64> found;
    try {
        for (const QString& line : lines) {
            if (isDeckOnlySearch(prepareSearch(line))) {
                outcome.skippedBroadQueries.append(line);
                continue;
            }
            const IdList ids = co_await findCardsForLine(line);
            outcome.results.append(KeywordResult{line, ids.size(), QString(), QueryCategory::other});
            outcome.keywordCardIDs.insert(line, ids);
            for (qint64 id : ids) {
                if (!seen.contains(id)) {
                    seen.insert(id);
                    found.append(id);
                }
            }
        }
        outcome.matchedCardIDs = found;
        outcome.matched = found.size();
        if (found.isEmpty())
            co_return outcome;

        // One request for all cards: the newly unsuspended figure is what
        // Anki reported as suspended just before the unsuspend.
        const QList<bool> suspended = co_await client_.areSuspended(found);
        QList<qint64> newly;
        const qsizetype n = std::min(suspended.size(), found.size());
        for (qsizetype i = 0; i < n; ++i)
            if (suspended[i])
                newly.append(found[i]);
        if (!dryRun)
            co_await client_.unsuspend(found);
        outcome.newlyUnsuspendedCardIDs = newly;
        outcome.unsuspended = newly.size();
    } catch (const QuillonError& e) {
        outcome.matchedCardIDs = found;
        outcome.matched = found.size();
        outcome.newlyUnsuspendedCardIDs.clear();
        outcome.unsuspended = 0;
        outcome.error = e.description();
    }
    co_return outcome;
}

void RunEngine::writeResultsFile(const MatchOutcome& outcome, const QString& source, const QString& fileName) const {
    if (outcome.results.isEmpty())
        return;
    const QSet<qint64> newly(outcome.newlyUnsuspendedCardIDs.begin(), outcome.newlyUnsuspendedCardIDs.end());
    QString text;
    text += QStringLiteral("# Results for ") + source + QStringLiteral(" -- run at ") +
            config_.clock().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\n');
    text += QStringLiteral("# Columns: query <TAB> matched <TAB> newly_unsuspended <TAB> lecture <TAB> category\n");
    text += QStringLiteral("#   matched = cards this query found, regardless of prior suspend state\n");
    text += QStringLiteral("#   newly_unsuspended = subset of matched that were suspended before this run -- i.e. "
                           "cards this specific query actually caused to flip to active\n");
    text += QStringLiteral("#\n");
    for (const KeywordResult& row : outcome.results) {
        qint64 newlyCount = 0;
        for (qint64 id : outcome.keywordCardIDs.value(row.keyword))
            if (newly.contains(id))
                ++newlyCount;
        text += row.keyword + QLatin1Char('\t') + QString::number(row.matchedCount) + QLatin1Char('\t') +
                QString::number(newlyCount) + QLatin1Char('\t') + row.lectureTitle + QLatin1Char('\t') +
                queryCategoryName(row.category) + QLatin1Char('\n');
    }
    // Best effort: a results file that cannot be written is skipped.
    QSaveFile file(QDir(resultsDirURL()).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.commit();
}

Task<MatchOutcome> RunEngine::dryRunCustomKeywords() {
    lastError_.clear();
    if (isRunning_) {
        lastError_ = alreadyRunning;
        MatchOutcome busy;
        busy.error = alreadyRunning;
        co_return busy;
    }
    const QString text = customKeywordsText_;
    const QStringList lines = searchLines(text);
    if (lines.isEmpty()) {
        lastError_ = noKeywords;
        MatchOutcome empty;
        empty.error = noKeywords;
        co_return empty;
    }
    RunGuard guard(*this);
    setStatusMessage(QStringLiteral("Running dry-run keyword search (no changes will be made to Anki)..."));
    const ParsedQueryMetadata parsed = parseQueryMetadata(text);
    MatchOutcome outcome = co_await matchQueries(lines, true);
    applyMetadata(outcome, parsed);
    writeResultsFile(outcome, resultsSource(parsed),
                     QStringLiteral("results_dryrun_") + timestampForFileName() + QStringLiteral(".txt"));
    if (outcome.hasError())
        failWith(outcome.error);
    else
        setStatusMessage(QStringLiteral("[dry run] ") + QString::number(outcome.matched) +
                         QStringLiteral(" card(s) would match, ") + QString::number(outcome.unsuspended) +
                         QStringLiteral(" would be newly unsuspended."));
    co_return outcome;
}

Task<void> RunEngine::runCustomKeywords() {
    if (isRunning_)
        co_return;
    lastError_.clear();
    const QString text = customKeywordsText_;
    const QStringList lines = searchLines(text);
    if (lines.isEmpty()) {
        failWith(noKeywords);
        co_return;
    }
    RunGuard guard(*this);
    setStatusMessage(QStringLiteral("Running custom keyword search..."));
    const ParsedQueryMetadata parsed = parseQueryMetadata(text);
    MatchOutcome outcome = co_await matchQueries(lines, false);
    const QDateTime finishedMatching = config_.clock();
    applyMetadata(outcome, parsed);
    writeResultsFile(outcome, resultsSource(parsed),
                     QStringLiteral("results_custom_") + timestampForFileName() + QStringLiteral(".txt"));

    QString subdeckNote;
    QString subject;
    QString objective;
    bool organized = false;
    if (!outcome.hasError() && subdeckOrganizationEnabled_) {
        QHash<QString, QString> lectureOfLine;
        for (auto it = parsed.metadata.constBegin(); it != parsed.metadata.constEnd(); ++it)
            lectureOfLine.insert(it.key(), it->lectureTitle);
        const QMap<QString, QSet<qint64>> groups = lectureGroups(lectureOfLine, outcome.keywordCardIDs);
        if (!groups.isEmpty()) {
            const SubjectAndObjective names = parseSubjectAndObjective(text);
            subject = names.subject;
            objective = names.objective;
            // Cards that were active before this run may already live in an
            // earlier lecture's subdeck; the ones it just unsuspended never do.
            QSet<qint64> protectedCards(outcome.matchedCardIDs.begin(), outcome.matchedCardIDs.end());
            for (qint64 id : outcome.newlyUnsuspendedCardIDs)
                protectedCards.remove(id);
            const OrganizeResult result = co_await organizeSubdecks(groups, subject, objective, protectedCards);
            organized = result.subdecksChanged > 0;
            if (!result.error.isEmpty()) {
                subdeckNote = QStringLiteral(" (subdeck organization failed: ") + result.error + QStringLiteral(")");
            } else if (result.subdecksChanged == 0) {
                if (result.cardsKept > 0)
                    subdeckNote = QStringLiteral(" -- no subdecks changed; all ") + QString::number(result.cardsKept) +
                                  QStringLiteral(" card(s) already belong to an earlier lecture's subdeck");
            } else {
                subdeckNote = QStringLiteral(" -- organized into ") + QString::number(result.subdecksChanged) +
                              QStringLiteral(" subdeck(s)");
                if (result.cardsKept > 0)
                    subdeckNote += QStringLiteral(", left ") + QString::number(result.cardsKept) +
                                   QStringLiteral(" card(s) in their existing subdeck");
                if (usage_)
                    usage_->recordSubdeckOrganization();
            }
        }
    }

    RunRecord record;
    record.id = QUuid::createUuid();
    record.timestamp = finishedMatching;
    record.sourceFile = customKeywordsSource;
    record.lectureDate = parsed.lectureOrder.join(QStringLiteral(", "));
    record.lectures = parsed.lectureOrder;
    record.keywordResults = outcome.results;
    record.totalMatched = outcome.matched;
    record.totalUnsuspended = outcome.unsuspended;
    record.lowYieldSuspended = 0;
    record.newlyUnsuspendedCardIDs = outcome.newlyUnsuspendedCardIDs;
    record.matchedCardIDs = outcome.matchedCardIDs;
    record.isUndone = false;
    record.subdeckSubject = subject;
    record.subdeckObjective = objective;
    record.subdecksOrganized = organized;
    record.error = outcome.error;
    QList<RunRecord> updated = history_;
    updated.prepend(record);
    setHistory(std::move(updated));

    if (!outcome.hasError() && usage_) {
        if (parsed.lectureOrder.isEmpty())
            usage_->recordCustomKeywordRun(outcome.matched, outcome.unsuspended);
        else
            usage_->recordLecturesProcessed(int(parsed.lectureOrder.size()), outcome.matched, outcome.unsuspended);
    }

    const QString refused = refusalNote(outcome.skippedBroadQueries);
    if (outcome.hasError())
        failWith(outcome.error + refused);
    else
        setStatusMessage(QString::number(outcome.matched) + QStringLiteral(" card(s) matched, ") +
                         QString::number(outcome.unsuspended) + QStringLiteral(" newly unsuspended -- custom run") +
                         subdeckNote + refused);
    reportUsageNotice();
}

} // namespace quillon
