/*
 * Tests the engine's tag source and its deck cleanup against a simulated AnkiConnect server. A
 * fetch reads "#" tags from the destination deck's notes in batches and writes them sorted to a
 * custom tag file in the data folder, which then replaces a built-in list as the active tag set.
 * The tests check that every failure keeps the previous file and current source. They also cover
 * how the version scope narrows the active set, and how a reset returns to the built-in list.
 * Cleanup moves cards of subdecks whose name components match back to the destination; deck names
 * containing search syntax must be escaped in both features.
 */
#include "EngineFixture.h"

#include "search/SearchEscaping.h"
#include "tags/TagPreFilter.h"

#include <QSignalSpy>

#include <csignal>
#include <ostream>

#include <sys/resource.h>

// GoogleTest prints failed values through a PrintTo overload found for their type; these make
// QString, QStringList and QByteArray show as readable text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(" | ").toStdString() << ']';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"' << b.toStdString() << '"';
}

using namespace quillon;
using namespace quillon::test;

namespace {

class TagSourceTest : public EngineTest {
protected:
    // The fetched tags live in the engine's data folder, while the built-in list is a separate
    // file that only the config points to.
    QString tagFile() const { return dir.path() + "/data/custom_tags.txt"; }
    QString builtInFile() const { return dir.path() + "/builtin.txt"; }

    // Returns the marker "<missing>" when the file cannot be opened, so a failed comparison shows
    // that plainly instead of an empty value.
    QByteArray readTagFile() const {
        QFile f(tagFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFile(const QString& path, const QByteArray& content) {
        // Creates the parent folders first, since the data folder may not exist yet; the ASSERT
        // below ends only this helper on failure, not the test.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A built-in list of four tags: two step-1 versions, one step 2, one plain.
    RunEngine& makeWithBuiltIn(int batchSize = 2000) {
        // Two step-1 versions, one step-2 tag and one unversioned tag; the version-scope test
        // counts against exactly these four.
        writeFile(builtInFile(), "#VM_Step1_v11::A\n#VM_Step1_v12::B\n#VM_Step2_v3::C\nPlain\n");
        EngineConfig c = config();
        c.builtInTagsFile = builtInFile();
        // The batch size caps how many note ids go into each notesInfo request.
        c.tagFetchBatchSize = batchSize;
        // Replaces the fixture's engine so the new config takes effect; waiting for history lets
        // each test start from a loaded engine.
        engine = std::make_unique<RunEngine>(c);
        engine->waitForHistory();
        return *engine;
    }

    // Status lines in the order they were shown.
    QStringList statusesDuring(Task<void> task) {
        QStringList seen;
        // Each change of the status message appends the new text, so the list keeps every line in
        // the order it was shown.
        QObject::connect(&e(), &RunEngine::statusMessageChanged, &e(),
                         [&] { seen.append(e().statusMessage()); });
        await(std::move(task));
        // Disconnecting every connection from this signal to the engine drops the lambda, which
        // holds a reference to the local list that is about to go away.
        QObject::disconnect(&e(), &RunEngine::statusMessageChanged, &e(), nullptr);
        return seen;
    }
};

// Builds notes numbered 1 to count in one deck, all with the fourth field set to true; the
// callback chooses each note's tags from its number.
QList<NoteSpec> taggedNotes(int count, const QString& deckName,
                            const std::function<QStringList(int)>& tagsOf) {
    QList<NoteSpec> notes;
    for (int i = 1; i <= count; ++i)
        notes.append({i, QStringLiteral("note %1").arg(i), tagsOf(i), true, deckName});
    return notes;
}

} // namespace

TEST_F(TagSourceTest, FetchWritesTheSortedHashTagsAndCountsTheOthers) {
    // 120 distinct tags over 50 notes: 100 with "#", 20 without.
    startServer(taggedNotes(50, deck, [](int i) {
        // For i from 1 to 50, 151-i gives T150 down to T101 and 101-i gives T100 down to T051, and
        // every note also carries T100. That is 100 distinct "#" tags, with T100 repeated. Padding
        // to three digits makes text order equal number order.
        QStringList tags{QStringLiteral("#VM_Step1_v12::T%1").arg(151 - i, 3, 10, QChar('0')),
                         QStringLiteral("#VM_Step1_v12::T%1").arg(101 - i, 3, 10, QChar('0')),
                         "#VM_Step1_v12::T100"};
        // Notes 1 to 20 also get one plain tag each, the 20 ignored tags the final status reports.
        if (i <= 20)
            tags.append(QStringLiteral("plain%1").arg(i));
        return tags;
    }));
    // A batch size of 20 splits 50 notes into 20, 20 and 10, which gives the three progress lines
    // and three notesInfo requests.
    RunEngine& engine = makeWithBuiltIn(20);
    EXPECT_FALSE(engine.isUsingCustomTagSet());
    EXPECT_EQ(engine.activeTagCount(), 4);

    const QStringList statuses = statusesDuring(engine.fetchTagsFromAnki());
    EXPECT_EQ(statuses,
              (QStringList{
                  "Fetching tags from Anki...",
                  "Fetching tags from Anki... 20 of 50 notes",
                  "Fetching tags from Anki... 40 of 50 notes",
                  "Fetching tags from Anki... 50 of 50 notes",
                  "Fetched 100 tag(s) used in Velmar Step Deck (20 non-Velmar-style tag(s) ignored) -- tag "
                  "matching now uses your own collection.",
              }));
    QStringList expected;
    for (int n = 51; n <= 150; ++n)
        expected.append(QStringLiteral("#VM_Step1_v12::T%1").arg(n, 3, 10, QChar('0')));
    // The file holds one tag per line in sorted order, T051 through T150, ending with a newline.
    EXPECT_EQ(readTagFile(), expected.join('\n').toUtf8() + '\n');
    EXPECT_TRUE(engine.isUsingCustomTagSet());
    EXPECT_EQ(engine.activeTagCount(), 100);
    EXPECT_FALSE(engine.isRunning());

    // findNotes once, then notesInfo in batches of at most 20 notes.
    const QStringList log = actions();
    EXPECT_EQ(log, (QStringList{"findNotes", "notesInfo", "notesInfo", "notesInfo"}));
    EXPECT_EQ(params(0).value("query").toString(), "deck:\"Velmar Step Deck\"");
    EXPECT_EQ(params(1).value("notes").toArray().size(), 20);
    EXPECT_EQ(params(3).value("notes").toArray().size(), 10);

    // The file survives a restart and stays the source.
    RunEngine& again = make();
    EXPECT_TRUE(again.isUsingCustomTagSet());
    EXPECT_EQ(again.activeTagCount(), 100);
}

TEST_F(TagSourceTest, ProgressCountsNotesWithThousandsSeparators) {
    startServer(
        taggedNotes(2500, deck, [](int i) { return QStringList{QStringLiteral("#T%1").arg(i % 7)}; }));
    // The default batch of 2000 gives one progress step at 2,000 and one at 2,500; the numbers are
    // grouped with commas.
    RunEngine& engine = makeWithBuiltIn();
    const QStringList statuses = statusesDuring(engine.fetchTagsFromAnki());
    EXPECT_TRUE(statuses.contains("Fetching tags from Anki... 2,000 of 2,500 notes"))
        << statuses.join('\n').toStdString();
    EXPECT_TRUE(statuses.contains("Fetching tags from Anki... 2,500 of 2,500 notes"));
    // No plain tags were seen, so the status carries no "ignored" part.
    EXPECT_EQ(engine.statusMessage(),
              "Fetched 7 tag(s) used in Velmar Step Deck -- tag matching now uses your own collection.");
}

TEST_F(TagSourceTest, FetchesThatFindNothingUsableKeepTheCurrentSource) {
    struct Case {
        const char* name;
        QList<NoteSpec> notes;
        QString expected;
    };
    // Both cases end with nothing to write: the notes lie in another deck, or none of their tags
    // starts with "#".
    const Case cases[] = {
        {"no notes", taggedNotes(3, "Other Deck", [](int) { return QStringList{"#A"}; }),
         "No notes found in Velmar Step Deck -- check the deck name in Settings and try again."},
        {"no # tags",
         taggedNotes(3, deck, [](int i) { return QStringList{QStringLiteral("plain%1").arg(i)}; }),
         "No Velmar-style (\"#\"-prefixed) tags found on cards in Velmar Step Deck -- keeping the current "
         "tag set."},
    };
    for (const Case& c : cases) {
        startServer(c.notes);
        // A two-tag file is written before each engine starts, so the engine begins on the custom
        // source with 2 tags.
        writeFile(tagFile(), "#Previous::One\n#Previous::Two\n");
        RunEngine& engine = makeWithBuiltIn();
        ASSERT_TRUE(engine.isUsingCustomTagSet());
        await(engine.fetchTagsFromAnki());
        EXPECT_EQ(engine.statusMessage(), c.expected) << c.name;
        EXPECT_EQ(readTagFile(), "#Previous::One\n#Previous::Two\n") << c.name;
        EXPECT_TRUE(engine.isUsingCustomTagSet()) << c.name;
        EXPECT_EQ(engine.activeTagCount(), 2) << c.name;
        EXPECT_FALSE(engine.isRunning());
    }
}

TEST_F(TagSourceTest, AFetchFailingHalfWayKeepsThePreviousTagFile) {
    startServer(taggedNotes(9, deck, [](int i) { return QStringList{QStringLiteral("#New%1").arg(i)}; }));
    writeFile(tagFile(), "#Previous::One\n");
    // A batch size of 3 over 9 notes would need three notesInfo requests.
    RunEngine& engine = makeWithBuiltIn(3);
    // The second notesInfo fails; the first already came back.
    int notesInfoSeen = 0;
    // Fails notesInfo once the second one is logged; the first batch has already been answered, so
    // the failure comes part-way through the fetch.
    QObject::connect(server.get(), &ankisim::Server::requestLogged, server.get(), [&](int index) {
        if (server->requestLog().at(index).action == "notesInfo" && ++notesInfoSeen == 2)
            server->failAction("notesInfo", "collection is not available");
    });
    await(engine.fetchTagsFromAnki());
    EXPECT_EQ(engine.statusMessage(),
              "Could not fetch tags from Anki: AnkiConnect error: collection is not available");
    // The failure is also stored as the last error, with the same text as the status.
    EXPECT_EQ(engine.lastError(), engine.statusMessage());
    EXPECT_EQ(readTagFile(), "#Previous::One\n");
    EXPECT_TRUE(engine.isUsingCustomTagSet());
    EXPECT_EQ(engine.activeTagCount(), 1);
    EXPECT_FALSE(engine.isRunning());
    // The third batch is never requested after the second fails.
    EXPECT_EQ(actions(), (QStringList{"findNotes", "notesInfo", "notesInfo"}));
}

TEST_F(TagSourceTest, AnswersAnkiCannotGiveStopTheFetchWithTheirDescription) {
    startServer(taggedNotes(4, deck, [](int) { return QStringList{"#A"}; }));
    RunEngine& engine = makeWithBuiltIn(2);
    // Supplies the raw reply text for requests instead of the simulated answers.
    server->answerNextRaw(2, "{\"result\": [1001, 1002, 1003, 1004], \"error\": null}");
    // The second answer (the first notesInfo) is not JSON at all.
    QObject::connect(server.get(), &ankisim::Server::requestLogged, server.get(), [&](int index) {
        if (index == 0)
            server->answerNextRaw(1, "{\"result\": [{\"tags\": [\"#A\"]}");
    });
    await(engine.fetchTagsFromAnki());
    // Only the prefix is checked, since the text after it describes the bad reply.
    EXPECT_TRUE(engine.statusMessage().startsWith("Could not fetch tags from Anki: "))
        << engine.statusMessage().toStdString();
    // No tag file existed before and none is created, so the engine stays on the built-in list.
    EXPECT_FALSE(QFile::exists(tagFile()));
    EXPECT_FALSE(engine.isUsingCustomTagSet());
}

TEST_F(TagSourceTest, AnUnwritableTagFileIsAFailedFetch) {
    startServer(taggedNotes(2, deck, [](int) { return QStringList{"#A"}; }));
    RunEngine& engine = makeWithBuiltIn();
    // A folder where the file should go cannot be replaced by a file.
    QDir().mkpath(tagFile());
    await(engine.fetchTagsFromAnki());
    EXPECT_TRUE(engine.statusMessage().startsWith(
        "Could not fetch tags from Anki: the tag file could not be saved ("))
        << engine.statusMessage().toStdString();
    EXPECT_FALSE(engine.isRunning());
}

TEST_F(TagSourceTest, VersionScopeNarrowsTheActiveCountButNeverTheFile) {
    startServer(taggedNotes(4, deck, [](int i) {
        return QStringList{QStringLiteral("#VM_Step1_v11::Old%1").arg(i),
                           QStringLiteral("#VM_Step1_v12::New%1").arg(i), "#Unversioned"};
    }));
    RunEngine& engine = makeWithBuiltIn();
    QSignalSpy counts(&engine, &RunEngine::activeTagCountChanged);
    // On the built-in list, step1 keeps the v12 tag and "Plain" but drops the v11 one, and step2
    // keeps the step-2 tag and "Plain".
    engine.setTagVersionScope(TagVersionScope::step1);
    EXPECT_EQ(engine.activeTagCount(), 2); // built-in: the v12 tag and "Plain"
    engine.setTagVersionScope(TagVersionScope::step2);
    EXPECT_EQ(engine.activeTagCount(), 2); // the step-2 tag and "Plain"
    engine.setTagVersionScope(TagVersionScope::step1);

    await(engine.fetchTagsFromAnki());
    // The fetch wrote 4 notes times two versioned tags plus #Unversioned, 9 tags; step1 keeps the
    // four v12 tags and the unversioned one.
    EXPECT_EQ(engine.activeTagCount(), 5); // four v12 tags and #Unversioned
    EXPECT_EQ(readTagFile().count('\n'), 9);
    ASSERT_TRUE(engine.tagPreFilter());
    // The pre-filter holds only the tags in scope, sorted; "#Unversioned" comes first because "U"
    // sorts before "V".
    EXPECT_EQ(engine.tagPreFilter()->allTags(),
              (QStringList{"#Unversioned", "#VM_Step1_v12::New1", "#VM_Step1_v12::New2",
                           "#VM_Step1_v12::New3", "#VM_Step1_v12::New4"}));
    EXPECT_EQ(bestTag("new3", engine.tagPreFilter().get())->tag, "#VM_Step1_v12::New3");
    engine.setTagVersionScope(TagVersionScope::step2);
    // Step2 finds no step-2 tag in the file, so only the unversioned tag remains and "new3"
    // matches nothing.
    EXPECT_EQ(engine.activeTagCount(), 1); // no step-2 tag: only the unversioned one
    EXPECT_EQ(engine.tagPreFilter()->allTags(), QStringList{"#Unversioned"});
    EXPECT_FALSE(bestTag("new3", engine.tagPreFilter().get()));
    engine.setTagVersionScope(TagVersionScope::all);
    // Scope "all" counts every tag in the file, and the file itself still has 9 lines after all
    // the scope changes.
    EXPECT_EQ(engine.activeTagCount(), 9);
    EXPECT_GE(counts.size(), 4);
    EXPECT_EQ(readTagFile().count('\n'), 9);
}

TEST_F(TagSourceTest, ResetGoesBackToTheBuiltInListWithOrWithoutAFile) {
    // Runs once with a custom file present and once without; a reset must end the same way in
    // both.
    for (bool withFile : {true, false}) {
        if (withFile)
            writeFile(tagFile(), "#Mine\n");
        RunEngine& engine = makeWithBuiltIn();
        EXPECT_EQ(engine.isUsingCustomTagSet(), withFile);
        engine.resetToBuiltInTags();
        // The reset deletes the custom file, so the next engine also starts on the built-in list.
        EXPECT_FALSE(QFile::exists(tagFile()));
        EXPECT_FALSE(engine.isUsingCustomTagSet());
        EXPECT_EQ(engine.activeTagCount(), 4);
        EXPECT_EQ(engine.tagPreFilter()->allTags().last(), "Plain");
        EXPECT_EQ(engine.statusMessage(), "Reverted to the built-in Velmar Step 1 tag set.");
    }
}

TEST_F(TagSourceTest, AnUnreadableFetchedFileIsReportedNotPassedOffAsTheUsersTags) {
    // The second line holds bytes that cannot be read as text, so the whole file is refused.
    writeFile(tagFile(), "#Mine\n\xff\xfe broken\n");
    RunEngine& engine = makeWithBuiltIn();
    EXPECT_FALSE(engine.isUsingCustomTagSet());
    // The engine falls back to the four built-in tags and shows the fixed message instead of using
    // part of the file.
    EXPECT_EQ(engine.activeTagCount(), 4);
    EXPECT_FALSE(engine.tagPreFilter()->allTags().contains("#Mine"));
    EXPECT_EQ(engine.statusMessage(), RunEngine::unreadableTagFileMessage());
    // The file itself is left for the user to fetch over or reset.
    EXPECT_TRUE(QFile::exists(tagFile()));
}

TEST_F(TagSourceTest, TagFilesSplitAtEveryLineBreakAndDropBlankLines) {
    // Separators here are CRLF, a bare CR, a non-ASCII line separator and LF. Blank lines drop out
    // and surrounding spaces are trimmed, leaving #A to #D.
    writeFile(tagFile(), "  #A  \r\n\r\n#B\r#C\xe2\x80\xa8#D\n\n");
    EXPECT_EQ(makeWithBuiltIn().activeTagCount(), 4);
}

TEST_F(TagSourceTest, KnownLectureTitlesAreDistinctAndSorted) {
    make();
    e().setCustomKeywordsText("# --- Renal ---\nloop diuretics\n# --- Cardio ---\nheart failure\n");
    await(e().runCustomKeywords());
    e().setCustomKeywordsText("# --- Cardio ---\nheart failure\n# --- acid base ---\nnephrotic\n");
    await(e().runCustomKeywords());
    // The two runs share "Cardio" and it appears once. "acid base" sorts after the capitalized
    // titles, so upper-case letters order before lower-case ones.
    EXPECT_EQ(e().knownLectureTitles(), (QStringList{"Cardio", "Renal", "acid base"}));
}

// --- deck cleanup -------------------------------------------------------------

TEST_F(TagSourceTest, CleanupMovesCardsOfEveryMatchingSubdeckBack) {
    startServer({
        {1, "a", {}, true, deck + "::Cardio::Heart Failure"},
        {2, "b", {}, true, deck + "::Renal::Heart Failure"},
        {3, "c", {}, true, deck + "::Cardio::Valves"},
        {4, "d", {}, true, deck + "::Heart Failure Extra"},
        {5, "e", {}, true, "Other::Heart Failure"},
    });
    // The name is trimmed and must equal a whole deck-name component below the destination at any
    // depth. Cards 1 and 2 move; card 3 is in another lecture, card 4's component only starts with
    // the name, and card 5 is outside the destination.
    await(e().moveSubdeckCardsBack("  Heart Failure "));
    EXPECT_EQ(e().statusMessage(),
              "Moved 2 card(s) from 2 subdeck(s) back to Velmar Step Deck. The now-empty "
              "subdeck(s) are safe to delete in Anki.");
    EXPECT_EQ(anki().deckOf(card(1)), deck);
    EXPECT_EQ(anki().deckOf(card(2)), deck);
    EXPECT_EQ(anki().deckOf(card(3)), deck + "::Cardio::Valves");
    EXPECT_EQ(anki().deckOf(card(4)), deck + "::Heart Failure Extra");
    EXPECT_EQ(anki().deckOf(card(5)), "Other::Heart Failure");

    // A subject name takes every lecture subdeck under it along.
    await(e().moveSubdeckCardsBack("Cardio"));
    // Matching the subject "Cardio" moves every subdeck beneath it as well, so card 3 leaves
    // Cardio::Valves.
    EXPECT_EQ(anki().deckOf(card(3)), deck);
}

TEST_F(TagSourceTest, CleanupNamesMatchWholeComponentsOnly) {
    struct Case {
        const char* name;
        QString expected;
    };
    startServer({
        {1, "a", {}, true, deck + "::Pharm-Intro::Lecture 1"},
        {2, "b", {}, true, deck + "::Velmar Step Deck"},
        {3, "c", {}, true, deck},
    });
    // A deck with no cards, used to check the "already empty" report.
    anki().addDeck(deck + "::Empty Lecture");
    // "Pharm::Intro" is flattened to "Pharm-Intro" and matches it and its child "Lecture 1", 2
    // subdecks with 1 card. The destination's own name matches only the child deck of that name,
    // not the destination itself. The lower-case spelling finds nothing.
    const Case cases[] = {
        {"Pharm::Intro",
         "Moved 1 card(s) from 2 subdeck(s) back to Velmar Step Deck. The now-empty subdeck(s) are "
         "safe to delete in Anki."},
        {"Velmar Step Deck",
         "Moved 1 card(s) from 1 subdeck(s) back to Velmar Step Deck. The now-empty subdeck(s) "
         "are safe to delete in Anki."},
        {"Empty Lecture", "Found 1 matching subdeck(s), but they're already empty."},
        {"pharm-intro", "No subdecks found matching \"pharm-intro\" under Velmar Step Deck."},
    };
    for (const Case& c : cases) {
        // The log is cleared per case so that each case's requests can be checked on their own.
        server->clearLog();
        await(e().moveSubdeckCardsBack(c.name));
        EXPECT_EQ(e().statusMessage(), c.expected) << c.name;
        // When every matching subdeck is already empty, no changeDeck is sent.
        EXPECT_FALSE(actions().contains("changeDeck") && c.expected.startsWith("Found")) << c.name;
    }
    EXPECT_EQ(anki().deckOf(card(1)), deck);
    EXPECT_EQ(anki().deckOf(card(2)), deck);
}

TEST_F(TagSourceTest, CleanupWithABlankNameDoesNothing) {
    const QString before = e().statusMessage();
    QSignalSpy running(&e(), &RunEngine::isRunningChanged);
    // A name that is blank after trimming ends before any request and never marks the engine as
    // running.
    await(e().moveSubdeckCardsBack("   "));
    EXPECT_EQ(e().statusMessage(), before);
    EXPECT_TRUE(actions().isEmpty());
    EXPECT_EQ(running.size(), 0);
}

TEST_F(TagSourceTest, CleanupFailuresLeaveWhatAnkiAlreadyDid) {
    startServer({{1, "a", {}, true, deck + "::Lecture"}});
    // Fails each of the three requests in turn; clearing the faults first keeps exactly one fault
    // active, and each failure leaves the card where it was for the next iteration.
    for (const char* action : {"deckNames", "findCards", "changeDeck"}) {
        server->clearFaults();
        server->failAction(action, "boom");
        await(e().moveSubdeckCardsBack("Lecture"));
        EXPECT_EQ(e().statusMessage(), "Could not move cards back: AnkiConnect error: boom") << action;
        EXPECT_FALSE(e().isRunning());
    }
}

// --- escaping, end to end ---------------------------------------------------------

TEST_F(TagSourceTest, DeckNamesWithSearchSyntaxFindThemselvesAndNothingElse) {
    struct Case {
        QString destination;
        QString decoy; // would match if the name went into the search unescaped
    };
    // Each decoy differs from its destination only where a search wildcard or escape would match
    // it: "_" for one character, "*" for any text, a backslash, or quotes.
    const Case cases[] = {
        {R"(Step "1" \ notes_v2)", R"(Step "1" \ notesXv2)"},
        {"Deck_1", "DeckA1"},
        {"Deck*", "Deck and more"},
        {R"(Back\slash)", R"(Back\\slash)"},
        {R"(Say "hi")", R"(Say hi)"},
        {"Under_score::Sub_deck", "UnderXscore::SubXdeck"},
    };
    // Every case gets a fresh server and engine, so request index 0 is this case's findNotes.
    for (const Case& c : cases) {
        startServer({
            {1, "mine", {"#Mine"}, true, c.destination},
            {2, "decoy", {"#Decoy"}, true, c.decoy},
            {3, "in a lecture", {}, true, c.destination + "::Lec_1 \"x\" *"},
            {4, "in a decoy lecture", {}, true, c.destination + "::LecX1 \"x\" and more"},
        });
        RunEngine& engine = make();
        engine.setDestinationDeck(c.destination);
        await(engine.fetchTagsFromAnki());
        EXPECT_EQ(readTagFile(), "#Mine\n") << c.destination.toStdString();
        // The findNotes query must be the escaped deck clause, which is how only the "#Mine" note
        // is found.
        EXPECT_EQ(params(0).value("query").toString(), deckClause(c.destination));

        // The cleanup name has "_", quotes and "*" of its own, which must match only literally;
        // card 3's subdeck moves and the decoy lecture stays.
        await(engine.moveSubdeckCardsBack("Lec_1 \"x\" *"));
        EXPECT_EQ(engine.statusMessage(), "Moved 1 card(s) from 1 subdeck(s) back to " + c.destination +
                                              ". The now-empty subdeck(s) are safe to delete in Anki.")
            << c.destination.toStdString();
        EXPECT_EQ(anki().deckOf(card(3)), c.destination);
        EXPECT_EQ(anki().deckOf(card(4)), c.destination + "::LecX1 \"x\" and more");
        EXPECT_EQ(anki().deckOf(card(2)), c.decoy);
    }
}

TEST_F(TagSourceTest, TagAndCleanupOperationsWaitForARunningOperation) {
    startServer({{1, "a", {"#A"}, true, deck + "::Lecture"}});
    writeFile(tagFile(), "#Mine\n");
    RunEngine& engine = makeWithBuiltIn();
    // Server latency keeps the first fetch running while the calls below are made.
    server->setLatency(std::chrono::milliseconds(100));
    auto fetch = engine.fetchTagsFromAnki();
    fetch.start();
    ASSERT_TRUE(engine.isRunning());
    const QString status = engine.statusMessage();

    // Reset, cleanup and a second fetch are each refused while the first fetch runs: the status is
    // unchanged, and the tag file and custom source remain.
    engine.resetToBuiltInTags();
    await(engine.moveSubdeckCardsBack("Lecture"));
    await(engine.fetchTagsFromAnki());
    EXPECT_EQ(engine.statusMessage(), status);
    EXPECT_TRUE(QFile::exists(tagFile()));
    EXPECT_TRUE(engine.isUsingCustomTagSet());

    ASSERT_TRUE(waitFor(fetch, std::chrono::seconds(10)));
    // Only the first fetch ever reached the server; the cleanup sent nothing, and the file ends as
    // that fetch wrote it.
    EXPECT_EQ(actions(), (QStringList{"findNotes", "notesInfo"}));
    EXPECT_EQ(anki().deckOf(card(1)), deck + "::Lecture");
    EXPECT_EQ(readTagFile(), "#A\n");
}

TEST_F(TagSourceTest, ASaveThatRunsOutOfRoomKeepsThePreviousTagFile) {
    // 100 tags of about 20 bytes each make a file of over 2,000 bytes, well past the 500-byte
    // limit set below.
    startServer(taggedNotes(
        100, deck, [](int i) { return QStringList{QStringLiteral("#VM_Step1_v12::Tag%1").arg(i)}; }));
    writeFile(tagFile(), "#Previous::One\n");
    RunEngine& engine = makeWithBuiltIn();

    // A file-size limit makes the write fail part-way, as a full disk does.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default; ignoring it
    // makes the write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 500;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    await(engine.fetchTagsFromAnki());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(engine.statusMessage().startsWith(
        "Could not fetch tags from Anki: the tag file could not be saved ("))
        << engine.statusMessage().toStdString();
    EXPECT_EQ(readTagFile(), "#Previous::One\n");
    // Only the original file is left in the data folder, so the partly written file was not left
    // behind.
    EXPECT_EQ(QDir(dir.path() + "/data").entryList({"custom_tags*"}, QDir::Files),
              QStringList{"custom_tags.txt"});
    EXPECT_TRUE(engine.isUsingCustomTagSet());
    EXPECT_EQ(engine.activeTagCount(), 1);
}
