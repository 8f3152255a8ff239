/*
 * Tests the rewriting, classifying and labelling of single search lines, and the asynchronous
 * whole-word evaluation that queries a collection over HTTP. The pure string functions are checked
 * row by row against exact expected strings, tokens or optional results. evaluateWholeWordSearch
 * is driven against two kinds of server. A scripted one replays canned replies in order, to reach
 * malformed entries and failures. A simulated collection answers real queries, so both the card
 * ids and the sequence and parameters of requests can be checked. Each task is waited on with
 * waitFor before its result is read.
 */
#include "search/QueryRewriting.h"

#include "Printers.h"
#include "async/WaitFor.h"
#include "support/ScriptedHttpServer.h"

#include "ankisim/Collection.h"
#include "ankisim/Server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillon {
namespace {

// Input line and the exact string expected back; shared by the prepareSearch and label tests.
struct TextCase {
    QString input;
    QString expected;
};

// prepareSearch drops a Text: prefix in any case wherever it begins a word. Other lines with a
// colon pass unchanged, including their outer spaces. A line without any colon becomes one quoted
// phrase with its inner quotes backslash-escaped: say "hi" becomes "say \"hi\"". Existing
// backslashes are left as they are, so a\b becomes "a\b".
TEST(QueryRewriting, PreparesLinesForAnki) {
    const QList<TextCase> cases = {
        // The Text field prefix goes wherever it starts a word, in any case.
        {"deck:\"D\" Text:\"ejection fracti*\"", "deck:\"D\" \"ejection fracti*\""},
        {"deck:\"D\" text:\"a\" TEXT:b", "deck:\"D\" \"a\" b"},
        {"(Text:a or -Text:b)", "(a or -b)"},
        {"\"Text:a\"", "\"a\""},
        // Not at a word start: left alone, also after a letter outside ASCII.
        {"deck:\"D\" ConText:\"a\"", "deck:\"D\" ConText:\"a\""},
        {"_Text:a 1Text:b \u00e9Text:c", "_Text:a 1Text:b \u00e9Text:c"},
        // Other searches with a colon pass as typed.
        {"deck:\"D\" tag:\"T\" -is:suspended", "deck:\"D\" tag:\"T\" -is:suspended"},
        {"  deck:\"D\" Text:x  ", "  deck:\"D\" x  "},
        // A line without a colon is a bare phrase.
        {"heart failure", "\"heart failure\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\b\""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(prepareSearch(c.input), c.expected);
    }
}

// Each line goes through prepareSearch first, as in real use. So "deck:\"D\" Text:" loses its
// empty text clause and counts as deck-only. Upper-case keywords, unquoted values, a quoted whole
// clause, groups, negation and even a did: clause keep a line refused. Any other term, such as a
// bare word, tag:, or a longer keyword like deckname:, makes it allowed.
TEST(QueryRewriting, RefusesLinesThatOnlyRestrictByDeck) {
    struct Case {
        QString line;
        bool refused;
    };
    const QList<Case> cases = {
        {"deck:\"Velmar Step Deck\"", true},
        {"  deck:\"D\"  ", true},
        {"deck:\"D\" Text:", true},
        {"deck:\"A\" deck:\"B\"", true},
        {"deck:\"D\"deck:\"\"", true},
        {"deck:\"D\" heart", false},
        {"deck:\"D\" tag:\"T\"", false},
        // Anki reads the keyword in any case, the value quoted or not, the
        // whole clause quoted, groups and negations: all still only decks.
        {"deck:\"D\" -deck:\"D::Sub\"", true},
        {"DECK:\"Velmar Step Deck\"", true},
        {"Deck:\"D\"", true},
        {"deck:\"a\\\"b\"", true},
        {"deck:D", true},
        {"deck:Velmar*", true},
        {"\"deck:Velmar Step Deck\"", true},
        {"(deck:\"A\")", true},
        {"(deck:A OR deck:B) and did:1", true},
        {" ( deck:A ) ", true},
        {"deck:\"a b\" or (DeCk:c)", true},
        {"deck:D heart", false},
        {"(deck:D) (tag:T)", false},
        {"deck:D -heart", false},
        {"\"deck:D\" \"x\"", false},
        {"deckname:D", false},
        {"deck:\"D (x)\" tag:T", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(isDeckOnlySearch(prepareSearch(c.line)), c.refused);
    }
}

TEST(QueryRewriting, RecognisesOnlyTheExactWholeWordForm) {
    struct Case {
        QString line;
        std::optional<WholeWordSearch> expected;
    };
    const QList<Case> cases = {
        {"deck:\"Velmar Step Deck\" wholeword:\"ACE\"", WholeWordSearch{"Velmar Step Deck", "ACE"}},
        {" \tdeck:\"D\" wholeword:\"heart failure\"  ", WholeWordSearch{"D", "heart failure"}},
        {"deck:\"My \\\"Deck\\\"\" wholeword:\"say \\\"hi\\\"\"",
         WholeWordSearch{"My \"Deck\"", "say \"hi\""}},
        // Other escapes stay as written.
        {"deck:\"a\\\\b\" wholeword:\"x\\*\"", WholeWordSearch{"a\\\\b", "x\\*"}},
        {"deck:\"\" wholeword:\"\"", WholeWordSearch{"", ""}},
        {"deck:\"D\"  wholeword:\"ACE\"", std::nullopt},
        {"deck:\"D\" wholeword:\"ACE\" x", std::nullopt},
        {"deck:\"D\" wholeword:\"ACE\"\"", std::nullopt},
        {"x deck:\"D\" wholeword:\"ACE\"", std::nullopt},
        {"deck:\"a\"b\" wholeword:\"ACE\"", std::nullopt},
        {"deck:\"D\" wholeword:\"A\"CE\"", std::nullopt},
        {"Deck:\"D\" wholeword:\"ACE\"", std::nullopt},
        {"deck:\"D\" WholeWord:\"ACE\"", std::nullopt},
        {"deck:D wholeword:\"ACE\"", std::nullopt},
        {"wholeword:\"ACE\"", std::nullopt},
        {"deck:\"D\" tag:\"T\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const std::optional<WholeWordSearch> parsed = parseWholeWordSearch(c.line);
        // ASSERT stops the row on a mismatch, so c.expected is never dereferenced when it is
        // empty.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->deck, c.expected->deck);
            EXPECT_EQ(parsed->phrase, c.expected->phrase);
        }
    }
}

// The result is deck clause then tag clause, built from the lower-case, quoted deck: and tag:
// clauses found anywhere in the line. It is returned only when shorter than the input. "tag:\"T\"
// deck:\"D\"" rebuilds to 16 characters from 16, so it gives nullopt. The padded row shows outer
// spaces do not make a line count as longer. A line without a recognised tag gives nullopt, and a
// tag alone is enough.
TEST(QueryRewriting, NarrowsToDeckAndTagOnlyWhenThatIsShorter) {
    struct Case {
        QString prepared;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"deck:\"D\" tag:\"T\" \"anchor\"", "deck:\"D\" tag:\"T\""},
        {"\"anchor\" tag:\"T\" deck:\"D\"", "deck:\"D\" tag:\"T\""},
        {"tag:\"T\" \"anchor\"", "tag:\"T\""},
        {"deck:\"D\" tag:\"a\\\"b\" \"x\"", "deck:\"D\" tag:\"a\\\"b\""},
        // The first tag clause of a group is taken on its own.
        {"deck:\"D\" (tag:\"A\" or tag:\"B\")", "deck:\"D\" tag:\"A\""},
        {"deck:\"D\" tag:\"T\"", std::nullopt},
        {"  deck:\"D\" tag:\"T\"  ", std::nullopt},
        {"tag:\"T\"", std::nullopt},
        // Same length, other order: not shorter, so no fallback.
        {"tag:\"T\" deck:\"D\"", std::nullopt},
        {"deck:\"D\" \"anchor\"", std::nullopt},
        {"deck:\"D\" TAG:\"T\" \"anchor\"", std::nullopt},
        {"deck:\"D\" tag:T \"anchor\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prepared.toStdString());
        EXPECT_EQ(narrowToDeckAndTag(c.prepared), c.expected);
    }
}

// Only the space character separates tokens, and runs of spaces give no empty tokens. Spaces
// inside double quotes or inside any depth of parentheses stay in their token, and a parenthesis
// inside quotes does not open a group. A tab does not split.
TEST(QueryRewriting, SplitsTokensAtSpacesOutsideQuotesAndGroups) {
    struct Case {
        QString line;
        QStringList tokens;
    };
    const QList<Case> cases = {
        {"deck:\"Velmar Step Deck\" tag:\"T\"", {"deck:\"Velmar Step Deck\"", "tag:\"T\""}},
        {"  a   b ", {"a", "b"}},
        {"deck:\"D\" (tag:\"A\" or tag:\"B\") x", {"deck:\"D\"", "(tag:\"A\" or tag:\"B\")", "x"}},
        {"((a b) c) d", {"((a b) c)", "d"}},
        {"\"(\" x", {"\"(\"", "x"}},
        // A backslash does not protect a quote from ending the quoted run.
        {"\"a \\\" b\" c", {"\"a \\\"", "b\" c"}},
        // An unmatched closing parenthesis keeps the rest in one token.
        {"a) b c", {"a) b c"}},
        {"a\tb", {"a\tb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(splitSearchTokens(c.line), c.tokens);
    }
}

// The first :: component is dropped as the root unless it is the only one, as with "#Single_Tag".
// Leading # characters of each component go. Empty components are skipped. Hyphens, asterisks and
// underscores become single spaces: "A-b*c__d" gives "A b c d". The remaining components are
// joined with " - ". When nothing is left, the input comes back unchanged.
TEST(QueryRewriting, LabelsTagsByTheirComponentsBelowTheRoot) {
    const QList<TextCase> cases = {
        {"tag:\"#VM_Step1_v12::#B&B::Cardio::Heart_Failure\"", "B&B - Cardio - Heart Failure"},
        {"tag:\"#Single_Tag\"", "Single Tag"},
        {"tag:#Root::##Two##Hashes", "Two##Hashes"},
        {"tag:\" Root :: :: A-b*c__d \"", "A b c d"},
        {"tag:\"Root::a\tb\"", "a\tb"},
        {"tag:\"\"", "tag:\"\""},
        {"tag:\" :: \"", "tag:\" :: \""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(tagDisplayLabel(c.input), c.expected);
    }
}

// Tag labels from an or-group are joined with " / ", and a tag plus text is joined with " + ".
// Text keeps its quotes when it was a quoted phrase. Its trailing * is dropped, and the whole-word
// and regex forms reduce to the word. Keywords are read in any case. When nothing displayable
// remains, the label is the trimmed line itself.
TEST(QueryRewriting, LabelsSearchesForDisplay) {
    const QList<TextCase> cases = {
        {"deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::#B&B::Cardio::Heart_Failure\"",
         "B&B - Cardio - Heart Failure"},
        {"deck:\"Velmar Step Deck\" Text:\"ejection fracti*\"", "ejection fracti"},
        {"deck:\"D\" (tag:\"#R::Cardio::Heart_Failure\" or tag:\"#R::Renal\")",
         "Cardio - Heart Failure / Renal"},
        {"deck:\"D\" tag:\"#R::Cardio\" \"heart\"", "Cardio + \"heart\""},
        {"deck:\"D\" wholeword:\"ACE\"", "ACE"},
        {"deck:\"D\" Text:re:\"(?-i)\\\\bACE\\\\b\"", "ACE"},
        {"DECK:\"D\" TAG:\"R::x\" TEXT:\"y*\"", "x + y"},
        // Nothing left to show: the line itself.
        {"  deck:\"D\"  ", "deck:\"D\""},
        {"deck:\"D\" Text:\"\"", "deck:\"D\" Text:\"\""},
        {"  heart failure  ", "heart failure"},
        {"say \"hi\" (a or b)", "say \"hi\" (a or b)"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(searchDisplayLabel(c.input), c.expected);
    }
}

// Answers the simulator never gives: entries of odd shape, failing requests.
class WholeWordEvaluationScripted : public ::testing::Test {
protected:
    // Without a listening server there is no URL to send to, so ASSERT ends the test in SetUp.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Parses the body of the i-th recorded request as a JSON object, so a test can read the
    // parameters the client sent.
    QJsonObject request(qsizetype i) const {
        return QJsonDocument::fromJson(server.requests().at(i).body).object();
    }

    QNetworkAccessManager nam;
    test::ScriptedHttpServer server;
};

// The replies answer findNotes, notesInfo and findCards in that order. Of the notesInfo entries,
// only those with an integer noteId and a Text object with a string value holding ACE as a word
// survive: notes 1 and 9. A string id, 4.5, a numeric value, a lower-case "text" field, a Front
// field, a missing id and a bare string field are all skipped.
TEST_F(WholeWordEvaluationScripted, SkipsNoteEntriesOfUnexpectedShape) {
    server.enqueue(200, R"({"result": [1, 2, 3, 4, 5, 6, 7, 8, 9], "error": null})");
    server.enqueue(200, R"({"result": [
        {"noteId": 1, "fields": {"Text": {"value": "ACE inhibitors", "order": 0}}},
        {"noteId": "2", "fields": {"Text": {"value": "ACE", "order": 0}}},
        {"noteId": 3, "fields": {"Front": {"value": "ACE", "order": 0}}},
        {"noteId": 4.5, "fields": {"Text": {"value": "ACE", "order": 0}}},
        {"noteId": 5, "fields": {"Text": {"value": 7, "order": 0}}},
        {"noteId": 6, "fields": {"text": {"value": "ACE", "order": 0}}},
        {},
        {"noteId": 7, "fields": {"Text": "ACE"}},
        {"fields": {"Text": {"value": "ACE", "order": 0}}},
        {"noteId": 9, "fields": {"Text": {"value": "an ACE", "order": 0}}}
    ], "error": null})");
    // The final result is this reply unchanged, which is why ids 10 and 90 come back although no
    // such cards exist.
    server.enqueue(200, R"({"result": [10, 90], "error": null})");

    AnkiConnectClient client(&nam, server.url(), std::chrono::seconds(10));
    auto task = evaluateWholeWordSearch(client, QStringLiteral("D"), QStringLiteral("ACE"));
    ASSERT_TRUE(waitFor(task));
    EXPECT_EQ(task.result(), (IdList{10, 90}));
    ASSERT_EQ(server.requests().size(), 3);
    // The findCards query lists the surviving note ids in order, joined by commas.
    EXPECT_EQ(request(2).value("params").toObject().value("query").toString(), "deck:\"D\" nid:1,9");
}

// notesInfo answers with an error. result() must then rethrow it as an AnkiConnectError carrying
// the error string, and only two requests may have been sent, so findCards is never reached.
TEST_F(WholeWordEvaluationScripted, StopsAtTheFirstFailingRequest) {
    server.enqueue(200, R"({"result": [1], "error": null})");
    server.enqueue(200, R"({"result": null, "error": "collection is not available"})");

    AnkiConnectClient client(&nam, server.url(), std::chrono::seconds(10));
    auto task = evaluateWholeWordSearch(client, QStringLiteral("D"), QStringLiteral("ACE"));
    ASSERT_TRUE(waitFor(task));
    try {
        task.result();
        FAIL() << "the notesInfo error was swallowed";
    } catch (const AnkiConnectError& e) {
        EXPECT_EQ(e.kind(), AnkiConnectError::Kind::ankiError);
        EXPECT_EQ(e.payload(), "collection is not available");
    }
    EXPECT_EQ(server.requests().size(), 2);
}

// A small collection behind the simulated AnkiConnect: cloze notes whose Text
// field holds the phrase as a word, inside a longer word, in another case,
// only in another field, in a note type without Text, or in another deck.
class WholeWordEvaluation : public ::testing::Test {
protected:
    // Builds a collection and hands it to a simulated server. Each note in it targets one rule of
    // the word test, as the case list in FindsTheCardsOfNotesHoldingThePhraseAsAWord shows.
    void SetUp() override {
        ankisim::Collection collection;
        collection.addModel(QStringLiteral("Cloze"), {"Text", "Extra"});
        collection.addModel(QStringLiteral("Basic"), {"Front", "Back"});
        const QString deck = QStringLiteral("Velmar Step Deck");
        // Adds a Cloze note with a single card whose id is the note id times 100, so note 4 has
        // card 400. The card goes into the main deck unless inDeck is given.
        const auto cloze = [&](qint64 id, QString text, QString extra = {}, QString inDeck = {}) {
            const QString cardDeck = inDeck.isEmpty() ? deck : inDeck;
            collection.addDeck(cardDeck);
            collection.addNote(id, QStringLiteral("Cloze"), {{"Text", text}, {"Extra", extra}}, {},
                               {ankisim::Card{id * 100, id, 0, cardDeck, true, {}}});
        };
        cloze(1, QStringLiteral("{{c1::ACE inhibitors}} lower afterload"));
        cloze(2, QStringLiteral("ACEs are enzymes"));
        cloze(3, QStringLiteral("the ace of hearts"));
        cloze(4, QStringLiteral("<b>ACE</b>-related cough"));
        // A letter outside ASCII continues the word.
        cloze(5, QStringLiteral("\u00c4ACE inhibitor"));
        // The phrase is only in Extra, so this note shows that only the Text field is tested.
        cloze(6, QStringLiteral("dry cough"), QStringLiteral("ACE inhibitors"));
        cloze(7, QStringLiteral("ACE inhibitors"), {}, QStringLiteral("Other"));
        // With the phrase "12" only note 8 matches among these three, because a following digit or
        // letter continues the word.
        cloze(8, QStringLiteral("CN 12 palsy"));
        cloze(9, QStringLiteral("CN 120"));
        cloze(10, QStringLiteral("12a"));
        // Roman numerals have case but are no letters; Anki's own search does
        // not fold them, so Extra carries the capital for findNotes to succeed.
        cloze(11, QStringLiteral("nerve 12 \u217b, not 12"), QStringLiteral("\u216b"));
        cloze(12, QStringLiteral("HIV testing"), {}, QStringLiteral("Q \"Quoted\" Deck"));
        // A Basic note has no Text field, so its ACE never matches.
        collection.addNote(13, QStringLiteral("Basic"), {{"Front", "ACE inhibitors"}}, {},
                           {ankisim::Card{1300, 13, 0, deck, true, {}}});
        // Two cards on one note: both 1400 and 1401 come back when the note passes.
        collection.addNote(
            14, QStringLiteral("Cloze"), {{"Text", "two cards of ACE"}}, {},
            {ankisim::Card{1400, 14, 0, deck, true, {}}, ankisim::Card{1401, 14, 1, deck, false, {}}});

        // The collection is moved into the server, so later changes go through
        // server->collection().
        server = std::make_unique<ankisim::Server>(std::move(collection));
        ASSERT_TRUE(server->listen());
    }

    // A fresh network manager and client serve each call. EXPECT is used because ASSERT cannot
    // appear in a function that returns a value. An unfinished task yields an empty list rather
    // than having its result read.
    IdList evaluate(QString deck, QString phrase) {
        QNetworkAccessManager nam;
        AnkiConnectClient client(&nam, server->url(), std::chrono::seconds(10));
        auto task = evaluateWholeWordSearch(client, deck, phrase);
        EXPECT_TRUE(waitFor(task));
        return task.isDone() ? task.result() : IdList{};
    }

    std::unique_ptr<ankisim::Server> server;
};

// "ACE" gives notes 1, 4 and 14: the markup and hyphen around note 4's ACE bound the word, while
// ACEs, ace and the word after Ä do not match. The lower-case and mixed-case phrases also take
// note 3, so only the all-capital phrase keeps its case. "ACE inhibitor" finds nothing, because in
// note 1 the word goes on as inhibitors.
TEST_F(WholeWordEvaluation, FindsTheCardsOfNotesHoldingThePhraseAsAWord) {
    struct Case {
        QString phrase;
        IdList cards;
    };
    const QList<Case> cases = {
        // An acronym keeps its case: not ACEs, not ace.
        {"ACE", {100, 400, 1400, 1401}},
        {"ace", {100, 300, 400, 1400, 1401}},
        {"Ace", {100, 300, 400, 1400, 1401}},
        {"12", {800, 1100}},
        // A phrase with a space is one field search, so a field need not end in its first word.
        {"ACE inhibitors", {100}},
        {"ACE inhibitor", {}},
        {"AC", {}},
        {"XYZ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase.toStdString());
        EXPECT_EQ(evaluate(QStringLiteral("Velmar Step Deck"), c.phrase), c.cards);
    }
}

// findNotes uses the wildcard Text:*ACE*, which the simulator answers with notes 1, 2, 3, 4, 5 and
// 14, including near misses. notesInfo fetches those notes. findCards then asks only for the three
// that pass the word test, still within the deck.
TEST_F(WholeWordEvaluation, SendsFindNotesThenNotesInfoThenFindCardsByNoteId) {
    EXPECT_EQ(evaluate(QStringLiteral("Velmar Step Deck"), QStringLiteral("ACE")),
              (IdList{100, 400, 1400, 1401}));

    const QList<ankisim::LoggedRequest>& log = server->requestLog();
    ASSERT_EQ(server->loggedActions(), (QStringList{"findNotes", "notesInfo", "findCards"}));
    EXPECT_EQ(log[0].params, (QJsonObject{{"query", "deck:\"Velmar Step Deck\" Text:*ACE*"}}));
    EXPECT_EQ(log[1].params, (QJsonObject{{"notes", QJsonArray{1, 2, 3, 4, 5, 14}}}));
    EXPECT_EQ(log[2].params, (QJsonObject{{"query", "deck:\"Velmar Step Deck\" nid:1,4,14"}}));
}

// Note 15 has one card in each deck. Only card 1500 comes back, because the findCards query
// repeats the deck clause.
TEST_F(WholeWordEvaluation, KeepsToTheLinesDeckWhenANoteHasCardsInAnother) {
    server->collection().addNote(15, QStringLiteral("Cloze"), {{"Text", "ACE in two decks"}}, {},
                                 {ankisim::Card{1500, 15, 0, QStringLiteral("Velmar Step Deck"), true, {}},
                                  ankisim::Card{1501, 15, 1, QStringLiteral("Other"), true, {}}});
    EXPECT_EQ(evaluate(QStringLiteral("Velmar Step Deck"), QStringLiteral("ACE")),
              (IdList{100, 400, 1400, 1401, 1500}));
}

// "AC" finds candidates but none passes the word test, so findCards is never sent. "XYZ" finds no
// candidates at all, so notesInfo is skipped too. clearLog makes the second check see only its own
// requests.
TEST_F(WholeWordEvaluation, SendsNoFindCardsWhenNoNotePassesTheWordTest) {
    EXPECT_TRUE(evaluate(QStringLiteral("Velmar Step Deck"), QStringLiteral("AC")).isEmpty());
    EXPECT_EQ(server->loggedActions(), (QStringList{"findNotes", "notesInfo"}));

    server->clearLog();
    EXPECT_TRUE(evaluate(QStringLiteral("Velmar Step Deck"), QStringLiteral("XYZ")).isEmpty());
    EXPECT_EQ(server->loggedActions(), (QStringList{"findNotes"}));
}

// The parsed deck holds plain quotes, and the outgoing query escapes them again. A phrase
// containing a space and quotes turns the whole Text clause into one quoted, escaped term.
TEST_F(WholeWordEvaluation, AnswersAWrittenLineWithQuotesInDeckAndPhrase) {
    const std::optional<WholeWordSearch> search =
        parseWholeWordSearch(QStringLiteral("deck:\"Q \\\"Quoted\\\" Deck\" wholeword:\"HIV\""));
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(evaluate(search->deck, search->phrase), (IdList{1200}));
    ASSERT_FALSE(server->requestLog().isEmpty());
    EXPECT_EQ(server->requestLog()[0].params.value("query").toString(),
              "deck:\"Q \\\"Quoted\\\" Deck\" Text:*HIV*");

    server->clearLog();
    EXPECT_TRUE(evaluate(QStringLiteral("D"), QStringLiteral("say \"hi\"")).isEmpty());
    EXPECT_EQ(server->requestLog()[0].params.value("query").toString(),
              "deck:\"D\" \"Text:*say \\\"hi\\\"*\"");
}

} // namespace
} // namespace quillon
