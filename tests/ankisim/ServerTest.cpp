/*
 * Drives an in-process ankisim::Server over real sockets and checks that it answers like the
 * add-on. This covers exact reply bytes per action and API version, schema and argument errors,
 * the add-on's list-skipping in suspend and unsuspend, connection handling, origin checks and
 * request logging. It also covers the hooks that inject failures, raw replies, dropped
 * connections, latency and tick pacing. Before each test, the fixture creates a server holding the
 * tiny collection and listening on a free port. Most tests send one POST per connection through
 * the HttpExchange helpers, which spin this thread's event loop so the server can answer
 * meanwhile.
 */
#include "HttpExchange.h"
#include "TinyCollection.h"

#include "ankisim/Server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using ankisim::Server;
using ankisim::test::exchange;
using ankisim::test::exchangePieces;
using ankisim::test::HttpExchange;
using ankisim::test::post;
using ankisim::test::postRequest;
using ankisim::test::tinyCollection;

namespace {

using Ids = QList<qint64>;

// restart() replaces the server, and unique_ptr destroys the old one. Table tests call it before
// each row, so every row starts from the unmodified tiny collection.
class AnkisimServer : public ::testing::Test {
protected:
    void SetUp() override { restart(); }

    void restart() {
        server = std::make_unique<Server>(tinyCollection());
        // port() then reports where the new server listens; tests read it after every restart
        // because it can differ each time.
        ASSERT_TRUE(server->listen());
    }

    // Each call opens a new connection, because the server closes the connection after every
    // answer.
    HttpExchange send(const QByteArray& body) { return post(server->port(), body); }
    QByteArray reply(const QByteArray& body) { return send(body).body; }
    // Gives an empty string when the reply is not a JSON object or its error is not a string,
    // which includes a success reply whose error is null.
    QString errorOf(const QByteArray& body) {
        return QJsonDocument::fromJson(reply(body)).object().value(QStringLiteral("error")).toString();
    }
    // Suspended flags of cards 2001 to 2007 in id order, the shape of SuspendRow::after.
    QList<bool> suspendedStates() {
        QList<bool> states;
        for (qint64 id = 2001; id <= 2007; ++id)
            states.append(server->collection().isSuspended(id));
        return states;
    }

    std::unique_ptr<Server> server;
};

// A request body and the reply bytes it must produce, compared byte for byte.
struct ActionRow {
    const char* request;
    const char* reply;
};

// Whole reply bodies, as the add-on's json.dumps writes them.
const ActionRow actionTable[] = {
    {R"j({"action": "version", "version": 6})j", R"j({"result": 6, "error": null})j"},
    {R"j({"action": "version"})j", R"j(6)j"},
    {R"j({"action": "deckNames", "version": 4})j",
     R"j(["Default", "Filtered Deck 1", "Lang", "Lang::French", "Lang::German", "Language"])j"},
    {R"j({"action": "deckNames", "version": 6})j",
     R"j({"result": ["Default", "Filtered Deck 1", "Lang", "Lang::French", "Lang::German", "Language"], "error": null})j"},
    {R"j({"action": "findCards", "version": 6, "params": {"query": "deck:lang::french"}})j",
     R"j({"result": [2002, 2005], "error": null})j"},
    {R"j({"action": "findCards", "version": 6, "params": {"query": ""}})j",
     R"j({"result": [2001, 2002, 2003, 2004, 2005, 2006, 2007], "error": null})j"},
    {R"j({"action": "findCards", "version": 6})j", R"j({"result": [], "error": null})j"},
    {R"j({"action": "findNotes", "version": 6, "params": {"query": null}})j",
     R"j({"result": [], "error": null})j"},
    {R"j({"action": "findNotes", "version": 6, "params": {"query": "-is:suspended deck:Lang"}})j",
     R"j({"result": [1001, 1004, 1005], "error": null})j"},
    {R"j({"action": "findCards", "version": 6, "params": {"query": "(dog"}})j",
     R"x({"result": null, "error": "Invalid search: an opening bracket `(` was found, but there was no closing bracket `)` following it. If you want to search for a literal `(`, wrap it in double quotes or prepend a backslash: `\"(\"` or `\\(` ."})x"},
    {R"j({"action": "notesInfo", "version": 6, "params": {"notes": [1004, 9999, 1004]}})j",
     R"j({"result": [{"noteId": 1004, "profile": "User 1", "tags": ["R&D", "\u00c9t\u00e9"], "fields": {"Front": {"value": "\u00dcber", "order": 0}, "Back": {"value": "over", "order": 1}}, "modelName": "Basic (and reversed card)", "mod": 1718000000, "cards": [2004, 2005]}, {}, {"noteId": 1004, "profile": "User 1", "tags": ["R&D", "\u00c9t\u00e9"], "fields": {"Front": {"value": "\u00dcber", "order": 0}, "Back": {"value": "over", "order": 1}}, "modelName": "Basic (and reversed card)", "mod": 1718000000, "cards": [2004, 2005]}], "error": null})j"},
    {R"j({"action": "notesInfo", "version": 6, "params": {"query": "tag:none"}})j",
     R"j({"result": [{"noteId": 1005, "profile": "User 1", "tags": [], "fields": {"Word": {"value": "a dog's life", "order": 0}}, "modelName": "Vocab", "mod": 1718000000, "cards": [2006]}], "error": null})j"},
    {R"j({"action": "notesInfo", "version": 6, "params": {}})j",
     R"j({"result": null, "error": "Must provide either \"notes\" or a \"query\""})j"},
    {R"j({"action": "getDecks", "version": 6, "params": {"cards": [2001, 2006, 9999, 2004]}})j",
     R"j({"result": {"Lang::German": [2001], "Filtered Deck 1": [2006], "Default": [9999], "Lang": [2004]}, "error": null})j"},
    {R"j({"action": "getDecks", "version": 6, "params": {"cards": []}})j",
     R"j({"result": {}, "error": null})j"},
    {R"j({"action": "areSuspended", "version": 6, "params": {"cards": [2002, 2001, 9999]}})j",
     R"j({"result": [true, false, null], "error": null})j"},
    {R"j({"action": "unsuspend", "version": 6, "params": {"cards": [2002]}})j",
     R"j({"result": null, "error": null})j"},
    {R"j({"action": "unsuspend", "version": 6, "params": {"cards": [9999]}})j",
     R"j({"result": null, "error": "Card was not found: 9999"})j"},
    {R"j({"action": "changeDeck", "version": 6, "params": {"cards": [2001], "deck": "New::Sub"}})j",
     R"j({"result": null, "error": null})j"},
    {R"j({"action": "multi", "version": 6, "params": {"actions": [{"action": "version"}, {"action": "findCards", "version": 6, "params": {"query": "tag:#todo"}}]}})j",
     R"j({"result": [6, {"result": [2003], "error": null}], "error": null})j"},
    {R"j({"action": "guiBrowse", "version": 6})j", R"j({"result": null, "error": "unsupported action"})j"},
    {R"j({"action": "findCards", "version": 6, "params": {"query": "x", "foo": 1}})j",
     R"j({"result": null, "error": "AnkiConnect.findCards() got an unexpected keyword argument 'foo'"})j"},
    {R"j({"action": "getDecks", "version": 6})j",
     R"j({"result": null, "error": "AnkiConnect.getDecks() missing 1 required positional argument: 'cards'"})j"},
    {R"j({"action": "changeDeck", "version": 6, "params": {}})j",
     R"j({"result": null, "error": "AnkiConnect.changeDeck() missing 2 required positional arguments: 'cards' and 'deck'"})j"},
    {R"j({"action": "version", "version": 6, "key": "secret"})j",
     R"j({"result": null, "error": "valid api key must be provided"})j"},
    {"", R"j({"apiVersion": "AnkiConnect v.6"})j"},
    {"{1: 2}",
     R"j({"result": null, "error": "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"})j"},
    {"\xff",
     R"j({"result": null, "error": "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"})j"},
};

// Each row gets a fresh server, so mutating rows cannot affect later ones, and every reply must
// have status 200, including errors. Without a version, or with version 4, the bare result comes
// back with no result/error envelope. Other rows fix further behaviour: notesInfo gives {} for an
// unknown note, getDecks files unknown card 9999 under Default, and an empty body gives the
// apiVersion object.
TEST_F(AnkisimServer, AnswersEachActionLikeTheAddOn) {
    for (const ActionRow& row : actionTable) {
        SCOPED_TRACE(row.request);
        restart();
        const HttpExchange ex = send(QByteArray(row.request));
        EXPECT_EQ(ex.status, 200);
        EXPECT_EQ(ex.body, QByteArray(row.reply));
    }
}

// Schema errors are checked by prefix only, because the full text goes on to print the schema.
// Offending values appear in Python's repr, so the string "6" shows as '6'.
TEST_F(AnkisimServer, ReportsRequestsThatFailTheSchema) {
    struct Row {
        const char* body;
        const char* start;
    } rows[] = {
        {"1.2", "1.2 is not of type 'object'\n\nFailed validating 'type' in schema:\n    {'properties'"},
        {"[]", "[] is not of type 'object'"},
        {"{}", "'action' is a required property\n\nFailed validating 'required' in schema:\n"},
        {R"j({"version": "6"})j", "'action' is a required property"},
        {R"j({"action": 1})j", "1 is not of type 'string'\n\nFailed validating 'type' in "
                               "schema['properties']['action']:\n    {'minLength': 1, 'type': 'string'}\n\n"
                               "On instance['action']:\n    1"},
        {R"j({"action": "version", "version": "6"})j", "'6' is not of type 'integer'"},
        {R"j({"action": "version", "params": []})j", "[] is not of type 'object'"},
        {R"j({"action": ""})j", "'' should be non-empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_TRUE(errorOf(row.body).startsWith(QString::fromUtf8(row.start)))
            << errorOf(row.body).toStdString();
    }
}

// changeDeck ignores unknown card 9999 without an error. It keeps the stored spelling of the
// existing parent, so lang becomes Lang while the new child stays as given. It takes 2006 out of
// its filtered deck and clears its home deck. An empty card list still creates the deck and its
// parent Empty.
TEST_F(AnkisimServer, ChangeDeckCreatesTheDeckAndBringsCardsHome) {
    EXPECT_EQ(
        reply(
            R"j({"action": "changeDeck", "version": 6, "params": {"cards": [2006, 9999], "deck": "lang::spanish"}})j"),
        QByteArray(R"j({"result": null, "error": null})j"));
    EXPECT_EQ(server->collection().deckOf(2006), QStringLiteral("Lang::spanish"));
    EXPECT_TRUE(server->collection().card(2006)->homeDeck.isEmpty());
    EXPECT_EQ(server->collection().findCards(QStringLiteral("deck:filtered")), Ids());
    EXPECT_TRUE(server->collection().deckNames().contains(QStringLiteral("Lang::spanish")));

    reply(R"j({"action": "changeDeck", "version": 6, "params": {"cards": [], "deck": "Empty::Child"}})j");
    EXPECT_TRUE(server->collection().deckNames().contains(QStringLiteral("Empty")));
    EXPECT_TRUE(server->collection().deckNames().contains(QStringLiteral("Empty::Child")));
}

// One suspend or unsuspend call: the action name, the JSON card list spliced into params, the
// exact reply, and the flags of 2001 to 2007 afterwards.
struct SuspendRow {
    const char* action;
    const char* cards;
    const char* reply;
    QList<bool> after; // suspended flags of cards 2001..2007
};

// Before: 2002 and 2005 suspended. The add-on removes cards already in the
// wanted state from the list it is iterating over, so the card after a
// removed one is never looked at.
const SuspendRow suspendTable[] = {
    {"suspend", "[]", R"j({"result": false, "error": null})j", {0, 1, 0, 0, 1, 0, 0}},
    {"suspend", "[2002]", R"j({"result": false, "error": null})j", {0, 1, 0, 0, 1, 0, 0}},
    {"suspend", "[2001]", R"j({"result": true, "error": null})j", {1, 1, 0, 0, 1, 0, 0}},
    {"suspend", "[2002, 2005]", R"j({"result": true, "error": null})j", {0, 1, 0, 0, 1, 0, 0}},
    {"suspend", "[2002, 9999]", R"j({"result": true, "error": null})j", {0, 1, 0, 0, 1, 0, 0}},
    {"suspend", "[2002, 2001, 2005]", R"j({"result": true, "error": null})j", {1, 1, 0, 0, 1, 0, 0}},
    {"suspend",
     "[9999]",
     R"j({"result": null, "error": "Card was not found: 9999"})j",
     {0, 1, 0, 0, 1, 0, 0}},
    {"suspend",
     "[2001, 9999]",
     R"j({"result": null, "error": "Card was not found: 9999"})j",
     {0, 1, 0, 0, 1, 0, 0}},
    {"unsuspend", "[2002, 2005]", R"j({"result": null, "error": null})j", {0, 0, 0, 0, 0, 0, 0}},
    {"unsuspend", "[2001]", R"j({"result": null, "error": null})j", {0, 1, 0, 0, 1, 0, 0}},
    {"unsuspend", "[2001, 2003, 2002]", R"j({"result": null, "error": null})j", {0, 0, 0, 0, 1, 0, 0}},
    {"unsuspend", "[2001, 9999, 2002]", R"j({"result": null, "error": null})j", {0, 0, 0, 0, 1, 0, 0}},
    {"unsuspend",
     "[2002, 9999]",
     R"j({"result": null, "error": "Card was not found: 9999"})j",
     {0, 1, 0, 0, 1, 0, 0}},
    {"unsuspend", "[2005, 2001, 9999]", R"j({"result": null, "error": null})j", {0, 1, 0, 0, 0, 0, 0}},
    {"unsuspend",
     "[9999, 2002]",
     R"j({"result": null, "error": "Card was not found: 9999"})j",
     {0, 1, 0, 0, 1, 0, 0}},
};

// Worked example, suspend [2002, 2001, 2005]. 2002 is already suspended and is removed, which
// shifts 2001 into the slot just checked, so the next check lands on 2005, which is also removed.
// 2001 is left in the list unchecked and gets suspended, so the reply is true. The same skipping
// lets suspend [2002, 9999] return true with no not-found error, because 9999 is never checked.
TEST_F(AnkisimServer, SuspendsAndUnsuspendsWithTheAddOnsListSkipping) {
    for (const SuspendRow& row : suspendTable) {
        SCOPED_TRACE(std::string(row.action) + " " + row.cards);
        restart();
        // The card list is spliced in as raw JSON text, so "[]" gives "cards": [].
        const QByteArray body = QByteArray(R"j({"action": ")j") + row.action +
                                R"j(", "version": 6, "params": {"cards": )j" + row.cards + "}}";
        EXPECT_EQ(reply(body), QByteArray(row.reply));
        EXPECT_EQ(suspendedStates(), row.after);
    }
}

// The server closes after the reply without sending a Connection header, and Content-Length must
// equal the body size.
TEST_F(AnkisimServer, ClosesTheConnectionAfterEveryAnswer) {
    const HttpExchange ex = send(R"j({"action": "version", "version": 6})j");
    EXPECT_TRUE(ex.closedByServer);
    EXPECT_EQ(ex.status, 200);
    EXPECT_FALSE(ex.headers.contains("connection"));
    EXPECT_EQ(ex.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(ex.headers.value("content-length").toInt(), ex.body.size());
}

// Two requests sent back to back on one connection: only the first is answered and logged, and the
// second is never processed.
TEST_F(AnkisimServer, NeverAnswersASecondRequestOnTheSameConnection) {
    const QByteArray first = postRequest(R"j({"action": "version", "version": 6})j");
    const QByteArray second = postRequest(R"j({"action": "deckNames", "version": 6})j");
    const HttpExchange ex = exchange(server->port(), first + second);
    EXPECT_TRUE(ex.closedByServer);
    EXPECT_EQ(ex.body, QByteArray(R"j({"result": 6, "error": null})j"));
    EXPECT_EQ(server->loggedActions(), QStringList({QStringLiteral("version")}));
}

// The request arrives in four pieces with the event loop running between them, splitting both the
// header and the body. The server must keep buffering until the header and all Content-Length
// bytes have arrived.
TEST_F(AnkisimServer, ReadsTheBodyThatContentLengthAnnounces) {
    const QByteArray body = R"j({"action": "findCards", "version": 6, "params": {"query": "tag:#todo"}})j";
    const QByteArray request = postRequest(body);
    const qsizetype headerEnd = request.indexOf("\r\n\r\n") + 4;
    const HttpExchange pieces = exchangePieces(
        server->port(), {request.left(20), request.mid(20, headerEnd - 20), body.left(10), body.mid(10)});
    EXPECT_EQ(pieces.body, QByteArray(R"j({"result": [2003], "error": null})j"));

    // Without a Content-Length the body is not read at all.
    const HttpExchange noLength = exchange(server->port(), "POST / HTTP/1.1\r\nHost: x\r\n\r\n" + body);
    // Without Content-Length the body counts as empty, which gives the same reply as an empty
    // request.
    EXPECT_EQ(noLength.body, QByteArray(R"j({"apiVersion": "AnkiConnect v.6"})j"));
}

TEST_F(AnkisimServer, RefusesForeignOrigins) {
    const QByteArray body = R"j({"action": "version", "version": 6})j";
    const HttpExchange foreign =
        exchange(server->port(), postRequest(body, "Origin: http://example.com\r\n"));
    EXPECT_EQ(foreign.status, 403);
    EXPECT_TRUE(foreign.body.isEmpty());
    const HttpExchange local = exchange(server->port(), postRequest(body, "Origin: http://localhost\r\n"));
    EXPECT_EQ(local.status, 200);
    EXPECT_EQ(local.headers.value("access-control-allow-origin"), QByteArray("http://localhost"));
}

// Every request is logged, even one that is not JSON: its action stays a null QString and its raw
// body is kept. The id 1500000000101 checks that params keep their 64-bit values.
TEST_F(AnkisimServer, LogsEveryRequestWithItsActionAndParameters) {
    send(R"j({"action": "findCards", "version": 6, "params": {"query": "deck:Lang"}})j");
    send("{not json");
    send(R"j({"action": "getDecks", "version": 6, "params": {"cards": [1500000000101]}})j");
    ASSERT_EQ(server->requestLog().size(), 3);
    EXPECT_EQ(server->loggedActions(),
              QStringList({QStringLiteral("findCards"), QString(), QStringLiteral("getDecks")}));
    const ankisim::LoggedRequest& first = server->requestLog().at(0);
    EXPECT_EQ(first.params.value("query").toString(), QStringLiteral("deck:Lang"));
    EXPECT_EQ(first.version.toInteger(), 6);
    EXPECT_EQ(first.method, QByteArray("POST"));
    EXPECT_EQ(first.headers.value("content-length").toInt(), first.body.size());
    EXPECT_TRUE(first.time.isValid());
    EXPECT_EQ(server->requestLog().at(1).body, QByteArray("{not json"));
    EXPECT_EQ(server->requestLog().at(2).params.value("cards").toArray().at(0).toInteger(), 1500000000101);
    server->clearLog();
    EXPECT_TRUE(server->requestLog().isEmpty());
}

// failAction answers that one action with the given error until it is called again with a null
// QString, and other actions are unaffected. The failed request is still logged with its params,
// as entry 0 shows.
TEST_F(AnkisimServer, FailsAnActionUntilCleared) {
    server->failAction(QStringLiteral("findCards"), QStringLiteral("collection is not available"));
    const QByteArray find = R"j({"action": "findCards", "version": 6, "params": {"query": "dog"}})j";
    EXPECT_EQ(reply(find), QByteArray(R"j({"result": null, "error": "collection is not available"})j"));
    EXPECT_EQ(reply(R"j({"action": "version", "version": 6})j"),
              QByteArray(R"j({"result": 6, "error": null})j"));
    server->failAction(QStringLiteral("findCards"), QString());
    EXPECT_EQ(reply(find), QByteArray(R"j({"result": [2001, 2006], "error": null})j"));
    EXPECT_EQ(server->requestLog().at(0).params.value("query").toString(), QStringLiteral("dog"));
}

// failNextRequests fails the next two requests whatever their action, without running them, so
// 2002 stays suspended. The third request is answered normally.
TEST_F(AnkisimServer, FailsTheNextRequestsOnly) {
    server->failNextRequests(2, QStringLiteral("boom"));
    const QByteArray version = R"j({"action": "version", "version": 6})j";
    EXPECT_EQ(errorOf(version), QStringLiteral("boom"));
    EXPECT_EQ(errorOf(R"j({"action": "unsuspend", "version": 6, "params": {"cards": [2002]}})j"),
              QStringLiteral("boom"));
    EXPECT_TRUE(server->collection().isSuspended(2002)); // the failed request changed nothing
    EXPECT_EQ(reply(version), QByteArray(R"j({"result": 6, "error": null})j"));
}

// answerNextRaw replaces the next n replies with the given bytes and status, and the connection is
// still closed after each one. Without a status the test only checks the body. All four requests
// are logged, including those answered raw.
TEST_F(AnkisimServer, AnswersRawBodiesAndStatuses) {
    server->answerNextRaw(2, "not json at all", 500);
    const QByteArray version = R"j({"action": "version", "version": 6})j";
    for (int i = 0; i < 2; ++i) {
        const HttpExchange ex = send(version);
        EXPECT_EQ(ex.status, 500);
        EXPECT_EQ(ex.body, QByteArray("not json at all"));
        EXPECT_TRUE(ex.closedByServer);
    }
    server->answerNextRaw(1, "[1, 2]");
    EXPECT_EQ(send(version).body, QByteArray("[1, 2]"));
    EXPECT_EQ(send(version).body, QByteArray(R"j({"result": 6, "error": null})j"));
    EXPECT_EQ(server->requestLog().size(), 4);
}

// dropNextConnections closes the next connection without writing anything or running the action,
// though the request is still logged. The following connection is served normally.
TEST_F(AnkisimServer, DropsConnectionsWithoutAnswering) {
    server->dropNextConnections(1);
    const HttpExchange dropped =
        send(R"j({"action": "suspend", "version": 6, "params": {"cards": [2001]}})j");
    EXPECT_TRUE(dropped.closedByServer);
    EXPECT_TRUE(dropped.raw.isEmpty());
    EXPECT_FALSE(server->collection().isSuspended(2001));
    ASSERT_EQ(server->requestLog().size(), 1);
    EXPECT_EQ(server->requestLog().at(0).action, QStringLiteral("suspend"));
    EXPECT_EQ(send(R"j({"action": "version", "version": 6})j").status, 200);
}

// With 30 ms latency, request a is still in progress when b arrives, so b must wait and then see
// a's effect. requestFinished carries 0 for a and 1 for b, in arrival order.
TEST_F(AnkisimServer, QueuesConcurrentRequestsAndAnswersThemInOrder) {
    server->setLatency(std::chrono::milliseconds(30));
    QSignalSpy finished(server.get(), &Server::requestFinished);
    QTcpSocket a, b;
    QByteArray answerA, answerB;
    QObject::connect(&a, &QTcpSocket::readyRead, [&] { answerA += a.readAll(); });
    QObject::connect(&b, &QTcpSocket::readyRead, [&] { answerB += b.readAll(); });
    a.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    b.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    a.write(postRequest(R"j({"action": "suspend", "version": 6, "params": {"cards": [2001]}})j"));
    // a's bytes are only sent once the event loop runs inside wait, so this spy, attached after
    // the write, cannot miss a being logged. b is written only after that, so a is read first.
    QSignalSpy logged(server.get(), &Server::requestLogged);
    ASSERT_TRUE(logged.wait(5000));
    b.write(postRequest(R"j({"action": "areSuspended", "version": 6, "params": {"cards": [2001]}})j"));
    while (finished.size() < 2)
        ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(finished.at(1).at(0).toInt(), 1);
    // b may already be closed by the time both requests have finished. The test waits only if b is
    // still connected, so that its whole answer has been read.
    QSignalSpy closedB(&b, &QTcpSocket::disconnected);
    if (b.state() == QAbstractSocket::ConnectedState)
        closedB.wait(5000);
    // The second request saw the first one's effect.
    EXPECT_TRUE(answerB.endsWith(R"j({"result": [true], "error": null})j"));
}

TEST_F(AnkisimServer, PacedByTicksAnswersOneRequestPerTick) {
    // Without pacing, all three would be answered within a few milliseconds.
    const int tickMs = 60;
    // A fresh server is made so that pacing is configured before it starts listening.
    server = std::make_unique<Server>(tinyCollection());
    server->setTickInterval(std::chrono::milliseconds(tickMs));
    ASSERT_TRUE(server->listen());
    QElapsedTimer clock;
    clock.start();
    QList<qint64> finishedAt;
    // Times count from just before the sockets are created, so they measure the whole wait,
    // including the first tick.
    QObject::connect(server.get(), &Server::requestFinished, [&] { finishedAt.append(clock.elapsed()); });
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 3; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        socket->write(postRequest(R"j({"action": "version", "version": 6})j"));
        sockets.push_back(std::move(socket));
    }
    QSignalSpy finished(server.get(), &Server::requestFinished);
    while (finished.size() < 3)
        ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(finishedAt.size(), 3);
    // Three requests need three ticks. A tick that comes late only delays
    // what follows, but the next one may then come early, so the gaps between
    // two answers say nothing; the time the third one needed does.
    EXPECT_GE(finishedAt[2], 3 * tickMs - 15);
    EXPECT_EQ(server->loggedActions(), QStringList({"version", "version", "version"}));
}

// close() must stop listening and drop a connection that holds an unfinished request. listen(port)
// must then bind the same port again.
TEST_F(AnkisimServer, GoesAwayOnCloseAndComesBackOnTheSamePort) {
    const quint16 port = server->port();
    QTcpSocket waiting;
    waiting.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(QSignalSpy(&waiting, &QTcpSocket::connected).wait(5000));
    waiting.write("POST / HTTP/1.1\r\n"); // the rest never comes
    QSignalSpy dropped(&waiting, &QTcpSocket::disconnected);

    server->close();
    EXPECT_FALSE(server->isListening());
    // The disconnect may already have been delivered, so the test waits only while the socket is
    // still open.
    if (waiting.state() != QAbstractSocket::UnconnectedState) {
        EXPECT_TRUE(dropped.wait(5000));
    }
    // connected is false because nothing listens on that port now.
    EXPECT_FALSE(post(port, R"j({"action": "version", "version": 6})j").connected);

    ASSERT_TRUE(server->listen(port));
    EXPECT_EQ(post(port, R"j({"action": "version", "version": 6})j").body,
              QByteArray(R"j({"result": 6, "error": null})j"));
}

// A standard Qt client, which would normally reuse connections, must get three correct answers in
// a row even though the server closes after each one.
TEST_F(AnkisimServer, ServesAQtNetworkClient) {
    QNetworkAccessManager network;
    for (int i = 0; i < 3; ++i) {
        QNetworkRequest request(server->url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // unique_ptr deletes each reply at the end of its iteration.
        std::unique_ptr<QNetworkReply> r(network.post(
            request, R"j({"action": "findNotes", "version": 6, "params": {"query": "tag:animal"}})j"));
        QSignalSpy done(r.get(), &QNetworkReply::finished);
        ASSERT_TRUE(done.wait(5000));
        EXPECT_EQ(r->error(), QNetworkReply::NoError);
        EXPECT_EQ(r->readAll(), QByteArray(R"j({"result": [1001, 1002], "error": null})j"));
    }
    EXPECT_EQ(server->requestLog().size(), 3);
}

} // namespace
