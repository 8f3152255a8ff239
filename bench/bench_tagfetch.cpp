// Fetching the tags of the 30,000-note demo deck through the engine, against
// the simulator running as its own process (as Anki does): total time against
// the bare sum of the same requests sent by a blocking client that reads each
// answer and decodes nothing, and the longest stall of the UI thread measured
// by a 1 ms heartbeat timer.
//
// Prints human-readable lines and, per figure, one machine-readable line:
// BENCH<TAB>name<TAB>value<TAB>reference<TAB>unit<TAB>target<TAB>holds[<TAB>ratio min/median/max]

#include "Heartbeat.h"
#include "async/WaitFor.h"
#include "demodata/DemoData.h"
#include "engine/RunEngine.h"
#include "search/SearchEscaping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace quillon;
using namespace bench;

namespace {

double medianOf(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One request on its own connection, read to the end; nothing decoded.
QByteArray postBlocking(quint16 port, const QByteArray& payload) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return {};
    }
    const QByteArray request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Connection: close\r\nContent-Length: " +
                               QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray answer;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return answer;
}

QByteArray envelope(const QString& action, const QJsonObject& params) {
    return QJsonDocument(QJsonObject{{"action", action}, {"version", 6}, {"params", params}})
        .toJson(QJsonDocument::Compact);
}

IdList resultIds(const QByteArray& httpAnswer) {
    const QJsonDocument doc = QJsonDocument::fromJson(httpAnswer.mid(httpAnswer.indexOf("\r\n\r\n") + 4));
    IdList ids;
    for (const QJsonValue& v : doc.object().value("result").toArray())
        ids.append(v.toInteger());
    return ids;
}

// The same requests the fetch sends, one after another.
double bareSumMs(quint16 port, const QString& deck, int batch, qsizetype* bytes) {
    QElapsedTimer t;
    t.start();
    const QByteArray found = postBlocking(port, envelope("findNotes", {{"query", deckClause(deck)}}));
    double sum = double(t.nsecsElapsed()) / 1e6;
    const IdList notes = resultIds(found);
    *bytes = 0;
    for (qsizetype from = 0; from < notes.size(); from += batch) {
        const QByteArray payload =
            envelope("notesInfo", {{"notes", AnkiConnectClient::idArray(notes.mid(from, batch))}});
        t.restart();
        *bytes += postBlocking(port, payload).size();
        sum += double(t.nsecsElapsed()) / 1e6;
    }
    return sum;
}

struct Fetch {
    double totalMs = 0;
    double longestStallMs = 0;
    double longestBusyMs = 0;
    int tags = 0;
    QString status;
};

Fetch fetchThroughEngine(const EngineConfig& config) {
    RunEngine engine(config);
    QFile::remove(engine.customTagsURL());
    Heartbeat heartbeat;
    QElapsedTimer total;
    total.start();
    heartbeat.start();
    QObject::connect(&engine, &RunEngine::statusMessageChanged, [&] {
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::printf("  %8.1f ms  longest gap so far %.1f  %s\n", double(total.nsecsElapsed()) / 1e6,
                        heartbeat.longestGapMs, qPrintable(engine.statusMessage()));
    });
    auto task = engine.fetchTagsFromAnki();
    waitFor(task, std::chrono::minutes(5));
    Fetch f;
    f.totalMs = double(total.nsecsElapsed()) / 1e6;
    heartbeat.stop();
    f.longestStallMs = heartbeat.longestGapMs;
    f.longestBusyMs = heartbeat.longestBusyMs;
    f.tags = engine.activeTagCount();
    f.status = engine.statusMessage();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString collection = dir.path() + "/collection.json";
    {
        QFile f(collection);
        if (!f.open(QIODevice::WriteOnly) || f.write(demodata::generateCollectionJson(30000)) < 0) {
            std::fprintf(stderr, "bench_tagfetch: cannot write the demo collection\n");
            return 1;
        }
    }
    const quint16 port = freePort();
    QProcess sim;
    sim.setProgram(QCoreApplication::applicationDirPath() + "/ankisim");
    sim.setArguments({"--collection", collection, "--port", QString::number(port)});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    if (!sim.waitForStarted() || !sim.waitForReadyRead(60000)) {
        std::fprintf(stderr, "bench_tagfetch: the simulator did not start\n");
        return 1;
    }
    std::printf("%s", sim.readAllStandardOutput().constData());

    EngineConfig config;
    config.dataDir = dir.path() + "/data";
    config.settingsFile = dir.path() + "/settings.ini";
    config.ankiEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    config.ankiTimeout = std::chrono::seconds(120);
    config.builtInTagsFile = QString();
    const QString deck = RunEngine::defaultDestinationDeck;

    // One round of each first, so neither side pays for warming up.
    qsizetype bytes = 0;
    bareSumMs(port, deck, config.tagFetchBatchSize, &bytes);
    fetchThroughEngine(config);

    // Each round pairs a fetch with the bare requests sent just before it, so
    // a slow spell of the machine lands on both sides of that round's ratio.
    constexpr int rounds = 7;
    QList<double> bare, totals, ratios, stalls, busy;
    Fetch last;
    for (int round = 0; round < rounds; ++round) {
        bare.append(bareSumMs(port, deck, config.tagFetchBatchSize, &bytes));
        last = fetchThroughEngine(config);
        totals.append(last.totalMs);
        ratios.append(last.totalMs / bare.last());
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::printf("round %d: bare %.1f ms, fetch %.1f ms\n", round, bare.last(), last.totalMs);
        stalls.append(last.longestStallMs);
        busy.append(last.longestBusyMs);
    }
    const double idle = idleGapMs(int(medianOf(totals)));
    sim.terminate();
    sim.waitForFinished(10000);

    const double total = medianOf(totals);
    const double reference = medianOf(bare);
    const double ratio = medianOf(ratios);
    const double fewest = *std::min_element(ratios.begin(), ratios.end());
    const double most = *std::max_element(ratios.begin(), ratios.end());
    // Each round's longest stall; the table judges the median round, like
    // every other repeated figure, and shows the best and worst beside it.
    const double stall = medianOf(stalls);
    const double calmest = *std::min_element(stalls.begin(), stalls.end());
    const double worst = *std::max_element(stalls.begin(), stalls.end());
    // The UI thread's own CPU time between two beats, judged the same way: on
    // this kind of virtual machine it also counts time the host took the
    // processor away, so one round's worst says more of the host than of the fetch.
    const double busiest = *std::max_element(busy.begin(), busy.end());
    const double busyMedian = medianOf(busy);
    const double busyLeast = *std::min_element(busy.begin(), busy.end());
    std::printf(
        "tag fetch of 30,000 notes (%.1f MB of notesInfo in batches of %d), %d rounds: %.0f ms, bare "
        "requests "
        "%.0f ms (medians); ratio per round %.2fx median (min %.2fx, max %.2fx); longest UI-thread stall "
        "%.1f ms (median round; best %.1f, worst %.1f; an idle loop's longest gap: %.1f ms; most UI-thread "
        "CPU "
        "between two beats: %.1f ms in the median round, %.1f at most), %d tags\n%s\n",
        double(bytes) / 1e6, config.tagFetchBatchSize, rounds, total, reference, ratio, fewest, most, stall,
        calmest, worst, idle, busyMedian, busiest, last.tags, qPrintable(last.status));
    const bool fetched = last.status.startsWith("Fetched ");
    std::printf("BENCH\t%s\t%.1f\t%.1f\tms\t<= 1.2x\t%s\t%.2f/%.2f/%.2f\n",
                "tag fetch 30,000 notes: total time", total, reference,
                fetched && ratio <= 1.2 ? "yes" : "no", fewest, ratio, most);
    std::printf("BENCH\t%s\t%.1f\t%.1f\tms\t<= 50 ms\t%s\t%.1f/%.1f/%.1f ms\n",
                "tag fetch 30,000 notes: longest UI stall", stall, idle,
                fetched && stall <= 50.0 ? "yes" : "no", calmest, stall, worst);
    std::printf("BENCH\t%s\t%.1f\t-\tms\t<= 50 ms\t%s\t%.1f/%.1f/%.1f ms\n",
                "tag fetch 30,000 notes: longest UI busy", busyMedian, fetched && busyMedian <= 50.0 ? "yes" : "no",
                busyLeast, busyMedian, busiest);
    return fetched ? 0 : 1;
}
