/*
 * Tests diagnoseAnki, which probes an endpoint and returns an AnkiDiagnosis holding a kind, a
 * problem text and a remedy text. The diagnose helper runs one diagnosis on its own
 * QNetworkAccessManager and waits up to 15 s for it. Each case scripts a fresh server with answers
 * in the order the diagnosis asks for them: version first, then deckNames only when the version
 * passes. Cases check the kind, the start of the problem text and a fragment of the remedy.
 */
#include "anki/AnkiDiagnostics.h"
#include "async/WaitFor.h"
#include "support/ScriptedHttpServer.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::test::ScriptedHttpServer;
using Kind = AnkiDiagnosis::Kind;

namespace {

// The default 2 s limit is well inside the 15 s wait, so the diagnosis ends on its own before the
// wait gives up.
AnkiDiagnosis diagnose(const QUrl& endpoint, std::chrono::milliseconds timeout = 2s) {
    QNetworkAccessManager nam;
    auto task = diagnoseAnki(&nam, endpoint, timeout);
    EXPECT_TRUE(waitFor(task, 15s));
    return task.result();
}

using Answer = ScriptedHttpServer::Answer;
// A version answer that passes the check, reused by several cases.
const QByteArray versionSix = R"({"result": 6, "error": null})";

} // namespace

// A case queues only the answers its path consumes. Any version answer that fails the check stops
// the diagnosis after one request, so those cases queue a single answer.
TEST(AnkiDiagnostics, EachWayOfFailingIsToldApartWithWhatToDo) {
    struct Case {
        const char* name;
        QList<Answer> answers; // "version", then "deckNames"
        Kind expected;
        const char* problemStart;
        const char* remedyPart;
    };
    // In the busy case the version reply is held for 3000 ms against the 300 ms limit used below,
    // so the problem text names 300 ms.
    const QList<Case> cases = {
        {"healthy",
         {{200, versionSix}, {200, R"({"result": ["Default"], "error": null})"}},
         Kind::ok,
         "AnkiConnect is responding (API version 6).",
         ""},
        {"an HTML page",
         {{200, "<html><body>It works</body></html>"}},
         Kind::notAnkiConnect,
         "Something answers on 127.0.0.1:",
         "other program"},
        {"JSON without the envelope",
         {{200, R"({"status": "ok"})"}},
         Kind::notAnkiConnect,
         "Something answers on 127.0.0.1:",
         "other program"},
        {"version that is not a number",
         {{200, R"({"result": "6", "error": null})"}},
         Kind::notAnkiConnect,
         "Something answers",
         "other program"},
        {"origin refused",
         {{403, ""}},
         Kind::refused,
         "AnkiConnect refused the request",
         "webCorsOriginList"},
        {"api key asked",
         {{200, R"({"result": null, "error": "valid api key must be provided"})"}},
         Kind::refused,
         "AnkiConnect refused the request: it asks for an API key.",
         "apiKey"},
        {"old add-on",
         {{200, R"({"result": 5, "error": null})"}},
         Kind::tooOld,
         "AnkiConnect is too old (API version 5; Quillon needs 6).",
         "Check for Updates"},
        {"no profile open",
         {{200, versionSix}, {200, R"({"result": null, "error": "collection is not available"})"}},
         Kind::noCollection,
         "Anki is open but no profile is loaded.",
         "Switch Profile"},
        {"some other error",
         {{200, versionSix}, {200, R"({"result": null, "error": "boom"})"}},
         Kind::otherError,
         "AnkiConnect answered with an error: boom.",
         "Restart Anki"},
        {"busy",
         {{200, versionSix, false, 3000}},
         Kind::notAnswering,
         "Anki is open but did not answer within 300 ms.",
         "Close any dialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server;
        ASSERT_TRUE(server.listen());
        for (const Answer& a : c.answers)
            server.enqueue(a);
        const AnkiDiagnosis d = diagnose(server.url(), 300ms);
        // Comparing kindName strings makes a mismatch print readable names.
        EXPECT_EQ(AnkiDiagnosis::kindName(d.kind), AnkiDiagnosis::kindName(c.expected));
        EXPECT_TRUE(d.problem.startsWith(QString::fromUtf8(c.problemStart))) << d.problem.toStdString();
        // An empty remedyPart, as in the healthy case, matches any remedy.
        EXPECT_TRUE(d.remedy.contains(QString::fromUtf8(c.remedyPart))) << d.remedy.toStdString();
        EXPECT_EQ(d.isOk(), c.expected == Kind::ok);
    }
}

// The port is freed right after binding, and the problem text must name that host and port
// exactly.
TEST(AnkiDiagnostics, NothingListeningNamesTheAddressAndTheAddOn) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const AnkiDiagnosis d = diagnose(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    EXPECT_EQ(d.kind, Kind::nothingListening);
    EXPECT_EQ(d.problem, QStringLiteral("Nothing answers on 127.0.0.1:%1.").arg(port));
    EXPECT_TRUE(d.remedy.contains("AnkiConnect is installed and enabled")) << d.remedy.toStdString();
}

// Checks that version is sent before deckNames, and that neither request carries an origin header
// or a key member.
TEST(AnkiDiagnostics, AsksForTheVersionFirstAndNeverSendsAKeyOrOrigin) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listen());
    server.enqueue(200, versionSix);
    server.enqueue(200, R"({"result": [], "error": null})");
    EXPECT_TRUE(diagnose(server.url()).isOk());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].body.contains(R"("action":"version")"));
    EXPECT_TRUE(server.requests()[1].body.contains(R"("action":"deckNames")"));
    for (const auto& r : server.requests()) {
        EXPECT_FALSE(r.headers.contains("origin"));
        EXPECT_FALSE(r.body.contains(R"("key")"));
    }
}
