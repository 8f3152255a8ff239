/*
 * Tests how the engine files matched cards into lecture subdecks, checked against a simulated
 * AnkiConnect server. They cover how a subdeck path is built from the destination deck, subject,
 * objective and lecture, and how a run or a later re-check moves cards with changeDeck. They also
 * cover when a card already sitting in another lecture's subdeck is left where it is, and how
 * failures and empty results show in the status line and the run record. Each test sets keyword
 * text on the fixture's engine e(), awaits the task, then reads the server's request log and the
 * simulated collection's deck placement.
 */
#include "EngineFixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {
// Search rows that keep only the destination deck and one lecture tag; they are pasted into
// keyword text as explicit search lines, so the cards they find come from the fixture's notes and
// not from keyword matching.
const QString hfSearch =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::#B&B::Cardio::Heart_Failure\"");
const QString loopSearch =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::^Systems::Renal::Diuretics::Loop\"");
const QString nephroticSearch =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::^Systems::Renal::Nephrotic_Syndrome\"");
} // namespace

// Each case gives a destination, subject, objective and lecture and the path expected from them. A
// "::" inside a subject, objective or lecture becomes "-", so "A::B" stays one deck level while
// the destination keeps its own "::" levels. An empty subject or objective adds no level, but an
// empty lecture still leaves a trailing "::", as the fourth case shows.
TEST_F(EngineTest, SubdeckPathFlattensNestedNames) {
    struct Case {
        QString destination, subject, objective, lecture, expected;
    };
    const QList<Case> cases = {
        {"Velmar Step Deck", "Renal", "", "Glomerular filtration",
         "Velmar Step Deck::Renal::Glomerular filtration"},
        {"Velmar Step Deck", "A::B", "", "L::1", "Velmar Step Deck::A-B::L-1"},
        {"Velmar Step Deck", "", "", "Lecture", "Velmar Step Deck::Lecture"},
        {"Velmar Step Deck", "S", "Week::2", "", "Velmar Step Deck::S::Week-2::"},
        {"Med::Step Deck", "S", "O", "L", "Med::Step Deck::S::O::L"},
    };
    // One engine serves every case; only the destination deck is changed between them.
    for (const Case& c : cases) {
        e().setDestinationDeck(c.destination);
        EXPECT_EQ(e().subdeckPath(c.subject, c.objective, c.lecture), c.expected);
    }
}

TEST_F(EngineTest, RunFilesEachLecturesCardsIntoItsSubdeckOnce) {
    e().setSubdeckOrganizationEnabled(true);
    // "# SUBJECT:" names the subject for the whole text and each "# --- X ---" line opens a
    // lecture section, so this text has two lectures under subject "Cardio::Renal".
    e().setCustomKeywordsText("# SUBJECT: Cardio::Renal\n# --- Heart Failure ---\n" + hfSearch +
                              "\nheart failure\n# --- Loop::Diuretics ---\n" + loopSearch + "\n");
    await(e().runCustomKeywords());
    // One changeDeck per lecture, each card once, after the unsuspend.
    const QStringList log = actions();
    // Two lectures mean exactly two changeDeck requests; the joined log goes into the failure
    // message so a wrong count shows what was sent.
    ASSERT_EQ(log.count("changeDeck"), 2) << log.join(",").toStdString();
    // Maps each target deck to the card ids sent to it; the two contains checks below fail if both
    // requests went to the same deck.
    QMap<QString, QList<qint64>> moved;
    for (const auto& request : server->requestLog())
        if (request.action == "changeDeck")
            moved.insert(request.params.value("deck").toString(), ids(request.params.value("cards")));
    // "Cardio::Renal" becomes "Cardio-Renal" and "Loop::Diuretics" becomes "Loop-Diuretics", one
    // deck level each, as in the path test above.
    const QString hfDeck = "Velmar Step Deck::Cardio-Renal::Heart Failure";
    const QString loopDeck = "Velmar Step Deck::Cardio-Renal::Loop-Diuretics";
    ASSERT_TRUE(moved.contains(hfDeck));
    ASSERT_TRUE(moved.contains(loopDeck));
    QList<qint64> hfCards = moved.value(hfDeck);
    // Sorted because the order of ids inside a changeDeck request is not part of what is checked.
    std::sort(hfCards.begin(), hfCards.end());
    EXPECT_EQ(hfCards, (QList<qint64>{card(1), card(3), card(5)}));
    // Card 5 belongs to both lectures: the second move wins in Anki.
    EXPECT_EQ(anki().deckOf(card(1)), hfDeck);
    EXPECT_EQ(anki().deckOf(card(2)), loopDeck);
    // The record keeps the subject as written, with its "::", even though the deck path uses the
    // flattened form; the objective is empty because the text has no "# OBJECTIVE:" line.
    const RunRecord& r = e().history().first();
    EXPECT_TRUE(r.subdecksOrganized);
    EXPECT_EQ(r.subdeckSubject, "Cardio::Renal");
    EXPECT_EQ(r.subdeckObjective, "");
    EXPECT_TRUE(e().statusMessage().endsWith(" -- custom run -- organized into 2 subdeck(s)"))
        << e().statusMessage().toStdString();
}

TEST_F(EngineTest, KeepRuleProtectsOnlyActiveCardsInAnotherLecturesSubdeck) {
    // Card 3 is active and lives in an earlier lecture's subdeck: it stays.
    // Card 1 lies in that subdeck too but is suspended, so this run unsuspends it: it moves.
    // Card 5 is active in a sibling deck that only starts with the destination's name: it moves.
    startServer({
        {1, "heart failure one", {hfTag}, true, "Velmar Step Deck::Old Lecture"},
        {3, "heart failure three", {hfTag}, false, "Velmar Step Deck::Old Lecture"},
        {5, "heart failure five", {hfTag}, false, "Velmar Step Deck Extra"},
        {7, "heart failure seven", {hfTag}, false, "Velmar Step Deck"},
    });
    // Preservation of existing placement is left at its default here; the next test turns it off
    // to show the difference.
    e().setSubdeckOrganizationEnabled(true);
    e().setCustomKeywordsText("# --- New Lecture ---\nheart failure\n");
    await(e().runCustomKeywords());
    EXPECT_EQ(anki().deckOf(card(3)), "Velmar Step Deck::Old Lecture");
    EXPECT_EQ(anki().deckOf(card(1)), "Velmar Step Deck::New Lecture");
    EXPECT_EQ(anki().deckOf(card(5)), "Velmar Step Deck::New Lecture");
    EXPECT_EQ(anki().deckOf(card(7)), "Velmar Step Deck::New Lecture");
    // The count of 1 left in place is card 3, the only active card found in another lecture's
    // subdeck.
    EXPECT_TRUE(e().statusMessage().endsWith(
        " -- organized into 1 subdeck(s), left 1 card(s) in their existing subdeck"))
        << e().statusMessage().toStdString();
}

TEST_F(EngineTest, EveryCardKeptChangesNoSubdeck) {
    startServer({
        {3, "heart failure three", {hfTag}, false, "Velmar Step Deck::Old Lecture"},
        {4, "heart failure four", {hfTag}, false, "Velmar Step Deck::Older::Lecture"},
    });
    e().setSubdeckOrganizationEnabled(true);
    e().setCustomKeywordsText("# --- New Lecture ---\nheart failure\n");
    await(e().runCustomKeywords());
    // Both cards are active and sit in earlier subdecks, one nested two levels deep, so nothing is
    // sent to Anki at all.
    EXPECT_FALSE(actions().contains("changeDeck"));
    EXPECT_EQ(e().statusMessage(),
              "2 card(s) matched, 0 newly unsuspended -- custom run -- no subdecks changed; all 2 "
              "card(s) already belong to an earlier lecture's subdeck");
    // A run that moved no card is not marked as organized, so a later re-check can still offer to
    // organize it.
    EXPECT_FALSE(e().history().first().subdecksOrganized);

    // With preservation off the same cards move.
    e().setPreserveExistingSubdeckPlacement(false);
    await(e().runCustomKeywords());
    EXPECT_EQ(anki().deckOf(card(3)), "Velmar Step Deck::New Lecture");
}

TEST_F(EngineTest, ChangeDeckFailureOnTheSecondLectureStopsWithTheCountsSoFar) {
    e().setSubdeckOrganizationEnabled(true);
    e().setPreserveExistingSubdeckPlacement(false);
    // Counts changeDeck requests as the server logs them and fails the second one; the
    // expectations below show that the fault set here hits the request just logged.
    int changeDecks = 0;
    QObject::connect(server.get(), &ankisim::Server::requestLogged, [&](int index) {
        const ankisim::LoggedRequest& request = server->requestLog().at(index);
        if (request.action == "changeDeck" && ++changeDecks == 2)
            server->failNextRequests(1, "deck is locked");
    });
    e().setCustomKeywordsText("# --- A ---\nnephrotic\n# --- B ---\nloop diuretics\n");
    await(e().runCustomKeywords());
    // The first lecture's move stays in Anki even though the second one failed.
    EXPECT_EQ(anki().deckOf(card(4)), "Velmar Step Deck::A");
    EXPECT_EQ(anki().deckOf(card(2)), "Velmar Step Deck") << "the second lecture was not moved";
    ASSERT_EQ(e().history().size(), 1);
    EXPECT_TRUE(e().history().first().subdecksOrganized);
    // The subdeck failure is reported in the status only; the run itself records no error and
    // still counts as organized, because one lecture was filed.
    EXPECT_TRUE(e().history().first().error.isEmpty());
    EXPECT_EQ(e().statusMessage(),
              "2 card(s) matched, 2 newly unsuspended -- custom run (subdeck organization failed: "
              "AnkiConnect error: deck is locked)");
}

TEST_F(EngineTest, RecheckFilesWholeWordAndFallbackRowsToo) {
    // The heart-failure search row with a text term that no card has, so the search itself finds
    // nothing; card 3 still reaches the Cardio subdeck, the case the check below labels "fallback
    // row".
    const QString anchored = hfSearch + " \"Text:zzz absent*\"";
    const QString wholeWord = QStringLiteral("deck:\"Velmar Step Deck\" wholeword:\"ACE\"");
    e().setCustomKeywordsText("# OBJECTIVE: Week 1\n# --- Cardio ---\n" + anchored + "\n# --- Pharm ---\n" +
                              wholeWord + "\n");
    await(e().runCustomKeywords());
    const QUuid id = e().history().first().id;
    // Organization was never switched on, so the run is recorded as not organized, and the
    // re-check below is what files its cards.
    EXPECT_FALSE(e().history().first().subdecksOrganized);
    // The log is cleared so that only the re-check's requests remain.
    server->clearLog();

    // Without preservation a card found by both lectures ends in the last one.
    e().setPreserveExistingSubdeckPlacement(false);
    // The re-check is given the run's record id and uses that record's keywords, not the current
    // keyword text.
    await(e().recheckAndOrganize(id));
    EXPECT_EQ(e().statusMessage(), "Organized 2 lecture subdeck(s) for Custom keywords.");
    EXPECT_EQ(anki().deckOf(card(3)), "Velmar Step Deck::Week 1::Cardio") << "fallback row";
    EXPECT_EQ(anki().deckOf(card(1)), "Velmar Step Deck::Week 1::Pharm") << "whole-word row";
    const RunRecord& r = e().history().first();
    EXPECT_TRUE(r.subdecksOrganized);
    EXPECT_EQ(r.subdeckObjective, "Week 1") << "re-check uses the record's own subject and objective";
}

TEST_F(EngineTest, RecheckReportsWhatItCannotOrganize) {
    e().setCustomKeywordsText("nephrotic\n");
    await(e().runCustomKeywords());
    // A run whose text has no lecture header has nothing to file, so the re-check only reports
    // that.
    await(e().recheckAndOrganize(e().history().first().id));
    EXPECT_EQ(e().statusMessage(), "Nothing to organize -- this run has no lecture-tagged keywords.");

    e().setCustomKeywordsText("# --- Gone ---\nnephrotic\n");
    await(e().runCustomKeywords());
    // The card the run matched is removed from the collection, so the re-check finds no current
    // match.
    anki().removeCard(card(4));
    await(e().recheckAndOrganize(e().history().first().id));
    EXPECT_EQ(e().statusMessage(),
              "No current matches found to organize -- these cards may no longer exist or match.");
    EXPECT_FALSE(e().isRunning());

    const QString before = e().statusMessage();
    // A fresh random id belongs to no run.
    await(e().recheckAndOrganize(QUuid::createUuid()));
    EXPECT_EQ(e().statusMessage(), before) << "an unknown run is ignored silently";
}

TEST_F(EngineTest, ARunWithSubdecksOffIsOrganizedLaterUnderTheSubjectItNamed) {
    e().setCustomKeywordsText("# SUBJECT: Cardio\n# OBJECTIVE: Week 2\n# --- Heart Failure ---\n" + hfSearch +
                              "\n");
    // Organization is off, yet the run still records the subject and objective it named, which
    // lets a later re-check build the full path.
    await(e().runCustomKeywords());
    const RunRecord run = e().history().first();
    EXPECT_EQ(run.subdeckSubject, "Cardio");
    EXPECT_EQ(run.subdeckObjective, "Week 2");
    EXPECT_FALSE(run.subdecksOrganized);
    EXPECT_EQ(actions().count("changeDeck"), 0);

    await(e().recheckAndOrganize(run.id));
    // The path takes every level in order: destination, subject, objective, then lecture.
    EXPECT_EQ(anki().deckOf(card(1)), "Velmar Step Deck::Cardio::Week 2::Heart Failure");
    EXPECT_TRUE(e().history().first().subdecksOrganized);
}

TEST_F(EngineTest, WithoutTheCurrentPlacementNothingIsProtected) {
    const QList<NoteSpec> placed = {
        {3, "heart failure three", {hfTag}, false, "Velmar Step Deck::Old Lecture"},
        {4, "heart failure four", {hfTag}, false, "Velmar Step Deck::Older::Lecture"},
    };
    // getDecks fails in the run's subdeck step: every card moves.
    startServer(placed);
    // Without getDecks the engine cannot tell where cards sit now, so even the two cards that
    // would have stayed are moved.
    server->failAction("getDecks", "collection is busy");
    e().setSubdeckOrganizationEnabled(true);
    e().setCustomKeywordsText("# --- New Lecture ---\nheart failure\n");
    await(e().runCustomKeywords());
    EXPECT_EQ(anki().deckOf(card(3)), "Velmar Step Deck::New Lecture");
    EXPECT_EQ(anki().deckOf(card(4)), "Velmar Step Deck::New Lecture");
    EXPECT_TRUE(e().statusMessage().endsWith(" -- organized into 1 subdeck(s)"))
        << e().statusMessage().toStdString();

    // areSuspended fails in re-check: nothing is protected, every card moves.
    startServer(placed);
    // This time organization is off for the run, so the subdeck step happens only in the re-check,
    // where areSuspended is made to fail.
    e().setSubdeckOrganizationEnabled(false);
    e().setCustomKeywordsText("# --- Another Lecture ---\nheart failure\n");
    await(e().runCustomKeywords());
    server->failAction("areSuspended", "collection is busy");
    await(e().recheckAndOrganize(e().history().first().id));
    EXPECT_EQ(e().statusMessage(), "Organized 1 lecture subdeck(s) for Custom keywords.");
    EXPECT_EQ(anki().deckOf(card(3)), "Velmar Step Deck::Another Lecture");
    EXPECT_EQ(anki().deckOf(card(4)), "Velmar Step Deck::Another Lecture");
    // With no card protected, the re-check never needs the cards' current decks.
    EXPECT_FALSE(actions().contains("getDecks")) << "no protected card needs its placement";
}
