// Loading and saving a long run history: 1,000 runs of 5,000 matched cards
// each (half of them newly unsuspended), against Qt's own JSON on the same file.

#include "history/HistoryStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

using namespace quillon;

namespace {

constexpr int kRuns = 1000;
constexpr int kMatched = 5000;
constexpr int kRows = 30;
constexpr int kRepeats = 3;

QList<RunRecord> makeHistory() {
    static const QueryCategory categories[] = {QueryCategory::wholeTopic, QueryCategory::dedicatedTag,
                                               QueryCategory::anchoredTag, QueryCategory::textFallback};
    QList<RunRecord> history;
    history.reserve(kRuns);
    qint64 nextCard = 1600000000000;
    for (int run = 0; run < kRuns; ++run) {
        RunRecord r;
        r.id = QUuid::createUuid();
        r.timestamp = QDateTime(QDate(2025, 9, 3), QTime(14, 5, 9), QTimeZone::utc()).addSecs(-3600 * run);
        r.sourceFile = QStringLiteral("Custom keywords");
        const QString lectureA = QStringLiteral("Cardiac Cycle %1").arg(run);
        const QString lectureB = QStringLiteral("Renal \"Tubule\" Physiology %1").arg(run);
        r.lectures = {lectureA, lectureB};
        r.lectureDate = r.lectures.join(QStringLiteral(", "));
        for (int i = 0; i < kRows; ++i)
            r.keywordResults.append(KeywordResult{
                QStringLiteral("\"deck:Velmar Step Deck\" tag:#Velmar::Physiology::Topic_%1*").arg(i),
                qint64(i * 37), i % 2 ? lectureA : lectureB, categories[i % 4]});
        for (int i = 0; i < kMatched; ++i) {
            const qint64 card = nextCard += 7919;
            r.matchedCardIDs.append(card);
            if (i % 2 == 0)
                r.newlyUnsuspendedCardIDs.append(card);
        }
        r.totalMatched = r.matchedCardIDs.size();
        r.totalUnsuspended = r.newlyUnsuspendedCardIDs.size();
        r.subdeckSubject = QStringLiteral("Physiology");
        r.subdecksOrganized = run % 3 == 0;
        r.isUndone = run % 5 == 0;
        history.append(std::move(r));
    }
    return history;
}

// Best of a few runs, in milliseconds: the machine is shared.
double bestMs(const std::function<void()>& work) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void report(const char* name, double value, double reference) {
    const bool holds = value <= 2 * reference;
    std::printf("%-40s %8.1f ms   (QJsonDocument: %8.1f ms, %.2fx)\n", name, value, reference,
                value / reference);
    std::printf("BENCH\t%s\t%.1f\t%.1f\tms\t<= 2x\t%s\n", name, value, reference, holds ? "yes" : "no");
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("history.json"));
    const QList<RunRecord> history = makeHistory();

    bool saved = true;
    const double save = bestMs([&] { saved = HistoryStore::save(path, history) && saved; });
    if (!saved) {
        std::fprintf(stderr, "saving failed\n");
        return 1;
    }

    QJsonArray array;
    for (const RunRecord& r : history)
        array.append(r.toJson());
    qsizetype qtBytes = 0;
    const double bareSerialize =
        bestMs([&] { qtBytes = QJsonDocument(array).toJson(QJsonDocument::Compact).size(); });

    QList<RunRecord> loaded;
    const double load = bestMs([&] { loaded = HistoryStore::load(path); });
    if (loaded != history) {
        std::fprintf(stderr, "the loaded history differs from the saved one\n");
        return 1;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    qsizetype parsed = 0;
    const double bareParse = bestMs([&] { parsed = QJsonDocument::fromJson(bytes).array().size(); });
    if (parsed != kRuns) {
        std::fprintf(stderr, "QJsonDocument could not read the saved file\n");
        return 1;
    }

    std::printf("history of %d runs x %d matched card ids (+%d newly unsuspended), %d rows each: "
                "file %.1f MB (Qt writes %.1f MB), best of %d\n",
                kRuns, kMatched, kMatched / 2, kRows, bytes.size() / 1e6, qtBytes / 1e6, kRepeats);
    report("history load (1000 runs x 5000 ids)", load, bareParse);
    report("history save (1000 runs x 5000 ids)", save, bareSerialize);
    return 0;
}
