// Start-up of the engine and the runs screen with a long history against an
// empty one: how soon the window is idle, when the runs arrive, and the UI
// thread's longest stall meanwhile (1 ms heartbeat).

#include "engine/RunEngine.h"
#include "history/HistoryStore.h"
#include "ui/Theme.h"
#include "ui/history/HistoryView.h"
#include "ui/review/CustomKeywordsView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace quillon;

namespace {

// Sizes of the synthetic history: kRuns records of kMatched card ids each. Every figure is taken
// over kRounds rounds, and after sorting index kRounds / 2, which is 2 of 0..4, is the median.
constexpr int kRuns = 1000;
constexpr int kMatched = 400;
constexpr int kRounds = 5;

// Each record is one hour older than the one before, starting from a fixed UTC time. Card ids grow
// by 7919 across all runs, so no id repeats between or within runs.
QList<RunRecord> makeHistory() {
    QList<RunRecord> history;
    qint64 nextCard = 1600000000000;
    for (int run = 0; run < kRuns; ++run) {
        RunRecord r;
        r.id = QUuid::createUuid();
        r.timestamp = QDateTime(QDate(2025, 9, 3), QTime(14, 5, 9), QTimeZone::utc()).addSecs(-3600 * run);
        r.sourceFile = QStringLiteral("Custom keywords");
        r.lectures = {QStringLiteral("Cardiac Cycle %1").arg(run)};
        r.lectureDate = r.lectures.first();
        for (int i = 0; i < 30; ++i)
            r.keywordResults.append(KeywordResult{QStringLiteral("tag:#Velmar::Topic_%1*").arg(i),
                                                  qint64(i * 3), r.lectures.first(),
                                                  QueryCategory::dedicatedTag});
        for (int i = 0; i < kMatched; ++i) {
            // The increment happens before the append, so the first id is 1600000007919 and the
            // last of all runs is 1600000000000 + 400000 × 7919.
            r.matchedCardIDs.append(nextCard += 7919);
            // Only ids at even positions count as newly unsuspended, so each run has 200 of its
            // 400 matched ids there.
            if (i % 2 == 0)
                r.newlyUnsuspendedCardIDs.append(nextCard);
        }
        r.totalMatched = r.matchedCardIDs.size();
        r.totalUnsuspended = r.newlyUnsuspendedCardIDs.size();
        history.append(std::move(r));
    }
    return history;
}

// All three figures are milliseconds from the moment the clock starts, which is before the engine
// is constructed.
struct Start {
    double idleMs = 0;  // engine made, window shown and painted, event loop idle
    double runsMs = 0;  // the runs taken in and the screen idle again
    double stallMs = 0; // longest gap of the heartbeat until then
};

using Screen = std::function<std::unique_ptr<QWidget>(RunEngine&)>;

// Each call builds a fresh engine and screen over dataDir. Engine construction and the widget's
// creation and show run before the event loop, so they count toward idleMs and toward the first
// heartbeat gap.
Start startUp(const QString& dataDir, const QString& prefs, const Screen& screen) {
    EngineConfig config;
    config.dataDir = dataDir;
    config.settingsFile = prefs;
    config.ankiEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9"));
    config.builtInTagsFile = QString();

    Start start;
    QElapsedTimer sinceBeat;
    QTimer heartbeat;
    // The heartbeat fires every 1 ms, so each gap well over 1 ms is time the UI thread spent away
    // from its event loop; the precise timer type keeps the timer's own coarsening out of that
    // figure.
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        start.stallMs = std::max(start.stallMs, double(sinceBeat.nsecsElapsed()) / 1e6);
        sinceBeat.restart();
    });
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    // The beat clock starts just before the timer, and the timer cannot fire until loop.exec(), so
    // the first gap measured spans the whole synchronous start-up.
    sinceBeat.start();
    heartbeat.start(1);
    {
        RunEngine engine(config);
        const std::unique_ptr<QWidget> shown = screen(engine);
        QWidget& view = *shown;
        view.resize(1100, 800);
        view.show();
        // The zero timer runs on the first pass of the event loop after show. If the history
        // already finished loading by then, possibly before the connection below existed, the loop
        // quits here; otherwise the historyLoaded handler quits it.
        QTimer::singleShot(0, &view, [&] {
            start.idleMs = double(clock.nsecsElapsed()) / 1e6;
            if (engine.isHistoryLoaded())
                loop.quit();
        });
        // The quit is deferred by a zero timer so that the screen's own reaction to historyLoaded,
        // and the paints it queues, run before the loop ends and runsMs is taken. Using the view
        // as context drops this connection when the view is destroyed.
        QObject::connect(&engine, &RunEngine::historyLoaded, &view,
                         [&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
        loop.exec();
        start.runsMs = double(clock.nsecsElapsed()) / 1e6;
        // Stopping the heartbeat here means stallMs covers only the time until the runs are shown.
        heartbeat.stop();
    }
    return start;
}

// Prints one tab-separated BENCH record. A negative reference is printed as "-", and spread must
// already be sorted so that its first, middle and last entries are its minimum, median and
// maximum.
void line(const QString& name, double value, double reference, const char* unit, const char* target,
          bool holds, const QList<double>& spread, const char* spreadUnit) {
    std::printf("BENCH\t%s\t%.2f\t%s\t%s\t%s\t%s\t%.2f/%.2f/%.2f%s\n", qPrintable(name), value,
                reference < 0 ? "-" : qPrintable(QString::number(reference, 'f', 2)), unit, target,
                holds ? "yes" : "no", spread.first(), spread.at(spread.size() / 2), spread.last(),
                spreadUnit);
}

} // namespace

int main(int argc, char** argv) {
    // Without a display platform chosen, the offscreen one is used so the benchmark runs headless;
    // an explicit choice is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::theme::apply(app);

    // Only "full" receives history.json; "empty" stays without one. Both screens and both
    // histories share one settings file.
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(full);
    QDir().mkpath(empty);
    if (!HistoryStore::save(full + QStringLiteral("/history.json"), makeHistory())) {
        std::fprintf(stderr, "could not write the history\n");
        return 1;
    }
    const QString prefs = dir.filePath(QStringLiteral("prefs.ini"));
    // The window opens on a screen that shows a few recent runs; the runs
    // screen, with a row per run, is measured apart.
    const Screen opening = [](RunEngine& engine) {
        return std::make_unique<ui::CustomKeywordsView>(engine);
    };
    const Screen runs = [](RunEngine& engine) {
        return std::make_unique<ui::HistoryView>(engine);
    };
    // The result is dropped: this run only pays the first-use costs so that round 0 is not slower
    // than the others.
    startUp(empty, prefs, opening); // warm up fonts and styles

    QList<double> idleRatios, runsRatios, stalls, runsScreenStalls;
    QList<double> fullIdle, emptyIdle, fullRuns;
    // Each round measures empty and full history back to back, so ratios are formed within a round
    // and a slow spell of the machine lands on both sides.
    for (int round = 0; round < kRounds; ++round) {
        const Start e = startUp(empty, prefs, opening);
        const Start f = startUp(full, prefs, opening);
        runsScreenStalls.append(startUp(full, prefs, runs).stallMs);
        idleRatios.append(f.idleMs / e.idleMs);
        runsRatios.append(f.runsMs / e.runsMs);
        stalls.append(f.stallMs);
        fullIdle.append(f.idleMs);
        emptyIdle.append(e.idleMs);
        fullRuns.append(f.runsMs);
    }
    // Sorting puts each median at index mid and gives line() the minimum and maximum at the ends.
    for (QList<double>* l :
         {&idleRatios, &runsRatios, &stalls, &runsScreenStalls, &fullIdle, &emptyIdle, &fullRuns})
        std::sort(l->begin(), l->end());
    const int mid = kRounds / 2;
    std::printf("start-up, %d runs x %d ids: idle after %.1f ms (empty history %.1f ms); runs shown after "
                "%.1f ms; longest UI stall %.1f ms (medians of %d rounds)\n",
                kRuns, kMatched, fullIdle[mid], emptyIdle[mid], fullRuns[mid], stalls[mid], kRounds);
    // The verdict uses the median of per-round ratios, not fullIdle[mid] / emptyIdle[mid]; the two
    // can differ. For example, a ratio median of 1.25, as from 30 ms against 24 ms, holds the 1.5x
    // target.
    line(QStringLiteral("start-up to idle, 1000-run vs empty history"), fullIdle[mid], emptyIdle[mid], "ms",
         "<= 1.5x", idleRatios[mid] <= 1.5, idleRatios, "");
    // This figure has no target, so it is printed as holding.
    line(QStringLiteral("start-up until the 1000 runs are shown, vs empty"), fullRuns[mid], -1, "ms", "-",
         true, runsRatios, "");
    line(QStringLiteral("start-up with 1000 runs, longest UI stall"), stalls[mid], -1, "ms", "<= 50 ms",
         stalls[mid] <= 50, stalls, " ms");
    line(QStringLiteral("start-up on the runs screen with 1000 runs, longest UI stall"),
         runsScreenStalls[mid], -1, "ms", "<= 50 ms", runsScreenStalls[mid] <= 50, runsScreenStalls, " ms");
    return 0;
}
