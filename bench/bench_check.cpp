// Checks of 300 search lines over the demo collection, each figure against a
// floor measured in the same run:
// - with an instant simulator, against a minimal replay of the identical
//   requests (same bodies, same order, same server): what the engine costs;
// - with the simulator paced like the add-on (one request per 25 ms tick),
//   batched against one request per line, and against the bare time the
//   simulator needs for the same actions without HTTP or ticks;
// - one request through the client against a raw-socket request.

#include "ankisim/AnkiConnect.h"
#include "ankisim/Collection.h"
#include "ankisim/Server.h"
#include "async/WaitFor.h"
#include "demodata/DemoData.h"
#include "engine/RunEngine.h"
#include "SimulatorThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace quillon;

namespace {

QString searchesText(const QStringList& vocabulary) {
    QStringList step1;
    for (const QString& tag : vocabulary)
        if (tag.startsWith(QLatin1String("#VM_Step1_v12::")) && !tag.contains(QLatin1String("Low/HighYield")))
            step1.append(tag);
    const QStringList phrases = {"heart failure",  "ejection fraction",    "ACE inhibitors",
                                 "loop diuretics", "nephrotic syndrome",   "glomerular filtration",
                                 "beta blockers",  "myocardial infarction"};
    QStringList lines;
    lines << QStringLiteral("# --- Benchmark lecture ---");
    const qsizetype stride = std::max<qsizetype>(1, step1.size() / 270);
    for (qsizetype i = 0; i < step1.size() && lines.size() < 271; i += stride)
        lines << QStringLiteral("deck:\"Velmar Step Deck\" tag:\"%1\"").arg(step1[i]);
    for (int i = 0; lines.size() < 301; ++i)
        lines << QStringLiteral("deck:\"Velmar Step Deck\" \"Text:%1*\"").arg(phrases[i % phrases.size()]);
    return lines.join(QLatin1Char('\n'));
}

// The mix a derived searches text has: tag lines, tag lines narrowed by a
// phrase (some find nothing and fall back to the tag), whole-word lines and
// phrase lines.
QString realisticText(const QStringList& vocabulary) {
    QStringList tags;
    for (const QString& tag : vocabulary)
        if (tag.startsWith(QLatin1String("#VM_Step1_v12::")) && !tag.contains(QLatin1String("Low/HighYield")))
            tags.append(tag);
    const QStringList phrases = {"heart failure",  "ejection fraction",     "ACE inhibitors",
                                 "loop diuretics", "nephrotic syndrome",    "glomerular filtration",
                                 "beta blockers",  "myocardial infarction", "pulmonary edema",
                                 "proteinuria",    "tachycardia",           "insulin resistance"};
    const QStringList words = {"BNP",   "ACE",         "GFR",     "insulin", "edema",
                               "renin", "aldosterone", "digoxin", "TSH"};
    QStringList lines;
    const qsizetype stride = std::max<qsizetype>(1, tags.size() / 200);
    for (int i = 0; lines.size() < 300; ++i) {
        const QString tag = tags[(i * stride) % tags.size()];
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            lines << QStringLiteral("deck:\"Velmar Step Deck\" tag:\"%1\"").arg(tag);
            break;
        case 5:
        case 6:
            lines << QStringLiteral("deck:\"Velmar Step Deck\" tag:\"%1\" Text:\"%2*\"")
                         .arg(tag, phrases[i % phrases.size()]);
            break;
        case 7:
            lines << QStringLiteral("deck:\"Velmar Step Deck\" wholeword:\"%1\"")
                         .arg(words[(i / 10) % words.size()]);
            break;
        default:
            lines << QStringLiteral("deck:\"Velmar Step Deck\" Text:\"%1*\"")
                         .arg(phrases[(i / 10) % phrases.size()]);
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

double replay(const QUrl& url, const QList<QByteArray>& bodies) {
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& body : bodies) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Connection", "close");
        QNetworkReply* reply = nam.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        reply->deleteLater();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Spread {
    double min, median, max;
};
Spread spreadOf(QList<double> v) {
    std::sort(v.begin(), v.end());
    return {v.first(), v[v.size() / 2], v.last()};
}

// One figure for the table: medians of value and floor, and the spread of
// the per-round ratio.
void report(const char* name, const QList<double>& values, const QList<double>& floors, const char* unit,
            double maxRatio, const char* target) {
    QList<double> ratios;
    for (qsizetype i = 0; i < values.size(); ++i)
        ratios.append(values[i] / floors[i]);
    const Spread r = spreadOf(ratios);
    const bool holds = r.median <= maxRatio;
    std::printf("%s: %.1f %s against %.1f %s, ratio %.2fx (min %.2f, max %.2f; target %s: %s)\n", name,
                median(values), unit, median(floors), unit, r.median, r.min, r.max, target,
                holds ? "holds" : "MISSED");
    std::printf("BENCH\t%s\t%.3f\t%.3f\t%s\t%s\t%s\t%.2f/%.2f/%.2f\n", name, median(values), median(floors),
                unit, target, holds ? "yes" : "no", r.min, r.median, r.max);
}

double timedCheck(RunEngine& engine, MatchOutcome* outcome) {
    QElapsedTimer timer;
    timer.start();
    auto check = engine.dryRunCustomKeywords();
    waitFor(check, std::chrono::minutes(10));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *outcome = check.result();
    return ms;
}

// The same request bodies answered by the add-on's logic directly: the time
// the simulator's searches take without transport or pacing.
double bareAnswers(ankisim::Collection& collection, const QList<QByteArray>& bodies) {
    ankisim::AnkiConnect anki(collection);
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& body : bodies)
        anki.answer(body);
    return double(timer.nsecsElapsed()) / 1e6;
}

// One "version" request over a socket written by hand: connect, send, read
// until the server closes.
double rawRequestMs(const QUrl& url) {
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    socket.waitForConnected(5000);
    const QByteArray body = R"({"action":"version","version":6,"params":{}})";
    socket.write(
        "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket.flush();
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        socket.readAll();
    return double(timer.nsecsElapsed()) / 1e6;
}

double clientRequestMs(const AnkiConnectClient& client) {
    QElapsedTimer timer;
    timer.start();
    auto request = client.sendRequest(QStringLiteral("version"));
    waitFor(request, std::chrono::seconds(10));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray collectionJson = demodata::generateCollectionJson();
    SimulatorThread sim(ankisim::Collection::fromJson(collectionJson));

    QTemporaryDir dir;
    EngineConfig config;
    config.dataDir = dir.path() + QStringLiteral("/data");
    config.settingsFile = dir.path() + QStringLiteral("/prefs.ini");
    config.ankiEndpoint = sim.url();
    config.builtInTagsFile = QString();
    RunEngine engine(config);
    const QStringList vocabulary = demodata::tagVocabulary();

    // The engine against a replay of its own requests, simulator instant.
    engine.setCustomKeywordsText(searchesText(vocabulary));
    QList<double> quillon;
    QList<double> replayed;
    qint64 matched = 0;
    int requests = 0;
    // Single rounds swing by a factor of two or more on a shared machine;
    // rounds are short, so enough are taken for a steady median.
    for (int round = 0; round < 15; ++round) {
        MatchOutcome outcome;
        quillon.append(timedCheck(engine, &outcome));
        matched = outcome.matched;
        const QList<QByteArray> bodies = sim.takeBodies();
        requests = int(bodies.size());
        replayed.append(replay(sim.url(), bodies));
        sim.takeBodies();
    }
    std::printf("check of 300 lines: %d requests, %lld cards matched\n", requests,
                static_cast<long long>(matched));
    report("check of 300 search lines vs replay of its requests", quillon, replayed, "ms", 1.15, "<= 1.15x");

    // One request: the client against a hand-written socket exchange.
    AnkiConnectClient client(engine.client());
    QList<double> viaClient;
    QList<double> viaSocket;
    for (int round = 0; round < 5; ++round) {
        QList<double> c, r;
        for (int i = 0; i < 40; ++i) {
            c.append(clientRequestMs(client));
            r.append(rawRequestMs(sim.url()));
        }
        viaClient.append(median(c));
        viaSocket.append(median(r));
    }
    sim.takeBodies();
    report("one request: client vs raw socket", viaClient, viaSocket, "ms", 4.0, "<= 4x");

    // Paced like the add-on: 25 ms per request.
    sim.setTick(std::chrono::milliseconds(25));
    engine.setCustomKeywordsText(realisticText(vocabulary));
    ankisim::Collection bareCollection = ankisim::Collection::fromJson(collectionJson);
    QList<double> batched, perLine, bare;
    int batchedRequests = 0, perLineRequests = 0;
    qint64 batchedMatched = 0, perLineMatched = 0;
    // A check one request per line takes seconds, so it gets three rounds;
    // the batched check against its bare search time gets nine.
    QList<double> batchedAgainstPerLine;
    for (int round = 0; round < 9; ++round) {
        MatchOutcome outcome;
        sim.refuseMulti(false);
        batched.append(timedCheck(engine, &outcome));
        batchedMatched = outcome.matched;
        const QList<QByteArray> bodies = sim.takeBodies();
        batchedRequests = int(bodies.size());
        bare.append(bareAnswers(bareCollection, bodies));
        if (round >= 3)
            continue;

        batchedAgainstPerLine.append(batched.last());
        sim.refuseMulti(true);
        perLine.append(timedCheck(engine, &outcome));
        perLineMatched = outcome.matched;
        perLineRequests = int(sim.takeBodies().size());
    }
    sim.refuseMulti(false);
    std::printf("realistic check of 300 lines at 25 ms ticks: batched %d requests, one per line %d requests; "
                "%lld / %lld cards matched\n",
                batchedRequests, perLineRequests, static_cast<long long>(batchedMatched),
                static_cast<long long>(perLineMatched));
    report("check of 300 lines, 25 ms ticks: batched vs per line", batchedAgainstPerLine, perLine, "ms", 0.25, "<= 0.25x");
    report("check of 300 lines, 25 ms ticks: batched vs bare search", batched, bare, "ms", 1.5, "<= 1.5x");
    return 0;
}
