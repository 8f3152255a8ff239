// Showing the result of a check on the Review & Run screen: the longest stall
// of the UI thread, with a 1 ms heartbeat, while a 300- and a 1,000-line
// result is put on the screen and painted (offscreen).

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

using namespace quillon;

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

double longestStallShowing(ui::CustomKeywordsView& view, RunEngine& engine, const Shown& shown) {
    engine.setCustomKeywordsText(shown.text);
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();

    QElapsedTimer sinceBeat;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceBeat.nsecsElapsed()) / 1e6);
        sinceBeat.restart();
    });
    sinceBeat.start();
    heartbeat.start(1);
    // As a finished check hands its outcome to the screen: from the event loop.
    QTimer::singleShot(5, &view, [&] { view.setPreviewForTesting(shown.outcome, shown.text); });
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    heartbeat.stop();
    view.setPreviewForTesting(std::nullopt, QString());
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    for (const int lines : {300, 1000}) {
        const Shown shown = checkOf(lines);
        QList<double> stalls;
        for (int round = 0; round < 3; ++round)
            stalls.append(longestStallShowing(view, engine, shown));
        std::sort(stalls.begin(), stalls.end());
        const double median = stalls[1];
        const bool holds = median <= 50.0;
        const QString name = QStringLiteral("showing a %1-line check, longest UI stall").arg(lines);
        std::printf("%s: %.1f ms (min %.1f, max %.1f; target <= 50 ms: %s)\n", qPrintable(name), median,
                    stalls.first(), stalls.last(), holds ? "holds" : "MISSED");
        std::printf("BENCH\t%s\t%.1f\t-\tms\t<= 50 ms\t%s\t%.1f/%.1f/%.1f ms\n", qPrintable(name), median,
                    holds ? "yes" : "no", stalls.first(), median, stalls.last());
    }
    return 0;
}
