#include "EngineFixture.h"

#include "history/HistoryStore.h"

using namespace quillon;
using namespace quillon::test;

class UndoTest : public EngineTest {
protected:
    // A run over cards 1, 3 (already active) and 5.
    QUuid runHeartFailure() {
        e().setCustomKeywordsText("heart failure");
        await(e().runCustomKeywords());
        server->clearLog();
        return e().history().first().id;
    }
};

TEST_F(UndoTest, NewlyUnsuspendedModeResuspendsOnlyWhatTheRunChanged) {
    const QUuid id = runHeartFailure();
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_TRUE(anki().isSuspended(card(5)));
    EXPECT_FALSE(anki().isSuspended(card(3)));
    EXPECT_EQ(e().statusMessage(), "Resuspended 2 newly unsuspended card(s) from Custom keywords.");
    EXPECT_TRUE(e().history().first().isUndone);
    e().flushHistory();
    EXPECT_TRUE(HistoryStore::load(e().historyURL()).first().isUndone);
    EXPECT_EQ(actions(), (QStringList{"areSuspended", "suspend"}));

    await(e().undoRun(id, UndoMode::allMatched));
    EXPECT_EQ(e().statusMessage(), "That run has already been undone.");
    EXPECT_EQ(actions().size(), 2);
}

TEST_F(UndoTest, AllMatchedModeAlsoSuspendsCardsThatWereActive) {
    const QUuid id = runHeartFailure();
    await(e().undoRun(id, UndoMode::allMatched));
    EXPECT_TRUE(anki().isSuspended(card(3)));
    EXPECT_EQ(e().statusMessage(), "Resuspended 3 all matched card(s) from Custom keywords.");
}

TEST_F(UndoTest, NothingInTheChosenListSendsNothing) {
    e().setCustomKeywordsText("heart failure pulmonary");
    startServer({{3, "heart failure pulmonary", {hfTag}, false}});
    await(e().runCustomKeywords());
    server->clearLog();
    await(e().undoRun(e().history().first().id, UndoMode::newlyUnsuspended));
    EXPECT_EQ(e().statusMessage(), "Nothing to undo -- that run has no newly unsuspended cards.");
    EXPECT_TRUE(actions().isEmpty());
    EXPECT_FALSE(e().history().first().isUndone);
}

TEST_F(UndoTest, CardsDeletedSinceTheRunAreSkipped) {
    const QUuid id = runHeartFailure();
    anki().removeCard(card(5));
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_TRUE(anki().isSuspended(card(1)));
    EXPECT_EQ(e().statusMessage(),
              "Resuspended 1 newly unsuspended card(s) from Custom keywords. Skipped 1 card(s) "
              "that no longer exist in Anki.");
    const auto& log = server->requestLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(ids(log[1].params.value("cards")), QList<qint64>{card(1)});
    EXPECT_TRUE(e().history().first().isUndone);
}

TEST_F(UndoTest, NoneOfTheCardsExistAnyMore) {
    const QUuid id = runHeartFailure();
    anki().removeCard(card(1));
    anki().removeCard(card(5));
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_EQ(e().statusMessage(),
              "Nothing to undo -- none of that run's newly unsuspended cards exist in Anki any more.");
    EXPECT_FALSE(actions().contains("suspend"));
    EXPECT_FALSE(e().history().first().isUndone);
}

TEST_F(UndoTest, FailedSuspendLeavesTheRunUndoable) {
    const QUuid id = runHeartFailure();
    server->failAction("suspend", "collection is not available");
    await(e().undoRun(id, UndoMode::newlyUnsuspended));
    EXPECT_EQ(e().statusMessage(), "AnkiConnect error: collection is not available");
    EXPECT_FALSE(e().history().first().isUndone);
    EXPECT_FALSE(e().isRunning());
}

TEST_F(UndoTest, RecordDeletedWhileItsSuspendIsInFlight) {
    const QUuid id = runHeartFailure();
    e().setCustomKeywordsText("nephrotic");
    await(e().runCustomKeywords());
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
    await(e().suspendByYield(YieldSuspendTarget::lowYield));
    ASSERT_GE(server->requestLog().size(), 1);
    EXPECT_EQ(params(0).value("query").toString(), "tag:#VM_Step1_v12::#Low/HighYield::5-LowYield");
    EXPECT_EQ(actions(), (QStringList{"findCards", "areSuspended", "suspend"}));
    EXPECT_TRUE(anki().isSuspended(card(3)));
    EXPECT_EQ(e().statusMessage(), "Suspended 1 low-yield card(s) (2 total tagged).");
}

TEST_F(EngineTest, YieldWithAScopeSearchesTheEscapedSubdeck) {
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
    startServer({{4, "x", {lowYieldTag}, true}, {8, "y", {lowYieldTag}, true}});
    await(e().suspendByYield(YieldSuspendTarget::lowYield));
    EXPECT_EQ(e().statusMessage(), "Suspended 0 low-yield card(s) (2 total tagged).");
    EXPECT_EQ(actions().count("suspend"), 1);
}

TEST_F(EngineTest, YieldWithNothingTagged) {
    startServer({{4, "x", {hfTag}, true}});
    await(e().suspendByYield(YieldSuspendTarget::lowYield, LectureScope{"", "", "Renal 1"}));
    EXPECT_EQ(e().statusMessage(), "No low-yield cards found in Renal 1.");
    EXPECT_EQ(actions(), QStringList{"findCards"});
    EXPECT_FALSE(e().isRunning());
}

// A lecture's name is a literal inside the subdeck search: Anki's search
// syntax in it must find that lecture's subdeck and nothing else.
TEST_F(EngineTest, YieldInALectureFindsOnlyThatLecturesSubdeckWhateverItsName) {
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
        startServer({{1, "target", {lowYieldTag}, false, deck + "::" + c.title},
                     {2, "decoy", {lowYieldTag}, false, c.decoyDeck},
                     {3, "top level", {lowYieldTag}, false, deck}});
        await(e().suspendByYield(YieldSuspendTarget::lowYield, LectureScope{"", "", c.title}));
        EXPECT_EQ(e().lastError(), QString());
        EXPECT_TRUE(anki().isSuspended(card(1)));
        EXPECT_FALSE(anki().isSuspended(card(2)));
        EXPECT_FALSE(anki().isSuspended(card(3)));
    }
}
