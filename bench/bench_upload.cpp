// Matching quality of an upload over the labelled lecture decks: each deck is
// uploaded (concepts found on this computer), its searches are checked against
// the simulator, and the matched cards are compared with the cards of the
// notes the lecture really covers. The same is done for searches rendered from
// the ground-truth concepts, which bounds what any concept finder can reach.
//
// The finder's thresholds were tuned on the first decks only; the figures
// with targets are those of the decks it was not tuned on.

#include "ankisim/Collection.h"
#include "ankisim/Server.h"
#include "async/WaitFor.h"
#include "concepts/OfflineConceptFinder.h"
#include "demodata/DemoData.h"
#include "demodata/LectureDecks.h"
#include "engine/RunEngine.h"
#include "tags/ConceptRenderer.h"
#include "tags/TagPreFilter.h"

#include "DeckFixtures.h"
#include "SimulatorThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace quillon;

namespace {

constexpr int kTunedOn = 8; // decks 1 to 8

struct Quality {
    double recall = 0;
    double precision = 0;
};

Quality quality(const QSet<qint64>& matched, const QSet<qint64>& truth) {
    const double hit = double(QSet<qint64>(matched).intersect(truth).size());
    return {truth.isEmpty() ? 1.0 : hit / double(truth.size()),
            matched.isEmpty() ? 0.0 : hit / double(matched.size())};
}

QSet<qint64> matchedCards(RunEngine& engine) {
    auto check = engine.dryRunCustomKeywords();
    waitFor(check, std::chrono::minutes(5));
    const MatchOutcome outcome = check.result();
    return QSet<qint64>(outcome.matchedCardIDs.begin(), outcome.matchedCardIDs.end());
}

struct Averages {
    Quality sum;
    int count = 0;
    void add(Quality q) {
        sum.recall += q.recall;
        sum.precision += q.precision;
        ++count;
    }
    double recall() const { return count ? sum.recall / count : 0; }
    double precision() const { return count ? sum.precision / count : 0; }
};

void bench(const char* name, double value, double target) {
    std::printf("BENCH\t%s\t%.3f\t-\t\t>= %.2f\t%s\n", name, value, target, value >= target ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SimulatorThread sim(ankisim::Collection::fromJson(demodata::generateCollectionJson()));

    QTemporaryDir dir;
    const QString deckDir = dir.filePath(QStringLiteral("lectures"));
    const QList<demodata::LectureDeck> decks = demodata::generateLectureDecks();
    QString error;
    if (!demodata::writeLectureDecks(deckDir, decks, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    EngineConfig config;
    config.dataDir = dir.filePath(QStringLiteral("data"));
    config.settingsFile = dir.filePath(QStringLiteral("prefs.ini"));
    config.ankiEndpoint = sim.url();
    RunEngine engine(config);
    if (!engine.tagPreFilter()) {
        std::fprintf(stderr, "no tag list\n");
        return 1;
    }
    const OfflineConceptFinder finder(engine.tagPreFilter()->allTags());

    Averages tunedOffline, heldOffline, truthRendering;
    std::fprintf(stderr, "%-48s %7s %7s   %7s %7s\n", "lecture", "recall", "prec.", "truth r", "truth p");
    for (qsizetype i = 0; i < decks.size(); ++i) {
        const demodata::LectureDeck& deck = decks[i];
        const QList<qint64> notes = demodata::noteIdsForTopics(deck.truthTopicNames);
        QStringList nids;
        for (qint64 id : notes)
            nids.append(QString::number(id));
        auto truthTask = engine.client().findCards(QStringLiteral("nid:") + nids.join(QLatin1Char(',')));
        waitFor(truthTask);
        const IdList truthIds = truthTask.result();
        const QSet<qint64> truth(truthIds.begin(), truthIds.end());

        auto upload = engine.uploadLectures({{QDir(deckDir).filePath(deck.fileName), deck.title}}, {}, {});
        waitFor(upload, std::chrono::minutes(2));
        const Quality offline = quality(matchedCards(engine), truth);
        (i < kTunedOn ? tunedOffline : heldOffline).add(offline);

        const LectureConcepts truthConcepts{deck.title, finder.conceptsForTopics(deck.truthTopics)};
        engine.setCustomKeywordsText(
            renderSearches({truthConcepts}, engine.tagPreFilter().get(), engine.destinationDeck()));
        const Quality rendered = quality(matchedCards(engine), truth);
        truthRendering.add(rendered);

        std::fprintf(stderr, "%-48s %7.3f %7.3f   %7.3f %7.3f%s\n", qPrintable(deck.fileName.left(48)),
                     offline.recall, offline.precision, rendered.recall, rendered.precision,
                     i < kTunedOn ? "  (tuned on)" : "");
    }
    std::fprintf(stderr, "offline finder on the %d tuning decks: recall %.3f, precision %.3f\n",
                 tunedOffline.count, tunedOffline.recall(), tunedOffline.precision());

    // The longest the event loop waits between two ticks while a 300-page PDF
    // is read and its concepts found: what a window would freeze for.
    {
        QList<QStringList> pages;
        // The decks' slides over and over, each page numbered so that no line
        // repeats on every page.
        while (pages.size() < 300)
            for (const demodata::LectureDeck& deck : decks)
                for (const QStringList& slide : deck.slides)
                    if (pages.size() < 300)
                        pages.append(slide + QStringList{QStringLiteral("Page note %1").arg(pages.size())});
        const QString big = dir.filePath(QStringLiteral("big.pdf"));
        QFile file(big);
        if (!file.open(QIODevice::WriteOnly) || file.write(quillon::testing::textPdf(pages)) < 0)
            return 1;
        file.close();
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        auto upload = engine.uploadLectures({{big, QStringLiteral("Big")}}, {}, {});
        waitFor(upload, std::chrono::minutes(2));
        ticker.stop();
        std::fprintf(stderr, "300-page PDF: %s in %lld ms\n", qPrintable(engine.statusMessage().left(60)),
                     clock.elapsed());
        std::printf("BENCH\tupload: longest UI stall, 300-page PDF\t%lld\t-\tms\t<= 50 ms\t%s\n", longest,
                    longest <= 50 ? "yes" : "no");
    }

    bench("upload: offline finder recall (held-out decks)", heldOffline.recall(), 0.90);
    bench("upload: offline finder precision (held-out decks)", heldOffline.precision(), 0.80);
    bench("upload: ground-truth concepts recall", truthRendering.recall(), 0.95);
    bench("upload: ground-truth concepts precision", truthRendering.precision(), 0.90);
    return 0;
}
