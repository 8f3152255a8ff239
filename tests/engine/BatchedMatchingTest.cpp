// Cards found in waves of "multi" requests must be exactly what one request
// per line finds: the same rows, counts, ids, refusals and errors, stopping
// at the same line. The add-on refusing "multi" is the line-by-line road.

#include "EngineFixture.h"

#include "engine/BatchedMatching.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Two tag searches; anchored narrows hfSearch with a Text term no note holds, so it never matches
// by itself.
const QString hfSearch =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::#B&B::Cardio::Heart_Failure\"");
const QString loopSearch =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::^Systems::Renal::Diuretics::Loop\"");
const QString anchored = hfSearch + QStringLiteral(" \"Text:zzz absent*\"");
// Whole-word searches, one of which matches nothing.
const QString wholeWordAce = QStringLiteral("deck:\"Velmar Step Deck\" wholeword:\"ACE\"");
const QString wholeWordHeart = QStringLiteral("deck:\"Velmar Step Deck\" wholeword:\"heart failure\"");
const QString wholeWordNone = QStringLiteral("deck:\"Velmar Step Deck\" wholeword:\"zzz\"");
// A deck-only line. Such lines produce no result row, only an entry in skippedBroadQueries.
const QString refused = QStringLiteral("deck:\"Velmar Step Deck\"");
// The unbalanced parenthesis makes the search invalid, so matching stops at this line.
const QString broken = QStringLiteral("deck:\"Velmar Step Deck\" (broken");

// One scenario, run once with multi refused and once with it accepted; failingLine is a zero-based
// index into lines.
struct Case {
    const char* name;
    QStringList lines;
    QString failingAction; // fails inside and outside "multi" alike
    int failingLine = -1;  // the line the outcome stops at, or -1
};

const Case cases[] = {
    {"plain tags, text and phrase",
     {hfSearch, loopSearch, QStringLiteral("nephrotic"), QStringLiteral("heart failure")},
     {},
     -1},
    {"refused lines in between",
     {refused, hfSearch, refused + QStringLiteral(" Text:"), QStringLiteral("nephrotic")},
     {},
     -1},
    {"whole-word lines", {wholeWordAce, wholeWordHeart, wholeWordNone, hfSearch}, {}, -1},
    {"no-match fallback", {anchored, QStringLiteral("zzz nothing"), loopSearch}, {}, -1},
    {"duplicates", {hfSearch, anchored, hfSearch, wholeWordAce, anchored, wholeWordAce}, {}, -1},
    {"invalid search at line 3", {hfSearch, wholeWordAce, broken, anchored, loopSearch}, {}, 2},
    {"invalid search at line 1", {broken, hfSearch}, {}, 0},
    {"refused line after the failing one", {QStringLiteral("nephrotic"), broken, refused}, {}, 1},
    {"notesInfo failing at the first whole-word line",
     {anchored, loopSearch, wholeWordHeart, wholeWordAce},
     QStringLiteral("notesInfo"),
     2},
    {"every search failing", {refused, hfSearch, loopSearch}, QStringLiteral("findCards"), 1},
    {"everything refused", {refused, refused}, {}, -1},
};

class BatchedMatching : public EngineTest {
protected:
    // Clears the log and sets the simulator to refuse or accept multi. It also fails the case's
    // action with "boom", or answers it normally when the message is empty, because one fixture
    // serves every case. Then it dry-runs the lines joined by newlines.
    MatchOutcome checkWith(const Case& c, bool multiRefused) {
        server->clearLog();
        server->failAction(QStringLiteral("multi"),
                           multiRefused ? QStringLiteral("unsupported action") : QString());
        server->failAction(c.failingAction, c.failingAction.isEmpty() ? QString() : QStringLiteral("boom"));
        e().setCustomKeywordsText(c.lines.join(u'\n'));
        return await(e().dryRunCustomKeywords());
    }
};

// Compares field by field, so a failure names the field that differs.
void expectSameOutcome(const MatchOutcome& batched, const MatchOutcome& lineByLine) {
    EXPECT_EQ(batched.results, lineByLine.results);
    EXPECT_EQ(batched.matched, lineByLine.matched);
    EXPECT_EQ(batched.unsuspended, lineByLine.unsuspended);
    EXPECT_EQ(batched.matchedCardIDs, lineByLine.matchedCardIDs);
    EXPECT_EQ(batched.newlyUnsuspendedCardIDs, lineByLine.newlyUnsuspendedCardIDs);
    EXPECT_EQ(batched.keywordCardIDs, lineByLine.keywordCardIDs);
    EXPECT_EQ(batched.skippedBroadQueries, lineByLine.skippedBroadQueries);
    EXPECT_EQ(batched.error, lineByLine.error);
}

TEST_F(BatchedMatching, GivesTheOutcomeOfOneRequestPerLine) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchOutcome oneByOne = checkWith(c, true);
        // mid(1) skips the single refused multi; every later request must go line by line.
        EXPECT_FALSE(server->loggedActions().mid(1).contains("multi")) << "refused once, then line by line";
        // The file written by the line-by-line run is kept so the batched run's file of the same
        // name can be compared byte for byte.
        const QByteArray oneByOneFile = resultFile("results_dryrun_20260304_090807.txt");
        const MatchOutcome batched = checkWith(c, false);
        expectSameOutcome(batched, oneByOne);
        EXPECT_EQ(resultFile("results_dryrun_20260304_090807.txt"), oneByOneFile);

        if (c.failingLine < 0) {
            EXPECT_TRUE(batched.error.isEmpty()) << batched.error.toStdString();
        } else {
            EXPECT_FALSE(batched.error.isEmpty());
            // Rows stop before the failing line (refused lines have none).
            qsizetype rowsBefore = 0;
            // Counts the lines before the failing one that produce a row, e.g. {nephrotic, broken,
            // refused} with failingLine 1 expects one row.
            for (int i = 0; i < c.failingLine; ++i)
                if (!batched.skippedBroadQueries.contains(c.lines[i]))
                    ++rowsBefore;
            EXPECT_EQ(batched.results.size(), rowsBefore);
            // A failed run must never reach the suspension check.
            EXPECT_FALSE(server->askedActions().contains("areSuspended"));
        }
        // After the batched run the top-level requests are only multi and areSuspended, with every
        // search carried inside multi.
        for (const QString& action : server->loggedActions())
            EXPECT_TRUE(action == "multi" || action == "areSuspended") << action.toStdString();
    }
}

TEST_F(BatchedMatching, AsksIdenticalSearchesOnce) {
    e().setCustomKeywordsText(
        QStringList{hfSearch, anchored, hfSearch, wholeWordAce, anchored, wholeWordAce}.join(u'\n'));
    const MatchOutcome outcome = await(e().dryRunCustomKeywords());
    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.results.size(), 6);
    // hfSearch doubles as the anchored line's fallback.
    EXPECT_EQ(server->askedActions(),
              (QStringList{"findCards", "findCards", "findNotes", "notesInfo", "findCards", "areSuspended"}));
}

TEST_F(BatchedMatching, SplitsLongWavesAndStopsSendingAfterAFailedRequest) {
    QStringList lines;
    // maxActionsPerRequest + 50 distinct phrase lines force a second multi that carries the
    // remaining 50 actions.
    for (int i = 0; i < maxActionsPerRequest + 50; ++i)
        lines.append(QStringLiteral("\"phrase %1\"").arg(i));
    e().setCustomKeywordsText(lines.join(u'\n'));
    const MatchOutcome outcome = await(e().dryRunCustomKeywords());
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(outcome.results.size(), lines.size());
    EXPECT_EQ(server->loggedActions(), (QStringList{"multi", "multi"}));
    EXPECT_EQ(server->requestLog().at(0).params.value("actions").toArray().size(), maxActionsPerRequest);

    // Anki goes away after the first request: the lines of the second are
    // never answered, so matching stops at the first of them.
    server->clearLog();
    // The drop is started from the log signal, so it takes effect at the second request and leaves
    // the first wave answered.
    QObject::connect(server.get(), &ankisim::Server::requestLogged, [this](int index) {
        if (index == 1)
            server->dropNextConnections(1000);
    });
    const MatchOutcome cut = await(e().dryRunCustomKeywords());
    EXPECT_TRUE(cut.error.startsWith("Could not reach AnkiConnect")) << cut.error.toStdString();
    // Rows come only from the first wave's lines; the 50 unanswered lines add none.
    EXPECT_EQ(cut.results.size(), maxActionsPerRequest);
    EXPECT_FALSE(server->askedActions().contains("areSuspended"));
}

} // namespace
