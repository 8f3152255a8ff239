// A check of 300 search lines over the demo collection, against a minimal
// replay of the identical requests (same bodies, same order, same server) in
// the same run. The difference is what the engine itself costs.

#include "ankisim/Collection.h"
#include "ankisim/Server.h"
#include "async/WaitFor.h"
#include "demodata/DemoData.h"
#include "engine/RunEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace quillon;

namespace {

// The simulator runs on a thread of its own, as Anki would in its own process.
class SimulatorThread {
public:
    explicit SimulatorThread(ankisim::Collection collection) {
        thread_.start();
        home_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &home_,
            [&] {
                server_ = new ankisim::Server(std::move(collection));
                server_->listen();
                url_ = server_->url();
            },
            Qt::BlockingQueuedConnection);
    }
    ~SimulatorThread() {
        QMetaObject::invokeMethod(&home_, [&] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QUrl url() const { return url_; }
    QList<QByteArray> takeBodies() {
        QList<QByteArray> bodies;
        QMetaObject::invokeMethod(
            &home_,
            [&] {
                for (const auto& r : server_->requestLog())
                    bodies.append(r.body);
                server_->clearLog();
            },
            Qt::BlockingQueuedConnection);
        return bodies;
    }

private:
    QThread thread_;
    QObject home_;
    ankisim::Server* server_ = nullptr;
    QUrl url_;
};

QString searchesText(const QStringList& vocabulary) {
    QStringList step1;
    for (const QString& tag : vocabulary)
        if (tag.startsWith(QLatin1String("#VM_Step1_v12::")) && !tag.contains(QLatin1String("Low/HighYield")))
            step1.append(tag);
    const QStringList phrases = {"heart failure", "ejection fraction", "ACE inhibitors", "loop diuretics",
                                 "nephrotic syndrome", "glomerular filtration", "beta blockers", "myocardial infarction"};
    QStringList lines;
    lines << QStringLiteral("# --- Benchmark lecture ---");
    const qsizetype stride = std::max<qsizetype>(1, step1.size() / 270);
    for (qsizetype i = 0; i < step1.size() && lines.size() < 271; i += stride)
        lines << QStringLiteral("deck:\"Velmar Step Deck\" tag:\"%1\"").arg(step1[i]);
    for (int i = 0; lines.size() < 301; ++i)
        lines << QStringLiteral("deck:\"Velmar Step Deck\" \"Text:%1*\"").arg(phrases[i % phrases.size()]);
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SimulatorThread sim(ankisim::Collection::fromJson(demodata::generateCollectionJson()));

    QTemporaryDir dir;
    EngineConfig config;
    config.dataDir = dir.path() + QStringLiteral("/data");
    config.settingsFile = dir.path() + QStringLiteral("/prefs.ini");
    config.ankiEndpoint = sim.url();
    config.builtInTagsFile = QString();
    RunEngine engine(config);
    engine.setCustomKeywordsText(searchesText(demodata::tagVocabulary()));

    QList<double> quillon;
    QList<double> replayed;
    qint64 matched = 0;
    int requests = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto check = engine.dryRunCustomKeywords();
        waitFor(check, std::chrono::minutes(10));
        quillon.append(double(timer.nsecsElapsed()) / 1e6);
        const MatchOutcome outcome = check.result();
        matched = outcome.matched;
        const QList<QByteArray> bodies = sim.takeBodies();
        requests = int(bodies.size());
        replayed.append(replay(sim.url(), bodies));
        sim.takeBodies();
    }
    const double q = median(quillon);
    const double r = median(replayed);
    const bool holds = q <= 1.15 * r;
    std::printf("check of 300 lines: %d requests, %lld cards matched; Quillon %.0f ms, replay %.0f ms (%.2fx, target "
                "<= 1.15x: %s)\n",
                requests, static_cast<long long>(matched), q, r, q / r, holds ? "holds" : "MISSED");
    std::printf("BENCH\tcheck of 300 search lines (demo collection)\t%.0f\t%.0f\tms\t<= 1.15x\t%s\n", q, r,
                holds ? "yes" : "no");
    return 0;
}
