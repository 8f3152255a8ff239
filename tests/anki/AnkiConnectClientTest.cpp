/*
 * Tests AnkiConnectClient end to end against a ScriptedHttpServer that plays back queued replies
 * and records every request it receives. The ClientOverHttp fixture starts the server in SetUp and
 * builds a fresh client per call from the shared QNetworkAccessManager and the server URL. Tasks
 * are then unwrapped through run when success is expected or through failure when an error is.
 * Replies must be enqueued before the call that consumes them, in the order the client sends its
 * requests. The tests pin the request format, the order in which answer rules apply, the typed
 * fallbacks, reachability, timeouts, redirects, and the separate reader for large id answers.
 */
#include "anki/AnkiConnectClient.h"
#include "async/WaitFor.h"
#include "support/ScriptedHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::test::ScriptedHttpServer;

namespace {

class ClientOverHttp : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test when the server cannot bind, since every test in the fixture
    // relies on server.url() being live.
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    // A client built per call keeps tests from sharing client state. Its 5 s limit is below the 10
    // s wait in run and failure, so a hung request comes back as a client error before the wait
    // gives up.
    AnkiConnectClient client() { return AnkiConnectClient(&nam, server.url(), 5s); }

    // A QuillonError thrown by result() escapes run and fails the test, so tests that expect an
    // error use failure instead.
    template <typename T> T run(Task<T> task) {
        EXPECT_TRUE(waitFor(task, 10s));
        return task.result();
    }

    // The description of what the task threw, or "" when it did not throw.
    template <typename T> QString failure(Task<T> task) {
        EXPECT_TRUE(waitFor(task, 10s));
        // Only QuillonError is turned into text; a task that succeeds gives the empty string, so
        // comparing with QString() asserts success.
        try {
            task.result();
        } catch (const QuillonError& e) {
            return e.description();
        }
        return {};
    }

    // Shared by every client the fixture builds.
    QNetworkAccessManager nam;
    ScriptedHttpServer server;
};

} // namespace

// Two calls consume two queued answers: findCards with a query and deckNames with none. Both
// requests must be JSON POSTs carrying only action, params and version 6.
TEST_F(ClientOverHttp, SendsExactlyActionVersionAndParams) {
    server.enqueue(200, R"({"result": [], "error": null})");
    server.enqueue(200, R"({"result": ["Default"], "error": null})");
    run(client().findCards(QStringLiteral("deck:\"Velmar Step Deck\"")));
    run(client().deckNames());

    ASSERT_EQ(server.requests().size(), 2);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        // toLower accepts any capitalization; only the value must ask for the connection to close
        // after one exchange.
        EXPECT_EQ(request.headers.value("connection").toLower(), "close");
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // QJsonObject::keys returns its keys sorted, so this equality also proves that no extra
        // member such as a key is sent.
        EXPECT_EQ(body.keys(), (QStringList{"action", "params", "version"}));
        EXPECT_EQ(body.value("version").toInteger(), 6);
        EXPECT_TRUE(body.value("params").isObject()) << "params is never omitted";
    }
    const QJsonObject first = QJsonDocument::fromJson(server.requests()[0].body).object();
    EXPECT_EQ(first.value("action").toString(), "findCards");
    EXPECT_EQ(first.value("params").toObject().value("query").toString(), "deck:\"Velmar Step Deck\"");
    const QJsonObject second = QJsonDocument::fromJson(server.requests()[1].body).object();
    EXPECT_EQ(second.value("action").toString(), "deckNames");
    // deckNames still sends params, as an empty object.
    EXPECT_TRUE(second.value("params").toObject().isEmpty());
}

TEST_F(ClientOverHttp, SendsCardIdsAsIntegers) {
    server.enqueue(200, R"({"result": null, "error": null})");
    run(client().changeDeck({1500000000101, 1700000000123}, QStringLiteral("Velmar Step Deck::Renal")));
    const QJsonObject params =
        QJsonDocument::fromJson(server.requests()[0].body).object().value("params").toObject();
    EXPECT_EQ(params.value("cards").toArray().at(1).toInteger(), 1700000000123);
    EXPECT_EQ(params.value("deck").toString(), "Velmar Step Deck::Renal");
    // Checks that the digits appear verbatim in the serialized body, not only after parsing it
    // back.
    EXPECT_TRUE(server.requests()[0].body.contains("1700000000123"));
}

// How each kind of answer comes out of findCards and the other typed calls.
TEST_F(ClientOverHttp, AnswerRulesInTheirOrder) {
    // expectedError holds the exact description, or parseErrorMarker when any JsonParseError is
    // acceptable.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString expectedError; // "" = no error
        IdList expectedIds;
    };
    // Used as the expected error for unparseable bodies, because the parser's own wording is not
    // pinned here.
    const QString parseErrorMarker = QStringLiteral("<parser>");
    // Read together, the cases give these rules. A string error always wins and becomes
    // "AnkiConnect error: …", while a non-string error is ignored. A result that is not a list of
    // whole numbers, such as [1.5] or [1, "2"], gives an empty list with no error. A JSON body
    // that is not an object is reported as unparseable, and text that is not JSON raises
    // JsonParseError. Once the body is JSON, the HTTP status makes no difference: a 500 with [42]
    // still yields 42.
    const QList<Case> cases = {
        {"ids and null error",
         200,
         R"({"result": [1500000000101, 2], "error": null})",
         {},
         {1500000000101, 2}},
        {"error string",
         200,
         R"({"result": null, "error": "collection is not available"})",
         "AnkiConnect error: collection is not available",
         {}},
        {"error null, result null", 200, R"({"result": null, "error": null})", {}, {}},
        {"error number is ignored", 200, R"({"result": [7], "error": 3})", {}, {7}},
        {"error object is ignored", 200, R"({"result": [8], "error": {"x": 1}})", {}, {8}},
        {"empty object", 200, "{}", {}, {}},
        {"result not all integers", 200, R"({"result": [1, "2"], "error": null})", {}, {}},
        {"result with a fraction", 200, R"({"result": [1.5], "error": null})", {}, {}},
        {"JSON array body", 200, "[1, 2]", "AnkiConnect returned a response I couldn't parse.", {}},
        {"JSON scalar body", 200, "6", "AnkiConnect returned a response I couldn't parse.", {}},
        {"not JSON at all", 200, "<html>oops</html>", parseErrorMarker, {}},
        {"HTTP 500 with a valid body", 500, R"({"result": [42], "error": null})", {}, {42}},
        {"HTTP 500 with an error body",
         500,
         R"({"result": null, "error": "boom"})",
         "AnkiConnect error: boom",
         {}},
    };
    // The queue and the request log persist across iterations, so each case enqueues exactly one
    // answer for exactly one request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.status, c.body);
        auto task = client().findCards(QStringLiteral("x"));
        ASSERT_TRUE(waitFor(task, 10s));
        QString error;
        IdList ids;
        // JsonParseError is caught first so its marker is recorded; every other QuillonError is
        // compared by its description.
        try {
            ids = task.result();
        } catch (const JsonParseError& e) {
            error = parseErrorMarker;
            EXPECT_FALSE(e.description().isEmpty());
            // The parser's own message must come through, not the client's malformed-answer text.
            EXPECT_FALSE(e.description().startsWith("AnkiConnect")) << "the parser's own message";
        } catch (const QuillonError& e) {
            error = e.description();
        }
        EXPECT_EQ(error, c.expectedError);
        EXPECT_EQ(ids, c.expectedIds);
    }
}

// Each typed call turns a result of the wrong shape into its empty value, except areSuspended,
// which needs exactly one entry per card.
TEST_F(ClientOverHttp, TypedFallbacks) {
    server.enqueue(200, "{}");
    // getDecks turns both {} and a list result into an empty map.
    EXPECT_TRUE(run(client().getDecks({1})).isEmpty());
    server.enqueue(200, R"({"result": [1, 2], "error": null})");
    EXPECT_TRUE(run(client().getDecks({1})).isEmpty());
    server.enqueue(200, R"({"result": {"Default": [9], "A::B": [1, 2]}, "error": null})");
    const auto decks = run(client().getDecks({1, 2, 9}));
    EXPECT_EQ(decks.value("A::B"), (IdList{1, 2}));
    EXPECT_EQ(decks.value("Default"), (IdList{9}));

    // Only a JSON true counts as suspended; null, false and the number 1 all read as false.
    server.enqueue(200, R"({"result": [true, null, false, 1], "error": null})");
    EXPECT_EQ(run(client().areSuspended({1, 2, 3, 4})), (QList<bool>{true, false, false, false}));
    // One answer per card or the answer cannot be matched to the cards.
    const QString malformed = QStringLiteral("AnkiConnect returned a response I couldn't parse.");
    // For two cards, each body breaks the one-to-one match: an object, one answer, three answers,
    // and no result at all.
    for (const QByteArray body :
         {R"({"result": {"a": true}, "error": null})", R"({"result": [true], "error": null})",
          R"({"result": [true, false, true], "error": null})", R"({"error": null})"}) {
        SCOPED_TRACE(body.toStdString());
        server.enqueue(200, body);
        EXPECT_EQ(failure(client().areSuspended({1, 2})), malformed);
    }

    // The empty second record still gives an entry, with neither noteId nor text set, so positions
    // stay aligned with the requested ids.
    server.enqueue(200, R"({"result": [{"noteId": 5, "tags": ["a"], "fields": {"Text": {"value": "BNP", "order": 0}}},
                                       {}], "error": null})");
    const auto notes = run(client().noteTexts({5, 6}));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].noteId, 5);
    EXPECT_EQ(notes[0].text, "BNP");
    EXPECT_FALSE(notes[1].noteId || notes[1].text);

    server.enqueue(200, R"({"result": ["Default", "Velmar Step Deck"], "error": null})");
    EXPECT_EQ(run(client().deckNames()), (QStringList{"Default", "Velmar Step Deck"}));
    // A null result from deckNames is an empty list, not an error.
    server.enqueue(200, R"({"result": null, "error": null})");
    EXPECT_TRUE(run(client().deckNames()).isEmpty());

    // unsuspend answers null on the real add-on; that is success.
    server.enqueue(200, R"({"result": null, "error": null})");
    EXPECT_EQ(failure(client().unsuspend({1})), QString());
    server.enqueue(200, R"({"result": null, "error": "Card was not found: 9"})");
    // A string error fails even commands whose successful result is null.
    EXPECT_EQ(failure(client().suspend({9})), "AnkiConnect error: Card was not found: 9");
}

// Only a numeric version counts as reachable. The string "6", null, a missing result, an error
// text, unparseable text and an array body all give false rather than throwing.
TEST_F(ClientOverHttp, ReachabilityProbe) {
    const QList<std::pair<QByteArray, bool>> cases = {
        {R"({"result": 6, "error": null})", true},
        {R"({"result": "6", "error": null})", false},
        {R"({"result": null, "error": null})", false},
        {"{}", false},
        {R"({"result": null, "error": "collection is not available"})", false},
        {"garbage", false},
        {"[6]", false},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body.toStdString());
        server.enqueue(200, body);
        EXPECT_EQ(run(client().isAnkiReachable()), expected);
    }
    // Only the last request is checked; its action must be version.
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(body.value("action").toString(), "version");
}

TEST_F(ClientOverHttp, DroppedConnectionIsNotReachable) {
    // Qt's HTTP stack resends once when a connection closes before any answer;
    // a server that keeps dropping is unreachable.
    server.enqueue(ScriptedHttpServer::Answer{200, {}, true, 0, {}});
    // The second dropped answer absorbs the automatic resend, so the failure reaches the client.
    server.enqueue(ScriptedHttpServer::Answer{200, {}, true, 0, {}});
    const QString error = failure(client().findCards(QStringLiteral("x")));
    EXPECT_TRUE(error.startsWith("Could not reach AnkiConnect -- is Anki open? (")) << error.toStdString();
}

// The server holds its reply for 3000 ms while the client allows 200 ms, so the timeout path fires
// and the message names the client's own limit.
TEST_F(ClientOverHttp, TimeoutSaysAnkiDidNotAnswerInsteadOfBlamingAClosedAnki) {
    server.enqueue(ScriptedHttpServer::Answer{200, R"({"result": [], "error": null})", false, 3000, {}});
    AnkiConnectClient impatient(&nam, server.url(), 200ms);
    const QString error = failure(impatient.findCards(QStringLiteral("x")));
    EXPECT_TRUE(error.startsWith("Anki did not answer within 200 ms -- ")) << error.toStdString();
    // defaultTimeout is rendered as "60 s", while the 200 ms above stays in milliseconds; left(35)
    // takes exactly the fixed prefix.
    EXPECT_EQ(AnkiConnectError::notAnswering(AnkiConnectClient::defaultTimeout).description().left(35),
              "Anki did not answer within 60 s -- ");
}

// A second server is the redirect target. Its empty request log at the end proves that no status
// among 301, 302, 307 and 308 was followed, and each status is reported as unreachable.
TEST_F(ClientOverHttp, RedirectIsAnErrorAndIsNotFollowed) {
    ScriptedHttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        ScriptedHttpServer::Answer redirect{status, {}, false, 0, {}};
        // toEncoded gives bytes, so the header line is built as a QByteArray ending in its own
        // CRLF.
        redirect.extraHeaders = "Location: " + elsewhere.url().toEncoded() + "\r\n";
        server.enqueue(redirect);
        const QString error = failure(client().unsuspend({1}));
        EXPECT_TRUE(error.startsWith("Could not reach AnkiConnect -- is Anki open? ("))
            << error.toStdString();
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// Two drops use up the resend. A command whose answer was lost must report mayHaveApplied, because
// the server may have acted before it closed.
TEST_F(ClientOverHttp, LostAnswersMayHaveBeenApplied) {
    server.enqueue(ScriptedHttpServer::Answer{200, {}, true, 0, {}});
    server.enqueue(ScriptedHttpServer::Answer{200, {}, true, 0, {}});
    auto dropped = client().unsuspend({1});
    ASSERT_TRUE(waitFor(dropped, 10s));
    try {
        dropped.result();
        // Reached only if result() returned, which a dropped connection must not allow.
        ADD_FAILURE() << "a dropped connection must fail";
    } catch (const QuillonError& e) {
        EXPECT_TRUE(e.mayHaveApplied());
    }
}

TEST(ClientWithoutAnki, NothingListeningIsNotReachable) {
    // Find a port nobody listens on: bind, note it, release it.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QNetworkAccessManager nam;
    AnkiConnectClient client(&nam, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), 5s);

    // With nothing listening, isAnkiReachable answers false instead of throwing, while findCards
    // throws AnkiConnectError of kind notReachable.
    auto probeTask = client.isAnkiReachable();
    ASSERT_TRUE(waitFor(probeTask, 10s));
    EXPECT_FALSE(probeTask.result());

    auto find = client.findCards(QStringLiteral("x"));
    ASSERT_TRUE(waitFor(find, 10s));
    try {
        find.result();
        FAIL() << "expected an error";
    } catch (const AnkiConnectError& e) {
        EXPECT_EQ(e.kind(), AnkiConnectError::Kind::notReachable);
        const QString d = e.description();
        EXPECT_TRUE(d.startsWith("Could not reach AnkiConnect -- is Anki open? (")) << d.toStdString();
        EXPECT_TRUE(d.endsWith(")"));
        // The parentheses must hold some detail, so the description is longer than the prefix with
        // empty parentheses.
        EXPECT_GT(d.size(), QStringLiteral("Could not reach AnkiConnect -- is Anki open? ()").size());
    }
}

// At about 15 bytes per id, 200,000 ids make roughly 3 MB, which sends the client down its
// large-answer path. A successful list and a huge error string must both come out as they would
// from small bodies.
TEST_F(ClientOverHttp, LargeAnswerIsParsedOffTheUiThread) {
    // 200,000 ids is well over the 1 MB threshold.
    QByteArray body = R"({"result": [)";
    for (int i = 0; i < 200000; ++i) {
        if (i)
            body += ", ";
        body += QByteArray::number(1500000000000LL + i);
    }
    body += R"(], "error": null})";
    // Guards the test itself: if largeAnswerBytes grew past the body size, the large path would go
    // untested.
    ASSERT_GT(body.size(), AnkiConnectClient::largeAnswerBytes);
    server.enqueue(200, body);
    const IdList ids = run(client().findCards(QStringLiteral("x")));
    ASSERT_EQ(ids.size(), 200000);
    EXPECT_EQ(ids.last(), 1500000000000LL + 199999);

    // 2 MiB of x inside the error string keeps the failing body above the threshold too.
    QByteArray failing = R"({"result": null, "error": ")" + QByteArray(2 * 1024 * 1024, 'x') + R"("})";
    server.enqueue(200, failing);
    const QString error = failure(client().findCards(QStringLiteral("x")));
    EXPECT_TRUE(error.startsWith("AnkiConnect error: xxx"));
}

TEST_F(ClientOverHttp, LargeIdAnswersDecodeAsSmallOnesDo) {
    // The one-pass reader of large answers must agree with the general reader
    // of small ones, body by body, in ids and in errors.
    const QByteArray bodies[] = {
        R"({"result": [1500000000001, 2, 3], "error": null})",
        R"({"error": null, "result": [7]})",
        R"({"result": [], "error": null})",
        R"({"result": null, "error": "Invalid search: bad"})",
        R"({"result": [1, 2], "error": "both"})",
        R"({"result": [1, 2.5], "error": null})",
        R"({"result": [1, "2"], "error": null})",
        R"({"result": [9223372036854775808], "error": null})",
        R"({"result": {"a": 1}, "error": null})",
        R"({"error": null})",
        R"({"result": [1]} trailing)",
        R"([1, 2])",
        R"(6)",
        R"(not json)",
    };
    // Each body goes once through the client and once straight into decodeIdListAnswer. Ids and
    // error texts must match exactly, including overflow past 2^63, trailing text and bodies that
    // are not objects.
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        server.enqueue(200, body);
        auto task = client().findCards(QStringLiteral("x"));
        ASSERT_TRUE(waitFor(task, 10s));
        IdList small, large;
        QString smallError, largeError;
        try {
            small = task.result();
        } catch (const QuillonError& e) {
            smallError = e.description();
        }
        try {
            // Called directly, because these short bodies are far below largeAnswerBytes and the
            // client would not route them here.
            large = AnkiConnectClient::decodeIdListAnswer(body);
        } catch (const QuillonError& e) {
            largeError = e.description();
        }
        EXPECT_EQ(large, small);
        EXPECT_EQ(largeError, smallError);
    }
}
