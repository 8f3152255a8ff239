// Check (dry run) and run of the searches text.

#include "engine/RunEngine.h"

#include "async/Awaiters.h"
#include "engine/BatchedMatching.h"
#include "engine/HistoryReady.h"
#include "engine/RunGuard.h"
#include "search/QueryRewriting.h"
#include "search/SearchesText.h"
#include "storage/SharedFile.h"

#include <QDir>
#include <QSet>

namespace quillon {

namespace {

// Used by the dry run as both lastError_ and the returned outcome's error when an operation is
// already running.
const QString alreadyRunning = QStringLiteral("Already running.");
const QString noKeywords = QStringLiteral("Enter at least one keyword to run a custom search.");

// Copies the lecture title and category onto each result row whose keyword text exactly matches a
// key of the parsed metadata. Rows with no entry keep the empty title and QueryCategory::other
// that matchQueries gave them.
void applyMetadata(MatchOutcome& outcome, const ParsedQueryMetadata& parsed) {
    for (KeywordResult& row : outcome.results) {
        const auto it = parsed.metadata.constFind(row.keyword);
        if (it != parsed.metadata.constEnd()) {
            row.lectureTitle = it->lectureTitle;
            row.category = it->category;
        }
    }
}

// Names the run in the results file header: the lectures joined with ", " (for example "L1, L2")
// when the text named any, otherwise the fixed custom keywords label.
QString resultsSource(const ParsedQueryMetadata& parsed) {
    return parsed.lectureOrder.isEmpty() ? RunEngine::customKeywordsSource
                                         : parsed.lectureOrder.join(QStringLiteral(", "));
}

// Builds the suffix added to the status line. It is empty when nothing was refused, and the noun
// agrees with the count: 1 gives "refused 1 unsafe query", 3 gives "refused 3 unsafe queries".
QString refusalNote(const QStringList& refused) {
    if (refused.isEmpty())
        return {};
    return QStringLiteral(" -- refused ") + QString::number(refused.size()) +
           (refused.size() == 1 ? QStringLiteral(" unsafe query") : QStringLiteral(" unsafe queries")) +
           QStringLiteral(
               " that would have matched the entire deck (see console/report a bug if this keeps happening)");
}

} // namespace

// Produces the per-line rows, the de-duplicated card list and its suspended subset; with dryRun
// false it also unsuspends the cards. A QuillonError is folded into outcome.error rather than
// thrown, so the caller always gets an outcome holding whatever was found before the failure.
Task<MatchOutcome> RunEngine::matchQueries(QStringList lines, bool dryRun) {
    MatchOutcome outcome;
    // seen and found together keep cards in first-seen order and drop a card matched by more than
    // one line. For example, A→{1,2} and B→{2,3} give found = [1,2,3].
    QSet<qint64> seen;
    QList<qint64> found;
    // Cards Anki reported suspended just before the unsuspend went out.
    std::optional<QList<qint64>> sentForUnsuspend;
    try {
        // Only lines that are not deck-only go to Anki. deckOnly records, for each original line,
        // whether it was held back, so the second loop can walk the lines and the returned cards
        // side by side.
        QStringList sent;
        QList<bool> deckOnly;
        deckOnly.reserve(lines.size());
        for (const QString& line : lines) {
            // A prepared search that names only the deck would match every card in it, so such a
            // line is listed as skipped instead of being searched.
            deckOnly.append(isDeckOnlySearch(prepareSearch(line)));
            if (!deckOnly.last())
                sent.append(line);
        }
        // All lines' cards are found together; a failure surfaces below at
        // the line it belongs to, after the rows of the lines before it.
        const LineCards cards = co_await findCardsForLines(client_, sent);
        // next indexes cards.cards, which has entries only for the sent lines, so it advances only
        // on lines that were not skipped.
        qsizetype next = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (deckOnly[i]) {
                outcome.skippedBroadQueries.append(line);
                continue;
            }
            // Progress counts the lines handled so far (rows plus skipped lines) against all
            // lines, and is emitted before each searched line.
            emit matchProgress(int(outcome.results.size() + outcome.skippedBroadQueries.size()),
                               int(lines.size()));
            // Running past the returned cards means this line is where the batch stopped.
            // Rethrowing its failure here keeps the rows of earlier lines and lets the catch below
            // record the error.
            if (next == cards.cards.size())
                std::rethrow_exception(cards.failure);
            const IdList& ids = cards.cards[next++];
            // The row starts with no lecture title and category other; applyMetadata fills these
            // in afterwards.
            outcome.results.append(KeywordResult{line, ids.size(), QString(), QueryCategory::other});
            // Keyed by line text; writeResultsFile and lectureGroups later read each line's own
            // cards from this map.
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
        // With no cards there is nothing to check or unsuspend: newly stays empty and unsuspended
        // stays 0.
        if (found.isEmpty())
            co_return outcome;

        // One request for all cards: the newly unsuspended figure is what
        // Anki reported as suspended just before the unsuspend.
        const QList<bool> suspended = co_await client_.areSuspended(found);
        QList<qint64> newly;
        // Answers are paired with cards by position and the loop stops at the shorter list, so
        // cards beyond a short answer are never counted as suspended.
        const qsizetype n = std::min(suspended.size(), found.size());
        for (qsizetype i = 0; i < n; ++i)
            if (suspended[i])
                newly.append(found[i]);
        // Both marks are set before the request goes out. If the unsuspend itself fails, the catch
        // can still tell which cards may have flipped, and runCustomKeywords knows not to clear
        // the record's cards.
        if (!dryRun) {
            outcome.unsuspendSent = true;
            sentForUnsuspend = newly;
            // Every found card is sent, not only the suspended ones; the counts still report only
            // those in newly.
            co_await client_.unsuspend(found);
        }
        outcome.newlyUnsuspendedCardIDs = newly;
        outcome.unsuspended = newly.size();
    } catch (const QuillonError& e) {
        outcome.matchedCardIDs = found;
        outcome.matched = found.size();
        outcome.newlyUnsuspendedCardIDs.clear();
        outcome.unsuspended = 0;
        outcome.error = e.description();
        // An unsuspend whose answer was lost may well have been carried out:
        // the record keeps its cards so that undo can put them back.
        if (sentForUnsuspend && e.mayHaveApplied()) {
            outcome.newlyUnsuspendedCardIDs = *sentForUnsuspend;
            outcome.unsuspended = sentForUnsuspend->size();
            outcome.error += mayHaveAppliedNote;
        }
    }
    co_return outcome;
}

// Writes one tab-separated row per result into the Results folder, and nothing when there are no
// rows. A row's newly_unsuspended count is how many of its own cards are in the run's newly set. A
// card found by two lines therefore counts in both rows, while the totals count it once.
Task<void> RunEngine::writeResultsFile(const MatchOutcome& outcome, QString source, QString fileName) const {
    if (outcome.results.isEmpty())
        co_return;
    // A set makes each per-card membership test a lookup instead of a scan of the list.
    const QSet<qint64> newly(outcome.newlyUnsuspendedCardIDs.begin(), outcome.newlyUnsuspendedCardIDs.end());
    QString text;
    text += QStringLiteral("# Results for ") + source + QStringLiteral(" -- run at ") +
            config_.clock().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\n');
    text += QStringLiteral(
        "# Columns: query <TAB> matched <TAB> newly_unsuspended <TAB> lecture <TAB> category\n");
    text += QStringLiteral("#   matched = cards this query found, regardless of prior suspend state\n");
    text += QStringLiteral(
        "#   newly_unsuspended = subset of matched that were suspended before this run -- i.e. "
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
    // The sync waits for the disk, which may take long on a busy one: not on
    // the UI thread. Named first: g++ 12 mishandles a capturing lambda made
    // inside co_await.
    auto save = [path = QDir(resultsDirURL()).filePath(fileName), content = text.toUtf8()] {
        storage::saveAtomically(path, content);
    };
    // The lambda holds its own path and UTF-8 bytes, captured by value, so the worker thread
    // shares no data with this coroutine's frame.
    co_await onWorkerThread(std::move(save));
}

// Runs the same matching with dryRun true: nothing is unsuspended and no history record is made,
// but a results_dryrun_ file is still saved. Unlike the real run, it does not await historyReady,
// and when busy it reports the message through both lastError_ and the returned outcome.
Task<MatchOutcome> RunEngine::dryRunCustomKeywords() {
    lastError_.clear();
    if (isRunning_) {
        lastError_ = alreadyRunning;
        MatchOutcome busy;
        busy.error = alreadyRunning;
        co_return busy;
    }
    // The text is copied before the first co_await, so edits made while the search runs change
    // neither the searched lines nor the metadata read for them.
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
    co_await writeResultsFile(outcome, resultsSource(parsed),
                              QStringLiteral("results_dryrun_") + timestampForFileName() + QStringLiteral(".txt"));
    // Both endings use counts taken from this outcome; with an error, the counts are not shown at
    // all.
    if (outcome.hasError())
        failWith(outcome.error);
    else
        setStatusMessage(QStringLiteral("[dry run] ") + QString::number(outcome.matched) +
                         QStringLiteral(" card(s) would match, ") + QString::number(outcome.unsuspended) +
                         QStringLiteral(" would be newly unsuspended."));
    co_return outcome;
}

// The real run: match and unsuspend, write the results file, optionally file cards into lecture
// subdecks, add a history record and report usage. It awaits historyReady first so that the new
// record joins the loaded history. A request made while another run is active returns with no
// message.
Task<void> RunEngine::runCustomKeywords() {
    co_await historyReady();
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
    // Taken right after matching, so the record's time marks when the cards changed, not when the
    // file and subdeck work finished.
    const QDateTime finishedMatching = config_.clock();
    applyMetadata(outcome, parsed);
    co_await writeResultsFile(outcome, resultsSource(parsed),
                              QStringLiteral("results_custom_") + timestampForFileName() + QStringLiteral(".txt"));

    QString subdeckNote;
    // Recorded for every run, so that organizing it later files its cards
    // under the subject and objective its searches named.
    const SubjectAndObjective names = parseSubjectAndObjective(text);
    const QString subject = names.subject;
    const QString objective = names.objective;
    bool organized = false;
    // Organizing is skipped after a failed match, so a partial card set is never filed into
    // subdecks.
    if (!outcome.hasError() && subdeckOrganizationEnabled_) {
        // Each metadata line is mapped to its lecture title, which lectureGroups pairs with that
        // line's cards.
        QHash<QString, QString> lectureOfLine;
        for (auto it = parsed.metadata.constBegin(); it != parsed.metadata.constEnd(); ++it)
            lectureOfLine.insert(it.key(), it->lectureTitle);
        const QMap<QString, QSet<qint64>> groups = lectureGroups(lectureOfLine, outcome.keywordCardIDs);
        if (!groups.isEmpty()) {
            // Cards that were active before this run may already live in an
            // earlier lecture's subdeck; the ones it just unsuspended never do.
            QSet<qint64> protectedCards(outcome.matchedCardIDs.begin(), outcome.matchedCardIDs.end());
            // Removing the newly unsuspended cards leaves only cards that were already active as
            // protected. For example, matched {1,2,3} with newly {2} protects {1,3}.
            for (qint64 id : outcome.newlyUnsuspendedCardIDs)
                protectedCards.remove(id);
            const OrganizeResult result =
                co_await organizeSubdecks(groups, subject, objective, protectedCards);
            // Set whenever any subdeck changed, even when result.error is also set.
            organized = result.subdecksChanged > 0;
            // An error note wins. With no subdeck changed, a note appears only when kept cards
            // explain why. Otherwise the note gives the number of changed subdecks, and usage is
            // recorded only in that branch.
            if (!result.error.isEmpty()) {
                subdeckNote =
                    QStringLiteral(" (subdeck organization failed: ") + result.error + QStringLiteral(")");
            } else if (result.subdecksChanged == 0) {
                if (result.cardsKept > 0)
                    subdeckNote = QStringLiteral(" -- no subdecks changed; all ") +
                                  QString::number(result.cardsKept) +
                                  QStringLiteral(" card(s) already belong to an earlier lecture's subdeck");
            } else {
                subdeckNote = QStringLiteral(" -- organized into ") +
                              QString::number(result.subdecksChanged) + QStringLiteral(" subdeck(s)");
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
    // Always 0 here: this run only unsuspends.
    record.lowYieldSuspended = 0;
    record.newlyUnsuspendedCardIDs = outcome.newlyUnsuspendedCardIDs;
    record.matchedCardIDs = outcome.matchedCardIDs;
    record.isUndone = false;
    record.subdeckSubject = subject;
    record.subdeckObjective = objective;
    record.subdecksOrganized = organized;
    record.error = outcome.error;
    // A run that failed before its unsuspend went out changed nothing in Anki;
    // keeping the cards it had found would offer an "undo" that suspends
    // cards the student was studying.
    if (outcome.hasError() && !outcome.unsuspendSent) {
        record.matchedCardIDs.clear();
        record.newlyUnsuspendedCardIDs.clear();
    }
    lastRecordedRunId_ = record.id;
    // Applied to the in-memory history at once; the save to disk is scheduled through the history
    // writer.
    changeHistory(HistoryChange::add(record));

    // Usage counts only successful runs. A text that names lectures is counted by its number of
    // lectures instead of as a custom keyword run.
    if (!outcome.hasError() && usage_) {
        if (parsed.lectureOrder.isEmpty())
            usage_->recordCustomKeywordRun(outcome.matched, outcome.unsuspended);
        else
            usage_->recordLecturesProcessed(int(parsed.lectureOrder.size()), outcome.matched,
                                            outcome.unsuspended);
    }

    // The refusal note is appended to the error and to the success line alike.
    const QString refused = refusalNote(outcome.skippedBroadQueries);
    if (outcome.hasError())
        failWith(outcome.error + refused);
    else
        setStatusMessage(QString::number(outcome.matched) + QStringLiteral(" card(s) matched, ") +
                         QString::number(outcome.unsuspended) +
                         QStringLiteral(" newly unsuspended -- custom run") + subdeckNote + refused);
    // Must come after the final status line, because the notice is appended to whatever that line
    // holds.
    reportUsageNotice();
}

} // namespace quillon
