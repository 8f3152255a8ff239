/*
 * Tests undoing a recorded run and suspending cards by yield tag, against a simulated AnkiConnect
 * server. Each test drives the engine through e() and awaits the returned task. It then checks
 * four things: which cards the simulated collection holds as suspended, the status message, the
 * history record's isUndone flag, and the actions sent. Undo tests start from a keyword run
 * already in history and clear the server log first, so actions() counts only the undo's own
 * requests. Yield tests check the search built from the yield tag and an optional lecture scope,
 * including how a lecture's name is escaped inside a deck search.
 */
#include "EngineFixture.h"

#include "history/HistoryStore.h"

using namespace quillon;
using namespace quillon::test;

// Adds one helper that makes the run most undo tests start from.
class UndoTest : public EngineTest {
protected:
    // A run over cards 1, 3 (already active) and 5.
    QUuid runHeartFailure() {
        // Clearing the log after the run means later checks of actions() see only what the undo
        // sends. The tests treat history().first() as the run just made.
        e().setCustomKeywordsText("heart failure");
        await(e().runCustomKeywords());
        server->clearLog();
        return e().history().first().id;
    }
};

TEST_F(UndoTest, NewlyUnsuspendedModeResuspendsOnlyWhatTheRunChanged) {
    const QUuid id = runHeartFailure();
    // Card 3 was already active before the run, so it is not on the newly unsuspended list and
    // stays active; only cards 1 and 5 go back.
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_TRUE(anki().isSuspended(card(5)));
    EXPECT_FALSE(anki().isSuspended(card(3)));
    EXPECT_EQ(e().statusMessage(), "Resuspended 2 newly unsuspended card(s) from Custom keywords.");
    EXPECT_TRUE(e().history().first().isUndone);
    // Flushing writes history to disk, so the reload below shows the isUndone flag was saved as
    // well as set in memory.
    e().flushHistory();
    EXPECT_TRUE(HistoryStore::load(e().historyURL()).first().isUndone);
    // The undo first asks which cards exist and are suspended, then sends a single suspend.
    EXPECT_EQ(actions(), (QStringList{"areSuspended", "suspend"}));

    // A second undo is refused even in the other mode, and nothing is sent: the action count stays
    // at the two from the first undo.
    await(e().undoRun(id, UndoMode::allMatched));
    EXPECT_EQ(e().statusMessage(), "That run has already been undone.");
    EXPECT_EQ(actions().size(), 2);
}

TEST_F(UndoTest, AllMatchedModeAlsoSuspendsCardsThatWereActive) {
    const QUuid id = runHeartFailure();
    // allMatched covers every card the run matched, so card 3 is suspended too, giving 3 cards
    // instead of 2.
    await(e().undoRun(id, UndoMode::allMatched));
    EXPECT_TRUE(anki().isSuspended(card(3)));
    EXPECT_EQ(e().statusMessage(), "Resuspended 3 all matched card(s) from Custom keywords.");
}

TEST_F(UndoTest, NothingInTheChosenListSendsNothing) {
    e().setCustomKeywordsText("heart failure pulmonary");
    // The only card is already active, so the run matches it without unsuspending it, and the
    // newly unsuspended list is empty.
    startServer({{3, "heart failure pulmonary", {hfTag}, false}});
    await(e().runCustomKeywords());
    server->clearLog();
    await(e().undoRun(e().history().first().id, UndoMode::newlyUnsuspended));
    EXPECT_EQ(e().statusMessage(), "Nothing to undo -- that run has no newly unsuspended cards.");
    EXPECT_TRUE(actions().isEmpty());
    // An undo that sends nothing leaves the record undoable, so the other mode can still be used
    // later.
    EXPECT_FALSE(e().history().first().isUndone);
}

TEST_F(UndoTest, CardsDeletedSinceTheRunAreSkipped) {
    const QUuid id = runHeartFailure();
    // Card 5 is gone before the undo, so the existence check drops it, and the suspend (the second
    // logged request) names only card 1.
    anki().removeCard(card(5));
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_EQ(e().statusMessage(),
              "Resuspended 1 newly unsuspended card(s) from Custom keywords. Skipped 1 card(s) "
              "that no longer exist in Anki.");
    const auto& log = server->requestLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(ids(log[1].params.value("cards")), QList<qint64>{card(1)});
    // Skipping some cards still counts as a completed undo.
    EXPECT_TRUE(e().history().first().isUndone);
}

TEST_F(UndoTest, NoneOfTheCardsExistAnyMore) {
    const QUuid id = runHeartFailure();
    anki().removeCard(card(1));
    anki().removeCard(card(5));
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_EQ(e().statusMessage(),
              "Nothing to undo -- none of that run's newly unsuspended cards exist in Anki any more.");
    // With no cards left, no suspend is sent, and the record stays undoable.
    EXPECT_FALSE(actions().contains("suspend"));
    EXPECT_FALSE(e().history().first().isUndone);
}

TEST_F(UndoTest, FailedSuspendLeavesTheRunUndoable) {
    const QUuid id = runHeartFailure();
    // The simulated server answers every suspend with this error.
    server->failAction("suspend", "collection is not available");
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_EQ(e().statusMessage(), "AnkiConnect error: collection is not available");
    EXPECT_FALSE(e().history().first().isUndone);
    // The failure must also end the operation, or no later operation could start.
    EXPECT_FALSE(e().isRunning());
}

// The run being undone is deleted from history at the moment its suspend request reaches the
// server. The undo still finishes and reports its count. It must not bring back the deleted record
// or mark the other run as undone.
TEST_F(UndoTest, RecordDeletedWhileItsSuspendIsInFlight) {
    const QUuid id = runHeartFailure();
    e().setCustomKeywordsText("nephrotic");
    await(e().runCustomKeywords());
    // requestLogged passes the index of the request just added to the log.
    QObject::connect(server.get(), &ankisim::Server::requestLogged, [&](int index) {
        const ankisim::LoggedRequest& request = server->requestLog().at(index);
        if (request.action == "suspend")
            e().deleteRun(id);
    });
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_EQ(e().statusMessage(), "Resuspended 2 newly unsuspended card(s) from Custom keywords.");
    ASSERT_EQ(e().history().size(), 1);
    EXPECT_NE(e().history().first().id, id);
    EXPECT_FALSE(e().history().first().isUndone);
}

TEST_F(EngineTest, YieldWithoutScopeSendsTheBareTagSearch) {
    // Without a scope, the search is the low-yield tag alone. Of the 2 tagged cards in the
    // standard notes, one was still active, and only card 3 is checked here.
    await(e().suspendByYield(YieldSuspendTarget::lowYield));
    ASSERT_GE(server->requestLog().size(), 1);
    EXPECT_EQ(params(0).value("query").toString(), "tag:#VM_Step1_v12::#Low/HighYield::5-LowYield");
    EXPECT_EQ(actions(), (QStringList{"findCards", "areSuspended", "suspend"}));
    EXPECT_TRUE(anki().isSuspended(card(3)));
    EXPECT_EQ(e().statusMessage(), "Suspended 1 low-yield card(s) (2 total tagged).");
}

TEST_F(EngineTest, YieldWithAScopeSearchesTheEscapedSubdeck) {
    // The title's "::" appears as "-" in the subdeck's name, and its quotes are escaped with
    // backslashes inside the quoted deck search, as the expected query shows.
    startServer({{5, "loop", {lowerYieldTag}, false, "Velmar Step Deck::Renal::Lec \"1\"-a"}});
    await(e().suspendByYield(YieldSuspendTarget::lowerYield, LectureScope{"Renal", "", "Lec \"1\"::a"}));
    EXPECT_EQ(
        params(0).value("query").toString(),
        "deck:\"Velmar Step Deck::Renal::Lec \\\"1\\\"-a\" tag:#VM_Step1_v12::#Low/HighYield::4-LowerYield");
    EXPECT_TRUE(anki().isSuspended(card(5)));
    EXPECT_EQ(e().statusMessage(),
              "Suspended 1 relatively low-yield card(s) in Lec \"1\"::a (1 total tagged).");
}

TEST_F(EngineTest, YieldWhenEverythingIsAlreadySuspendedStillSendsSuspend) {
    // Both tagged cards are already suspended. The suspend request is still sent once, and the
    // status counts 0 newly suspended out of 2 tagged.
    startServer({{4, "x", {lowYieldTag}, true}, {8, "y", {lowYieldTag}, true}});
    await(e().suspendByYield(YieldSuspendTarget::lowYield));
    EXPECT_EQ(e().statusMessage(), "Suspended 0 low-yield card(s) (2 total tagged).");
    EXPECT_EQ(actions().count("suspend"), 1);
}

TEST_F(EngineTest, YieldWithNothingTagged) {
    // The only card carries a different tag, so the search finds nothing. The status names the
    // lecture from the scope, and nothing beyond findCards is sent.
    startServer({{4, "x", {hfTag}, true}});
    await(e().suspendByYield(YieldSuspendTarget::lowYield, LectureScope{"", "", "Renal 1"}));
    EXPECT_EQ(e().statusMessage(), "No low-yield cards found in Renal 1.");
    EXPECT_EQ(actions(), QStringList{"findCards"});
    EXPECT_FALSE(e().isRunning());
}

// A lecture's name is a literal inside the subdeck search: Anki's search
// syntax in it must find that lecture's subdeck and nothing else.
TEST_F(EngineTest, YieldInALectureFindsOnlyThatLecturesSubdeckWhateverItsName) {
    // Each case pairs a lecture title full of search syntax with a decoy deck that the search
    // would reach if any of that syntax were read as syntax and not as literal text.
    struct Case {
        QString title;
        QString decoyDeck; // a deck the search must not reach
    };
    const QList<Case> cases = {
        {"a\\\" or deck:* or \\\"b", deck}, {"L_1", deck + "::L-1"},
        {"Star*", deck + "::Star 2"},       {"back\\K", deck + "::backK"},
        {"say \"hi\"", deck + "::say hi"},  {"50% (or more)", deck + "::50% or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Card 1 sits in the lecture's subdeck, card 2 in the decoy deck, and card 3 at the deck's
        // top level. Each case starts a fresh collection so no suspension carries over from the
        // case before.
        startServer({{1, "target", {lowYieldTag}, false, deck + "::" + c.title},
                     {2, "decoy", {lowYieldTag}, false, c.decoyDeck},
                     {3, "top level", {lowYieldTag}, false, deck}});
        await(e().suspendByYield(YieldSuspendTarget::lowYield, LectureScope{"", "", c.title}));
        // An empty lastError shows the escaped query was accepted as a valid search.
        EXPECT_EQ(e().lastError(), QString());
        EXPECT_TRUE(anki().isSuspended(card(1)));
        EXPECT_FALSE(anki().isSuspended(card(2)));
        EXPECT_FALSE(anki().isSuspended(card(3)));
    }
}

// Runs that share cards: heart failure finds 1, 3 (active) and 5; loop finds 2 and 5.
TEST_F(UndoTest, CardsThatOtherRunsStillUseStayActive) {
    // One case prepares runs, undoes the run that prepare returns in the given mode, and lists
    // which cards must end suspended and which active.
    struct Case {
        const char* name;
        std::function<QUuid()> prepare; // returns the run to undo
        UndoMode mode;
        QList<qint64> suspendedAfter;
        QList<qint64> activeAfter;
        QString summaryEnd;
    };
    // Returns the id of the run just made from this text.
    const auto runText = [this](const QString& text) {
        e().setCustomKeywordsText(text);
        await(e().runCustomKeywords());
        return e().history().first().id;
    };
    const QList<Case> cases = {
        {"a later run matched card 5",
         [&] {
             // The loop run finds card 5 already active, so only card 2 is newly unsuspended for
             // it. Yet it still matches card 5, so undoing heart failure keeps card 5 active and
             // resuspends card 1 only.
             const QUuid first = runText("heart failure");
             runText("loop");
             return first;
         },
         UndoMode::newlyUnsuspended,
         {card(1)},
         {card(2), card(3), card(5)},
         "Resuspended 1 newly unsuspended card(s) from Custom keywords. Kept 1 card(s) that other runs still "
         "use."},
        {"the later run was undone first",
         [&] {
             const QUuid first = runText("heart failure");
             const QUuid later = runText("loop");
             // Once the loop run is undone (resuspending card 2), no other run uses card 5, so
             // undoing heart failure resuspends both 1 and 5.
             await(e().undoRun(later, UndoMode::newlyUnsuspended));
             return first;
         },
         UndoMode::newlyUnsuspended,
         {card(1), card(2), card(5)},
         {card(3)},
         "Resuspended 2 newly unsuspended card(s) from Custom keywords."},
        // It stopped before asking Anki to unsuspend, so it has nothing to
        // undo, and what the earlier run unsuspended stays active.
        {"all matched of a run that failed half-way touches nothing",
         [&] {
             runText("heart failure");
             // The second line of this text is a search with broken syntax, which makes the run
             // fail.
             return runText("loop\ndeck:\"Velmar Step Deck\" (broken");
         },
         UndoMode::allMatched,
         {card(2)},
         {card(1), card(3), card(5)},
         "Nothing to undo -- that run has no all matched cards."},
        {"a card suspended again by hand between the runs goes back as it was",
         [&] {
             runText("heart failure");
             // Card 1 is suspended by hand, so the second run unsuspends it again. Undoing that
             // run in allMatched mode resuspends cards 1 and 3, but keeps card 5, which the first
             // run still holds.
             anki().setSuspended(card(1), true);
             return runText("heart failure");
         },
         UndoMode::allMatched,
         {card(1), card(3)},
         {card(5)},
         "Resuspended 2 all matched card(s) from Custom keywords. Kept 1 card(s) that other runs still use."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startServer(standardNotes());
        // Clearing history stops runs from earlier cases counting as other runs that still use a
        // card.
        e().clearHistory();
        const QUuid id = c.prepare();
        await(e().undoRun(id, c.mode));
        EXPECT_EQ(e().statusMessage(), c.summaryEnd);
        for (qint64 id : c.suspendedAfter)
            EXPECT_TRUE(anki().isSuspended(id)) << id;
        for (qint64 id : c.activeAfter)
            EXPECT_FALSE(anki().isSuspended(id)) << id;
    }
}

// The run's newly unsuspended list is empty, but its all-matched list holds card 3.
TEST_F(UndoTest, AnUndoneRunWithAnEmptyListSaysItWasAlreadyUndone) {
    e().setCustomKeywordsText("heart failure pulmonary");
    startServer({{3, "heart failure pulmonary", {hfTag}, false}});
    await(e().runCustomKeywords());
    const QUuid id = e().history().first().id;
    await(e().undoRun(id, UndoMode::allMatched));
    ASSERT_TRUE(e().history().first().isUndone);
    server->clearLog();
    // The already-undone check comes before the empty-list check, so this reports "already undone"
    // and not "nothing to undo".
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_EQ(e().statusMessage(), "That run has already been undone.");
    EXPECT_TRUE(actions().isEmpty());
}
