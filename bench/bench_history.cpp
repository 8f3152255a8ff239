// Loading and saving a long run history: 1,000 runs of 5,000 matched cards
// each (half of them newly unsuspended), against Qt's own JSON on the same file.

#include "history/HistoryStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

using namespace quillon;

namespace {

// Builds a synthetic run history in memory and times HistoryStore::save and HistoryStore::load
// against QJsonDocument serialising and parsing the same records. Every figure is the best of
// kRepeats runs. The loaded history must equal the built one, and Qt must parse the saved file
// back into kRuns entries. A hand-written writer must then reproduce the saved file byte for byte
// before five alternating rounds compare the two savers by their medians. Order matters: the save
// runs first, because the load, the Qt parse and the byte comparison all read the file it left
// behind.
constexpr int kRuns = 1000;
constexpr int kMatched = 5000;
constexpr int kRows = 30;
constexpr int kRepeats = 3;

// Gives each run kRows keyword rows cycling through the four categories, and kMatched card ids
// from one shared counter, so no id repeats across runs. Every even-indexed id is also newly
// unsuspended, 2,500 per run. Timestamps step back one hour per run, and the second lecture title
// carries quotes so that string escaping is exercised.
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
            // The counter is advanced before use, so the first id is 1600000000000 + 7919 =
            // 1600000007919 and each later id is 7919 higher.
            const qint64 card = nextCard += 7919;
            r.matchedCardIDs.append(card);
            if (i % 2 == 0)
                r.newlyUnsuspendedCardIDs.append(card);
        }
        // Totals are taken from the lists rather than the constants: 5,000 matched and 2,500
        // unsuspended per run.
        r.totalMatched = r.matchedCardIDs.size();
        r.totalUnsuspended = r.newlyUnsuspendedCardIDs.size();
        r.subdeckSubject = QStringLiteral("Physiology");
        // Every third run is organised and every fifth undone, so both values of each flag reach
        // the encoders; run 0 has both set.
        r.subdecksOrganized = run % 3 == 0;
        r.isUndone = run % 5 == 0;
        history.append(std::move(r));
    }
    return history;
}

// Best of a few runs, in milliseconds: the machine is shared.
double bestMs(const std::function<void()>& work) {
    // Starting at the largest double means the first repeat always becomes the best.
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
    // The target is at most twice Qt's time: 30 ms against 20 ms is 1.50x and holds, 45 ms against
    // 20 ms does not.
    const bool holds = value <= 2 * reference;
    std::printf("%-40s %8.1f ms   (QJsonDocument: %8.1f ms, %.2fx)\n", name, value, reference,
                value / reference);
    // One tab-separated line for collection: name, value, reference, unit, target and verdict.
    std::printf("BENCH\t%s\t%.1f\t%.1f\tms\t<= 2x\t%s\n", name, value, reference, holds ? "yes" : "no");
}

// The floor of a save: the same bytes written by the plainest code, with a
// temporary file, fsync and rename as an atomic save needs.
void plainString(std::string& out, const QString& s) {
    // Escapes the UTF-8 bytes as JSON needs: quote and backslash get a backslash, and bytes below
    // 0x20 get an escape. Bytes of multi-byte characters are tested through their unsigned value,
    // which is at least 0x80, so they pass through unchanged even where char is signed.
    out += '"';
    for (char c : s.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            // Indexed by c - '\b': 8 gives b, 9 t, 10 n, 12 f and 13 r; slot 11 is never read
            // because vertical tab is excluded below.
            static const char* const named = "btn\0fr";
            out += '\\';
            if (c >= '\b' && c <= '\r' && c != '\v')
                out += named[c - '\b'];
            else {
                static constexpr char hex[] = "0123456789abcdef";
                out += "u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            }
        } else {
            out += c;
        }
    }
    out += '"';
}

void plainInteger(std::string& out, qint64 n) {
    char digits[24];
    // to_chars writes the decimal digits with no terminator and returns their end; 24 bytes hold
    // any 64-bit value, whose longest form with sign is 20 characters.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Comma-separated with no spaces; an empty list gives [].
void plainIds(std::string& out, const IdList& ids) {
    out += '[';
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            out += ',';
        plainInteger(out, ids[i]);
    }
    out += ']';
}

std::string plainEncode(const QList<RunRecord>& history) {
    std::string out;
    // Reserves 120u << 20 = 125,829,120 bytes up front so the appends do not reallocate while the
    // history is encoded.
    out.reserve(120u << 20);
    out += '[';
    for (qsizetype i = 0; i < history.size(); ++i) {
        const RunRecord& r = history[i];
        // Key order and spacing have to match HistoryStore's output exactly, because main compares
        // the two files byte for byte. Every key except error is written even when it holds its
        // default value.
        out += i ? ",{\"id\":" : "{\"id\":";
        plainString(out, canonicalUuid(r.id));
        out += ",\"timestamp\":";
        plainString(out, r.timestamp.toUTC().toString(Qt::ISODate));
        out += ",\"sourceFile\":";
        plainString(out, r.sourceFile);
        out += ",\"lectureDate\":";
        plainString(out, r.lectureDate);
        out += ",\"lectures\":[";
        for (qsizetype j = 0; j < r.lectures.size(); ++j) {
            if (j)
                out += ',';
            plainString(out, r.lectures[j]);
        }
        out += "],\"keywordResults\":[";
        for (qsizetype j = 0; j < r.keywordResults.size(); ++j) {
            const KeywordResult& row = r.keywordResults[j];
            out += j ? ",{\"keyword\":" : "{\"keyword\":";
            plainString(out, row.keyword);
            out += ",\"matchedCount\":";
            plainInteger(out, row.matchedCount);
            out += ",\"lectureTitle\":";
            plainString(out, row.lectureTitle);
            out += ",\"category\":";
            plainString(out, queryCategoryName(row.category));
            out += '}';
        }
        out += "],\"totalMatched\":";
        plainInteger(out, r.totalMatched);
        out += ",\"totalUnsuspended\":";
        plainInteger(out, r.totalUnsuspended);
        out += ",\"lowYieldSuspended\":";
        plainInteger(out, r.lowYieldSuspended);
        out += ",\"newlyUnsuspendedCardIDs\":";
        plainIds(out, r.newlyUnsuspendedCardIDs);
        out += ",\"matchedCardIDs\":";
        plainIds(out, r.matchedCardIDs);
        out += r.isUndone ? ",\"isUndone\":true" : ",\"isUndone\":false";
        out += ",\"subdeckSubject\":";
        plainString(out, r.subdeckSubject);
        out += ",\"subdeckObjective\":";
        plainString(out, r.subdeckObjective);
        out += r.subdecksOrganized ? ",\"subdecksOrganized\":true" : ",\"subdecksOrganized\":false";
        if (!r.error.isEmpty()) {
            out += ",\"error\":";
            plainString(out, r.error);
        }
        out += '}';
    }
    out += ']';
    return out;
}

// Writes to the target path plus ".tmp", loops until partial writes have covered every byte, then
// fsyncs, closes and renames over the target. Any failing step returns false.
bool plainSave(const QString& path, const QList<RunRecord>& history) {
    const std::string bytes = plainEncode(history);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write that returns zero is treated as a failure, since retrying it would not advance
        // done.
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    const bool ok = ::fsync(fd) == 0;
    // close always runs because it is evaluated first; the rename happens only if both close and
    // fsync succeeded, so otherwise the target keeps its previous bytes.
    return ::close(fd) == 0 && ok && ::rename(temporary.constData(), target.constData()) == 0;
}

// Returns an empty array when the file cannot be opened, which never equals the saved bytes.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    // The save is called before the && so that it runs on every repeat; one failed repeat leaves
    // saved false.
    const double save = bestMs([&] { saved = HistoryStore::save(path, history) && saved; });
    if (!saved) {
        std::fprintf(stderr, "saving failed\n");
        return 1;
    }

    // The array is built outside the timer, so bareSerialize measures only the compact
    // serialisation.
    QJsonArray array;
    for (const RunRecord& r : history)
        array.append(r.toJson());
    qsizetype qtBytes = 0;
    const double bareSerialize =
        bestMs([&] { qtBytes = QJsonDocument(array).toJson(QJsonDocument::Compact).size(); });

    QList<RunRecord> loaded;
    const double load = bestMs([&] { loaded = HistoryStore::load(path); });
    // The round trip must be exact, compared with RunRecord equality.
    if (loaded != history) {
        std::fprintf(stderr, "the loaded history differs from the saved one\n");
        return 1;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // These are the bytes of the last save, used both for Qt's parse and for the plain writer's
    // comparison.
    const QByteArray bytes = file.readAll();
    qsizetype parsed = 0;
    const double bareParse = bestMs([&] { parsed = QJsonDocument::fromJson(bytes).array().size(); });
    // A file Qt cannot parse yields an empty array, so the count of 0 stops the run here.
    if (parsed != kRuns) {
        std::fprintf(stderr, "QJsonDocument could not read the saved file\n");
        return 1;
    }

    std::printf("history of %d runs x %d matched card ids (+%d newly unsuspended), %d rows each: "
                "file %.1f MB (Qt writes %.1f MB), best of %d\n",
                kRuns, kMatched, kMatched / 2, kRows, bytes.size() / 1e6, qtBytes / 1e6, kRepeats);
    report("history load (1000 runs x 5000 ids)", load, bareParse);
    report("history save (1000 runs x 5000 ids)", save, bareSerialize);

    // Against the plainest writer of the same bytes, round by round.
    const QString plainPath = dir.filePath(QStringLiteral("plain.json"));
    // Equal bytes make the rounds below a comparison of two writers of identical output.
    if (!plainSave(plainPath, history) || contents(plainPath) != bytes) {
        std::fprintf(stderr, "the plain writer's bytes differ from the saved file\n");
        return 1;
    }
    QList<double> ratios, saves, plains;
    // The two writers alternate inside each round so that both meet the same machine conditions;
    // return values are not checked here.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        HistoryStore::save(path, history);
        const double ours = t.nsecsElapsed() / 1e6;
        t.restart();
        plainSave(plainPath, history);
        const double plain = t.nsecsElapsed() / 1e6;
        saves.append(ours);
        plains.append(plain);
        ratios.append(ours / plain);
    }
    // Each list is sorted on its own, so index 2 is the median of five, but the median save,
    // median plain and median ratio may come from different rounds.
    std::sort(ratios.begin(), ratios.end());
    std::sort(saves.begin(), saves.end());
    std::sort(plains.begin(), plains.end());
    std::printf("history save vs plain writer: %.1f ms vs %.1f ms (median of 5)\n", saves[2], plains[2]);
    std::printf("BENCH\thistory save vs plain writer, same bytes, fsync + rename\t%.1f\t%.1f\tms\t<= "
                "1.2x\t%s\t%.2f/%.2f/%.2f\n",
                saves[2], plains[2], ratios[2] <= 1.2 ? "yes" : "no", ratios.first(), ratios[2],
                ratios.last());
    return 0;
}
