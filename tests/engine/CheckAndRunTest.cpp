/*
 * Drives the engine's custom-keyword check (dry run) and its real run against the in-process
 * simulator, then checks the returned outcome, the actions Anki was asked for, the history record,
 * the status line and the results file byte for byte. Card numbers in the comments refer to the
 * standard notes: cards 1, 2, 4, 5 and 6 start suspended and card 3 starts active. LostAnswerTest
 * makes the simulator carry out a changing action but lose its answer, so the tests can show that
 * the engine records a change that may have happened and can still undo it. Usage reporting is
 * observed through a recorder that only tallies calls.
 */
#include "EngineFixture.h"

#include "history/HistoryStore.h"

#include <csignal>
#include <sys/resource.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Tallies each usage callback and keeps the last arguments, so tests can tell a plain custom run
// from a lecture run and confirm that a failed run reports nothing.
struct CountingRecorder : UsageRecorder {
    int customRuns = 0, lectureRuns = 0, organizations = 0, undos = 0, yields = 0;
    int lastLectures = 0;
    qint64 lastMatched = -1, lastNewly = -1;
    void recordCustomKeywordRun(qint64 m, qint64 n) override {
        ++customRuns;
        lastMatched = m;
        lastNewly = n;
    }
    void recordLecturesProcessed(int l, qint64 m, qint64 n) override {
        ++lectureRuns;
        lastLectures = l;
        lastMatched = m;
        lastNewly = n;
    }
    void recordSubdeckOrganization() override { ++organizations; }
    void recordUndo() override { ++undos; }
    void recordYieldSuspension() override { ++yields; }
};

// Deck-and-tag searches for the heart failure tag and the loop diuretic tag; on the standard notes
// the first finds cards 1 and 3, the second cards 2 and 5.
const QString hfSearch =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::#B&B::Cardio::Heart_Failure\"");
const QString loopSearch =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::^Systems::Renal::Diuretics::Loop\"");

} // namespace

TEST_F(EngineTest, CheckCountsWithoutChangingAnything) {
    e().setCustomKeywordsText("# --- Heart Failure ---\n" + hfSearch + "\n" + loopSearch + "\n");
    const MatchOutcome outcome = await(e().dryRunCustomKeywords());
    EXPECT_TRUE(outcome.error.isEmpty());
    // HF finds 1, 3; loop finds 2, 5.
    EXPECT_EQ(outcome.matched, 4);
    // Of the four matched cards only 1, 2 and 5 are suspended, so three would flip.
    EXPECT_EQ(outcome.unsuspended, 3) << "card 3 was already active";
    ASSERT_EQ(outcome.results.size(), 2);
    EXPECT_EQ(outcome.results[0].keyword, hfSearch);
    EXPECT_EQ(outcome.results[0].lectureTitle, "Heart Failure");
    EXPECT_EQ(outcome.results[0].category, QueryCategory::dedicatedTag);
    // Two searches and one suspension check, with no unsuspend action, because a check only reads.
    EXPECT_EQ(actions(), (QStringList{"findCards", "findCards", "areSuspended"}));
    EXPECT_EQ(params(0).value("query").toString(), hfSearch);
    EXPECT_TRUE(anki().isSuspended(card(1))) << "a check changes nothing";
    EXPECT_EQ(e().statusMessage(), "[dry run] 4 card(s) would match, 3 would be newly unsuspended.");
    EXPECT_FALSE(e().isRunning());
    EXPECT_TRUE(e().history().isEmpty());
    // The fixture's fixed clock makes the name predictable; a check writes a dryrun file rather
    // than a custom one.
    ASSERT_EQ(resultFiles(), QStringList{"results_dryrun_20260304_090807.txt"});
}

TEST_F(EngineTest, TwoLinesSharingACardCountItOnceButInBothRows) {
    e().setCustomKeywordsText("heart failure\nloop diuretic");
    await(e().runCustomKeywords());
    ASSERT_EQ(e().history().size(), 1);
    const RunRecord& r = e().history().first();
    // "heart failure": 1, 3, 5; "loop diuretic": 5 (as a substring of "loop diuretics" too: 2).
    EXPECT_EQ(r.totalMatched, 4);
    EXPECT_EQ(r.keywordResults[0].matchedCount, 3);
    EXPECT_EQ(r.keywordResults[1].matchedCount, 2);
    // Card 5 is found by both lines but the total counts it once: suspended cards 1, 2 and 5 give
    // 3.
    EXPECT_EQ(r.totalUnsuspended, 3);
    const QByteArray file = resultFile("results_custom_20260304_090807.txt");
    // Each row counts its own newly unsuspended cards: heart failure has 1 and 5, loop diuretic
    // has 2 and 5, so both show 2 while the run total is 3. The empty column is the lecture, since
    // no heading was given.
    EXPECT_TRUE(file.contains("\nheart failure\t3\t2\t\ttextFallback\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("loop diuretic\t2\t2\t\ttextFallback\n")) << file.toStdString();
    EXPECT_FALSE(anki().isSuspended(card(5)));
    EXPECT_EQ(e().statusMessage(), "4 card(s) matched, 3 newly unsuspended -- custom run");
}

TEST_F(EngineTest, ResultsFileByteForByte) {
    // The WHOLE-TOPIC comment under a heading gives the next query the category wholeTopic instead
    // of dedicatedTag.
    e().setCustomKeywordsText("# --- Heart Failure ---\n# WHOLE-TOPIC: HF is this lecture's central topic\n" +
                              hfSearch + "\n# --- Renal ---\nnephrotic\n");
    await(e().runCustomKeywords());
    const QByteArray expected =
        "# Results for Heart Failure, Renal -- run at 2026-03-04 09:08:07\n"
        "# Columns: query <TAB> matched <TAB> newly_unsuspended <TAB> lecture <TAB> category\n"
        "#   matched = cards this query found, regardless of prior suspend state\n"
        "#   newly_unsuspended = subset of matched that were suspended before this run -- i.e. cards this "
        "specific "
        "query actually caused to flip to active\n"
        "#\n" +
        hfSearch.toUtf8() +
        "\t2\t1\tHeart Failure\twholeTopic\n"
        "nephrotic\t1\t1\tRenal\ttextFallback\n";
    EXPECT_EQ(resultFile("results_custom_20260304_090807.txt"), expected);
}

// A disk that fills up half-way through the results file: the check still
// answers, and no cut-short file is left that reads as the whole result.
TEST_F(EngineTest, AResultsFileTheDiskCutsShortIsNotKept) {
    e().setCustomKeywordsText("# --- Heart Failure ---\n" + hfSearch + "\n" + loopSearch + "\n");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100; // the header alone is longer
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // test process; the limit and the handler are put back right after the check so later writes
    // work normally.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const MatchOutcome outcome = await(e().dryRunCustomKeywords());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The match count still comes back although the file could not be written.
    EXPECT_EQ(outcome.matched, 4);
    EXPECT_EQ(resultFiles(), QStringList{}) << "a truncated or temporary file was left";

    // With room again, the next check writes its file whole.
    await(e().dryRunCustomKeywords());
    ASSERT_EQ(resultFiles(), QStringList{"results_dryrun_20260304_090807.txt"});
    // The last row is the loop search under the Heart Failure heading, so a complete file ends
    // with it.
    EXPECT_TRUE(resultFile("results_dryrun_20260304_090807.txt").endsWith("\tHeart Failure\tdedicatedTag\n"));
}

TEST_F(EngineTest, DeckOnlyLineIsRefusedWithTheSingularNote) {
    // A line with only a deck filter would match the whole deck and is dropped before any request;
    // only nephrotic goes out, quoted.
    e().setCustomKeywordsText("deck:\"Velmar Step Deck\"\nnephrotic");
    await(e().runCustomKeywords());
    EXPECT_EQ(actions(), (QStringList{"findCards", "areSuspended", "unsuspend"}));
    EXPECT_EQ(params(0).value("query").toString(), "\"nephrotic\"");
    // One refusal uses the singular "query"; the next test shows the plural form.
    EXPECT_EQ(e().statusMessage(), "1 card(s) matched, 1 newly unsuspended -- custom run -- refused 1 unsafe "
                                   "query that would have matched "
                                   "the entire deck (see console/report a bug if this keeps happening)");
    // The refused line leaves no row in the record.
    EXPECT_EQ(e().history().first().keywordResults.size(), 1);
}

TEST_F(EngineTest, EveryLineRefusedSendsNothingButIsRecorded) {
    // The second line adds an empty field search, which is refused as well.
    e().setCustomKeywordsText("deck:\"Velmar Step Deck\"\ndeck:\"Velmar Step Deck\" Text:\n");
    await(e().runCustomKeywords());
    // Nothing is sent and no results file is written, yet a run with zero counts is still kept in
    // history.
    EXPECT_TRUE(actions().isEmpty());
    EXPECT_TRUE(resultFiles().isEmpty());
    ASSERT_EQ(e().history().size(), 1);
    EXPECT_EQ(e().history().first().totalMatched, 0);
    EXPECT_EQ(e().history().first().totalUnsuspended, 0);
    EXPECT_EQ(
        e().statusMessage(),
        "0 card(s) matched, 0 newly unsuspended -- custom run -- refused 2 unsafe queries that would have "
        "matched the entire deck (see console/report a bug if this keeps happening)");
}

TEST_F(EngineTest, NothingFoundSendsNoSuspensionRequests) {
    // A plain text line and a tag that no note carries: both searches come back empty.
    e().setCustomKeywordsText("zzz nothing here\n" +
                              QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::Nope\""));
    const MatchOutcome outcome = await(e().dryRunCustomKeywords());
    // With no cards found the suspension check is skipped entirely.
    EXPECT_EQ(actions(), (QStringList{"findCards", "findCards"}));
    EXPECT_EQ(outcome.matched, 0);
    EXPECT_EQ(e().statusMessage(), "[dry run] 0 card(s) would match, 0 would be newly unsuspended.");
    await(e().runCustomKeywords());
    EXPECT_FALSE(actions().contains("unsuspend"));
    EXPECT_FALSE(actions().contains("areSuspended"));
}

TEST_F(EngineTest, SecondCheckAfterARunFindsNothingNew) {
    e().setCustomKeywordsText(hfSearch);
    // Only card 1 of hfSearch's cards 1 and 3 is suspended.
    EXPECT_EQ(await(e().dryRunCustomKeywords()).unsuspended, 1);
    EXPECT_FALSE(actions().contains("unsuspend"));
    await(e().runCustomKeywords());
    EXPECT_EQ(actions().count("unsuspend"), 1);
    const MatchOutcome again = await(e().dryRunCustomKeywords());
    // After the run both cards are active, so the re-check still finds them but nothing new, and
    // no second unsuspend is sent.
    EXPECT_EQ(again.matched, 2);
    EXPECT_EQ(again.unsuspended, 0);
    EXPECT_EQ(actions().count("unsuspend"), 1);
}

TEST_F(EngineTest, AnchoredLineFallsBackToDeckAndTagAndWholeWordIsAnsweredLocally) {
    // The quoted Text filter matches no card, which makes the engine fall back to the deck-and-tag
    // part alone.
    const QString anchored = hfSearch + " \"Text:zzz absent*\"";
    const QString wholeWord = QStringLiteral("deck:\"Velmar Step Deck\" wholeword:\"ACE\"");
    e().setCustomKeywordsText(anchored + "\n" + wholeWord);
    const MatchOutcome outcome = await(e().dryRunCustomKeywords());
    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.keywordCardIDs.value(anchored).size(), 2);
    // Whole-word matching is done locally on note text: card 1 contains "ACE", while card 6 only
    // has "ACEs" and "ace".
    EXPECT_EQ(outcome.keywordCardIDs.value(wholeWord), (QList<qint64>{card(1)}))
        << "ACEs and ace do not count";
    // Three waves: both lines' first searches, then the fallback with the
    // candidates' notesInfo, then the whole-word line's cards.
    EXPECT_EQ(actions(),
              (QStringList{"findCards", "findNotes", "findCards", "notesInfo", "findCards", "areSuspended"}));
    // requests() lists HTTP requests while actions() lists the actions inside them: the first five
    // actions travel in three batched requests.
    EXPECT_EQ(requests(), (QStringList{"multi", "multi", "multi", "areSuspended"}));
    EXPECT_EQ(params(2).value("query").toString(), hfSearch);
}

TEST_F(EngineTest, CommentsOnlyTextRecordsNothing) {
    // Only comments and a heading, no search line.
    e().setCustomKeywordsText("# just a note\n\n# --- Lecture ---\n");
    await(e().runCustomKeywords());
    EXPECT_EQ(e().statusMessage(), "Enter at least one keyword to run a custom search.");
    EXPECT_TRUE(e().history().isEmpty());
    EXPECT_TRUE(actions().isEmpty());
    const MatchOutcome outcome = await(e().dryRunCustomKeywords());
    // A check with no keywords returns the message as its error as well.
    EXPECT_EQ(outcome.error, "Enter at least one keyword to run a custom search.");
}

TEST_F(EngineTest, AnkiErrorStopsMatchingAndIsRecordedWithoutAnalytics) {
    CountingRecorder usage;
    e().setUsageRecorder(&usage);
    // The middle line has an unbalanced parenthesis, which the simulator rejects as an invalid
    // search.
    e().setCustomKeywordsText("heart failure\ndeck:\"Velmar Step Deck\" (broken\nnephrotic");
    await(e().runCustomKeywords());
    ASSERT_EQ(e().history().size(), 1);
    const RunRecord& r = e().history().first();
    EXPECT_TRUE(r.error.startsWith("AnkiConnect error: Invalid search: ")) << r.error.toStdString();
    EXPECT_EQ(r.keywordResults.size(), 1);
    // heart failure had found cards 1, 3 and 5 before the error stopped the run.
    EXPECT_EQ(r.totalMatched, 3) << "cards found so far";
    EXPECT_EQ(r.totalUnsuspended, 0);
    EXPECT_TRUE(r.matchedCardIDs.isEmpty() && r.newlyUnsuspendedCardIDs.isEmpty())
        << "nothing changed in Anki, so there must be nothing to undo";
    // Every line's first search goes out in one request; nothing is asked
    // after the failing line's answer, and its row is not produced.
    EXPECT_EQ(actions(), (QStringList{"findCards", "findCards", "findCards"}));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_EQ(e().statusMessage(), r.error);
    // A failed run reports no usage at all.
    EXPECT_EQ(usage.customRuns + usage.lectureRuns, 0);
}

TEST_F(EngineTest, AnkiClosingInTheMiddleOfARunIsRecordedWithItsError) {
    CountingRecorder usage;
    e().setUsageRecorder(&usage);
    // The handler runs for every logged request; from the one at index 1 the next 1000 connections
    // are dropped, so later requests cannot connect.
    QObject::connect(server.get(), &ankisim::Server::requestLogged, [&](int index) {
        // After the first request Anki is gone: every connection drops. The
        // second line needs a second request (its no-match fallback).
        if (index == 1)
            server->dropNextConnections(1000);
    });
    // The second line's Text filter matches nothing, so it needs a fallback request.
    e().setCustomKeywordsText("heart failure\n" + hfSearch + " \"Text:zzz absent*\"\nloop diuretics");
    await(e().runCustomKeywords());
    ASSERT_EQ(e().history().size(), 1);
    const RunRecord& r = e().history().first();
    EXPECT_TRUE(r.error.startsWith("Could not reach AnkiConnect -- is Anki open? ("))
        << r.error.toStdString();
    EXPECT_EQ(e().statusMessage(), r.error);
    // Only the first line's row survives.
    EXPECT_EQ(r.keywordResults.size(), 1);
    EXPECT_FALSE(actions().contains("unsuspend"));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_EQ(usage.customRuns + usage.lectureRuns, 0);
    EXPECT_EQ(resultFiles().size(), 1) << "the row produced before the failure is written";
}

TEST_F(EngineTest, AFailedUnsuspendKeepsTheCardsItMayHaveChanged) {
    // Every unsuspend request gets an error reply from the simulator.
    server->failAction("unsuspend", "collection is not available");
    e().setCustomKeywordsText("heart failure");
    await(e().runCustomKeywords());
    ASSERT_EQ(e().history().size(), 1);
    const RunRecord& r = e().history().first();
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(r.matchedCardIDs.isEmpty()) << "the request went out; undo must stay possible";
}

TEST_F(EngineTest, SuccessfulRunsAreCountedByKind) {
    CountingRecorder usage;
    e().setUsageRecorder(&usage);
    // No heading, so this counts as a custom run.
    e().setCustomKeywordsText("nephrotic");
    await(e().runCustomKeywords());
    EXPECT_EQ(usage.customRuns, 1);
    // Two headings make it a lecture run over two lectures.
    e().setCustomKeywordsText("# --- A ---\nnephrotic\n# --- B ---\nheart failure");
    await(e().runCustomKeywords());
    EXPECT_EQ(usage.lectureRuns, 1);
    EXPECT_EQ(usage.lastLectures, 2);
    // history().first() is the newest run, the lecture run just finished.
    const RunRecord& r = e().history().first();
    EXPECT_EQ(r.lectureDate, "A, B");
    EXPECT_EQ(r.lectures, (QStringList{"A", "B"}));
    EXPECT_EQ(r.sourceFile, "Custom keywords");
}

TEST_F(EngineTest, ABusyEngineRefusesASecondOperation) {
    e().setCustomKeywordsText("nephrotic");
    server->setLatency(std::chrono::milliseconds(100));
    // The latency keeps the first run busy; start() begins it without waiting, so the next calls
    // meet a running engine.
    auto run = e().runCustomKeywords();
    run.start();
    ASSERT_TRUE(e().isRunning());
    const MatchOutcome busy = await(e().dryRunCustomKeywords());
    EXPECT_EQ(busy.error, "Already running.");
    await(e().runCustomKeywords()); // silently nothing
    ASSERT_TRUE(waitFor(run, std::chrono::seconds(10)));
    // Only the first run reaches history.
    EXPECT_EQ(e().history().size(), 1);
    EXPECT_FALSE(e().isRunning());
}

// Anki carries out a changing request and the answer never comes back.
class LostAnswerTest : public EngineTest {
protected:
    // When a logged request has the given action, carryOut applies its effect to the simulated
    // collection and the next two connections are dropped, so neither the answer nor the resent
    // copy gets through. The server is the context object so a test can later remove this hook by
    // disconnecting on the server.
    void loseAnswerOf(const QString& action, std::function<void(const QJsonObject&)> carryOut) {
        QObject::connect(server.get(), &ankisim::Server::requestLogged, server.get(), [=, this](int index) {
            const ankisim::LoggedRequest& request = server->requestLog().at(index);
            if (request.action != action)
                return;
            carryOut(request.params);
            // Qt sends a request once more when the connection closes unanswered.
            server->dropNextConnections(2);
        });
    }
};

TEST_F(LostAnswerTest, AnUnsuspendThatMayHaveHappenedIsRecordedAndUndoable) {
    // The unsuspend whose answer is lost still takes effect in the collection.
    loseAnswerOf("unsuspend", [this](const QJsonObject& params) {
        for (qint64 id : ids(params.value("cards")))
            anki().setSuspended(id, false);
    });
    e().setCustomKeywordsText("heart failure");
    await(e().runCustomKeywords());
    ASSERT_EQ(e().history().size(), 1);
    const RunRecord r = e().history().first();
    EXPECT_TRUE(r.error.startsWith("Could not reach AnkiConnect -- is Anki open? ("))
        << r.error.toStdString();
    EXPECT_TRUE(r.error.endsWith(" -- Anki may have applied the change anyway.")) << r.error.toStdString();
    QList<qint64> newly = r.newlyUnsuspendedCardIDs;
    std::sort(newly.begin(), newly.end());
    // heart failure matches 1, 3 and 5; 3 was already active, so only 1 and 5 are recorded.
    EXPECT_EQ(newly, (QList<qint64>{card(1), card(5)})) << "card 3 was active before";
    EXPECT_EQ(r.totalUnsuspended, 2);

    // Faults and the hook are removed first so the undo's own requests are answered.
    server->clearFaults();
    QObject::disconnect(server.get(), &ankisim::Server::requestLogged, server.get(), nullptr);
    // Undoing only newly unsuspended cards re-suspends 1 and 5 and leaves 3 active.
    await(e().undoRun(r.id, UndoMode::newlyUnsuspended));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_TRUE(anki().isSuspended(card(5)));
    EXPECT_FALSE(anki().isSuspended(card(3)));
}

TEST_F(LostAnswerTest, AFailureBeforeTheUnsuspendRecordsNothingUnsuspended) {
    // Closing the server when the suspension check arrives stops the run before any unsuspend is
    // sent.
    QObject::connect(server.get(), &ankisim::Server::requestLogged, server.get(), [this](int index) {
        if (server->requestLog().at(index).action == "areSuspended")
            server->close();
    });
    e().setCustomKeywordsText("heart failure");
    await(e().runCustomKeywords());
    ASSERT_EQ(e().history().size(), 1);
    // Nothing can have changed, so nothing is recorded for undo.
    EXPECT_TRUE(e().history().first().newlyUnsuspendedCardIDs.isEmpty());
}

TEST_F(LostAnswerTest, YieldSuspensionSaysAnkiMayHaveAppliedIt) {
    loseAnswerOf("suspend", [this](const QJsonObject& params) {
        for (qint64 id : ids(params.value("cards")))
            anki().setSuspended(id, true);
    });
    // The suspend request's answer is lost, so the error carries the may-have-applied note.
    await(e().suspendByYield(YieldSuspendTarget::lowYield));
    EXPECT_TRUE(e().lastError().endsWith(" -- Anki may have applied the change anyway."))
        << e().lastError().toStdString();
}

TEST_F(LostAnswerTest, ASubdeckMoveThatMayHaveHappenedMarksTheRunOrganized) {
    loseAnswerOf("changeDeck", [this](const QJsonObject& params) {
        for (qint64 id : ids(params.value("cards")))
            anki().setDeck(id, params.value("deck").toString());
    });
    // With organization enabled the run also sends changeDeck, whose answer is lost.
    e().setSubdeckOrganizationEnabled(true);
    e().setCustomKeywordsText("# --- Heart Failure ---\nheart failure\n");
    await(e().runCustomKeywords());
    const RunRecord& r = e().history().first();
    // The move may have happened, so the run counts as organized.
    EXPECT_TRUE(r.subdecksOrganized);
    // Here the note sits at the end of a parenthesised part of the status.
    EXPECT_TRUE(e().statusMessage().endsWith(" -- Anki may have applied the change anyway.)"))
        << e().statusMessage().toStdString();
}

TEST_F(EngineTest, AFailedRunKeepsTheRefusalNote) {
    // The first line is refused and the third is invalid: the error keeps the refusal note
    // appended.
    e().setCustomKeywordsText("deck:\"Velmar Step Deck\"\nheart failure\ndeck:\"Velmar Step Deck\" (broken");
    await(e().runCustomKeywords());
    const RunRecord& r = e().history().first();
    ASSERT_TRUE(r.error.startsWith("AnkiConnect error: Invalid search: ")) << r.error.toStdString();
    EXPECT_EQ(e().statusMessage(), r.error +
                                       " -- refused 1 unsafe query that would have matched the entire deck "
                                       "(see console/report a bug if this keeps happening)");
}
