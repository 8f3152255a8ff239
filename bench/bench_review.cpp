// Showing the result of a check on the Review & Run screen: the longest stall
// of the UI thread, with a 1 ms heartbeat, while a 300- and a 1,000-line
// result is put on the screen, replaced by a re-check of the same size and
// finally let go, until every row has been built, painted (offscreen) and
// freed. Two floors are measured in the same rounds: the heartbeat's longest
// gap over an idle event loop, and over one that spends each turn on a fixed
// ~3 ms of sorting for as long as the round took; the second is the reference,
// since on a shared or virtual machine a thread that works also waits, and
// that wait is no fault of the screen. With BENCH_TRACE set, each round, each
// gap over 15 ms, each hand-over and each event that took 10 ms or more is
// printed, to tell the screen's own work from the machine's pauses.

#include "Heartbeat.h"
#include "engine/RunEngine.h"
#include "ui/Theme.h"
#include "ui/review/CustomKeywordsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace quillon;
using namespace bench;

namespace {

struct Shown {
    QString text;
    MatchOutcome outcome;
};

Shown checkOf(int lines) {
    Shown shown;
    QStringList text;
    text << QStringLiteral("# --- Benchmark lecture ---");
    for (int i = 0; i < lines; ++i) {
        const QString line =
            QStringLiteral("deck:\"Velmar Step Deck\" tag:\"#VM_Step1_v12::#B&B::Topic_%1::Subtopic\"")
                .arg(i);
        text << line;
        QList<qint64> ids;
        for (int k = 0; k < 20; ++k)
            ids.append(1500000000000LL + i * 20 + k);
        shown.outcome.results.append(KeywordResult{line, ids.size(), QStringLiteral("Benchmark lecture"),
                                                   QueryCategory::dedicatedTag});
        shown.outcome.keywordCardIDs.insert(line, ids);
        shown.outcome.matchedCardIDs.append(ids);
    }
    shown.outcome.matched = shown.outcome.matchedCardIDs.size();
    shown.text = text.join(u'\n');
    return shown;
}

// Each turn sorts the same 60,000 numbers afresh, as long as `ms` lasts.
double busyGapMs(qint64 ms) {
    std::vector<qint64> numbers(60000);
    quint64 x = 88172645463325252ULL;
    for (qint64& n : numbers) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        n = qint64(x >> 1);
    }
    Heartbeat h;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer work;
    work.setInterval(0);
    // Sorted in a buffer made once: the floor should cost the allocator nothing.
    std::vector<qint64> copy(numbers.size());
    QObject::connect(&work, &QTimer::timeout, [&] {
        std::copy(numbers.cbegin(), numbers.cend(), copy.begin());
        std::sort(copy.begin(), copy.end());
        if (clock.hasExpired(ms) || copy.front() > copy.back())
            loop.quit();
    });
    h.start();
    work.start();
    loop.exec();
    h.stop();
    return h.longestGapMs;
}

// Waits until the screen has built every row and freed the ones it replaced,
// then a little longer for the last paint and deferred deletions.
bool settle(ui::CustomKeywordsView& view) {
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (view.resultRowsComplete() || waited.hasExpired(30000))
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    spin(50);
    return view.resultRowsComplete();
}

struct Round {
    double stallMs = 0;
    double busyMs = 0;
    qint64 wallMs = 0;
};

// From the event loop, as a finished check hands its outcome to the screen:
// shown, then replaced by a re-check's outcome, then let go.
void handOver(ui::CustomKeywordsView& view, std::optional<MatchOutcome> outcome, const QString& text) {
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    view.setPreviewForTesting(std::move(outcome), text);
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::fprintf(stderr, "    hand-over: %.1f ms (cpu %.1f)\n", double(t.nsecsElapsed()) / 1e6,
                     threadCpuMs() - cpu);
}

Round showReplaceAndFree(ui::CustomKeywordsView& view, const Shown& shown) {
    Heartbeat heartbeat;
    QElapsedTimer wall;
    wall.start();
    heartbeat.start();
    spin(5);
    handOver(view, shown.outcome, shown.text);
    bool done = settle(view);
    handOver(view, shown.outcome, shown.text);
    done = settle(view) && done;
    handOver(view, std::nullopt, QString());
    done = settle(view) && done;
    heartbeat.stop();
    if (!done)
        std::fprintf(stderr, "bench_review: the rows were not complete after 30 s\n");
    return {heartbeat.longestGapMs, heartbeat.longestBusyMs, wall.elapsed()};
}

QList<double> sorted(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

// With BENCH_TRACE set, names every event that held the thread for 10 ms or more.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !tracing_)
            return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        const bool r = QApplication::notify(receiver, event);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (ms >= 10)
            std::fprintf(stderr, "    event %d to %s '%s': %.1f ms (cpu %.1f)\n", int(event->type()),
                         receiver->metaObject()->className(), qPrintable(receiver->objectName()), ms,
                         threadCpuMs() - cpu);
        --depth_;
        return r;
    }

private:
    int depth_ = 0;
    bool tracing_ = qEnvironmentVariableIsSet("BENCH_TRACE");
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    ui::theme::apply(app);

    QTemporaryDir dir;
    EngineConfig config;
    config.dataDir = dir.path() + QStringLiteral("/data");
    config.settingsFile = dir.path() + QStringLiteral("/prefs.ini");
    config.ankiEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9"));
    config.builtInTagsFile = QString();
    RunEngine engine(config);
    ui::CustomKeywordsView view(engine);
    view.resize(1100, 800);
    view.show();

    constexpr int rounds = 9;
    for (const int lines : {300, 1000}) {
        const Shown shown = checkOf(lines);
        engine.setCustomKeywordsText(shown.text);
        spin(100);
        showReplaceAndFree(view, shown); // warm up fonts, icons and styles
        QList<double> stalls, busy, idle, working;
        for (int round = 0; round < rounds; ++round) {
            idle.append(idleGapMs(300));
            const Round r = showReplaceAndFree(view, shown);
            working.append(busyGapMs(r.wallMs));
            stalls.append(r.stallMs);
            busy.append(r.busyMs);
            if (qEnvironmentVariableIsSet("BENCH_TRACE"))
                std::fprintf(stderr,
                             "round %d: longest stall %.1f ms (busy %.1f) over %lld ms, idle gap %.1f ms, "
                             "working loop's gap %.1f ms\n",
                             round, r.stallMs, r.busyMs, r.wallMs, idle.last(), working.last());
        }
        const auto over50 = [](const QList<double>& gaps) {
            return std::count_if(gaps.cbegin(), gaps.cend(), [](double g) { return g > 50.0; });
        };
        const QList<double> s = sorted(stalls), b = sorted(busy), i = sorted(idle), w = sorted(working);
        const int mid = rounds / 2;
        // Judged on the median round, as every repeated figure in the table
        // is: on a virtual machine the host alone pauses a bare spinning loop
        // for 20-60 ms a few times in ten seconds, and a round lasts one or
        // two. The rounds over the line are counted next to the floors' own.
        const bool holds = s[mid] <= 50.0;
        const QString name = QStringLiteral("showing a %1-line check, longest UI stall").arg(lines);
        std::printf("%s: %.1f ms (min %.1f, max %.1f; busy %.1f ms at most; longest gap of an idle loop "
                    "%.1f ms (max %.1f), of a loop of 3 ms sorts %.1f ms (max %.1f); rounds over 50 ms: "
                    "%lld of %d, idle loop %lld, loop of sorts %lld; target <= 50 ms in the median "
                    "round: %s)\n",
                    qPrintable(name), s[mid], s.first(), s.last(), b.last(), i[mid], i.last(), w[mid],
                    w.last(), static_cast<long long>(over50(s)), rounds, static_cast<long long>(over50(i)),
                    static_cast<long long>(over50(w)), holds ? "holds" : "MISSED");
        std::printf("BENCH\t%s\t%.1f\t%.1f\tms\t<= 50 ms\t%s\t%.1f/%.1f/%.1f ms\n", qPrintable(name), s[mid],
                    w[mid], holds ? "yes" : "no", s.first(), s[mid], s.last());
    }
    return 0;
}
