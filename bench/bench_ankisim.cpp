// How fast the simulated collection loads and searches the demo collection
// (30,000 notes): findCards through the Collection API, no HTTP.
//
// Prints human-readable lines and, per figure, one machine-readable line:
// BENCH<TAB>name<TAB>value<TAB>reference<TAB>unit<TAB>target<TAB>holds

#include "ankisim/Collection.h"
#include "demodata/DemoData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Sorts its own copy and takes the middle value, or the mean of the two middle values for an even
// count: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives (2 + 3) / 2 = 2.5. An empty list returns 0
// before any indexing.
double medianOf(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall-clock time of one call, converted from nanoseconds so that searches under a millisecond
// keep their fraction.
double timeMs(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A literal deck or tag name as a search term (backslash, *, _ and " escaped,
// quoted when it has a space or a bracket).
QString term(const QString& key, const QString& value) {
    // Backslash is escaped first, because escaping it later would double the backslashes the other
    // replacements add. For example, "a_b c" becomes "a\_b c", then "tag:a\_b c", and is then
    // quoted because of the space.
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'*', QStringLiteral("\\*"))
        .replace(u'_', QStringLiteral("\\_"))
        .replace(u'"', QStringLiteral("\\\""));
    const QString t = key + u':' + v;
    // The test runs on the escaped value. A value that starts with a minus is quoted as well.
    const bool quote = v.contains(u' ') || v.contains(u'(') || v.contains(u')') || v.startsWith(u'-');
    return quote ? u'"' + t + u'"' : t;
}

// Prints the readable line and then the tab-separated BENCH line. Without a target, both the
// target column and the holds column are "-"; with one, holds is "yes" when the value is at most
// the target.
void report(const char* name, double value, const char* reference, const char* unit,
            std::optional<double> target, const char* what) {
    std::printf("%-44s %10.3f %s  (%s)\n", name, value, unit, what);
    const QString targetText =
        target ? QStringLiteral("<= %1 %2").arg(*target).arg(QString::fromUtf8(unit)) : QStringLiteral("-");
    const char* holds = target ? (value <= *target ? "yes" : "no") : "-";
    std::printf("BENCH\t%s\t%.3f\t%s\t%s\t%s\t%s\n", name, value, reference, unit, qPrintable(targetText),
                holds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int noteCount = 30000;
    const QByteArray json = demodata::generateCollectionJson(noteCount);
    std::printf("demo collection: %d notes, %.1f MB of JSON\n", noteCount, double(json.size()) / 1e6);

    QList<double> loads;
    std::optional<ankisim::Collection> loaded;
    // Runs three timed loads, each replacing the previous collection, so after the loop the
    // optional holds a value and the dereference below is defined.
    for (int i = 0; i < 3; ++i)
        loads.append(timeMs([&] { loaded = ankisim::Collection::fromJson(json); }));
    const ankisim::Collection& col = *loaded;
    std::printf("loaded: %d notes, %d cards, %lld decks\n", col.noteCount(), col.cardCount(),
                qlonglong(col.deckNames().size()));

    // Deck and tag: for tags of the vocabulary that cards carry, the top-level
    // deck of such a card.
    QStringList deckTagQueries;
    const QStringList vocabulary = demodata::tagVocabulary();
    // Samples the vocabulary at a stride of about a fortieth of its size, never zero. With 400
    // tags the stride is 10, and indices 0, 10, 20 and so on are tried until 20 queries exist.
    // Tags no card carries are skipped, so fewer than 20 queries can result.
    const qsizetype step = std::max<qsizetype>(1, vocabulary.size() / 40);
    for (qsizetype i = 0; i < vocabulary.size() && deckTagQueries.size() < 20; i += step) {
        const QString tag = term(QStringLiteral("tag"), vocabulary[i]);
        const QList<qint64> cards = col.findCards(tag);
        if (cards.isEmpty())
            continue;
        // Cutting the deck path at its first "::" turns "A::B::C" into "A", so the deck clause
        // names the top-level deck that holds the card.
        const QString root = col.deckOf(cards.first()).section(QStringLiteral("::"), 0, 0);
        deckTagQueries.append(term(QStringLiteral("deck"), root) + u' ' + tag);
    }

    // The same deck and tag clauses as the program writes them in a searches
    // text (quoted, `_` left as typed, so Anki reads it as a one-character
    // wildcard), plus broad parent tags that cover hundreds of notes each.
    QStringList programQueries;
    for (qsizetype i = 0; i < vocabulary.size() && programQueries.size() < 20; i += step) {
        const QString tag = vocabulary[i];
        // The existence test uses the escaped term, while the query built below keeps the raw tag.
        if (col.findCards(term(QStringLiteral("tag"), tag)).isEmpty())
            continue;
        programQueries.append(QStringLiteral("deck:\"Velmar Step Deck\" tag:\"%1\"").arg(tag));
    }
    QStringList broadQueries;
    for (const QString& parent :
         {QStringLiteral("#VM_Step1_v12::#B&B::Cardio"), QStringLiteral("#VM_Step1_v12::#B&B"),
          QStringLiteral("#VM_Step1_v12"), QStringLiteral("#VM_Step2_v12::#B&B::Renal")})
        broadQueries.append(QStringLiteral("deck:\"Velmar Step Deck\" tag:\"%1\"").arg(parent));

    // Quoted phrases: two neighbouring words of the first field of notes spread
    // over the collection.
    QStringList phraseQueries;
    // Removes HTML tags, cloze openers such as {{c1::, closing braces, leftover "::" and named
    // entities. Each is replaced by a space so that the words on either side stay apart.
    static const QRegularExpression markup(QStringLiteral(R"(<[^>]*>|\{\{c\d+::|\}\}|::|&[a-z]+;)"));
    // Matches the first pair of adjacent words that each have at least three ASCII letters and are
    // separated by one space. Notes without such a pair add no query.
    static const QRegularExpression words(QStringLiteral(R"(\b([A-Za-z]{3,}) ([A-Za-z]{3,})\b)"));
    const QList<qint64> noteIds = col.noteIds();
    for (qsizetype i = 0; i < noteIds.size() && phraseQueries.size() < 20;
         i += std::max<qsizetype>(1, noteIds.size() / 40)) {
        QString text = col.note(noteIds[i])->fieldValues.value(0);
        text.replace(markup, QStringLiteral(" "));
        const QRegularExpressionMatch m = words.match(text);
        if (m.hasMatch())
            phraseQueries.append(u'"' + m.captured(1) + u' ' + m.captured(2) + u'"');
    }

    // The median is taken over every timing of every query; 20 queries at 15 rounds give 300
    // samples. Hits are counted only in the first round, so the total is cards found by the query
    // list once, not multiplied by the rounds.
    auto measure = [&col](const QStringList& queries, int rounds, qsizetype* hits) {
        QList<double> times;
        *hits = 0;
        for (const QString& q : queries) {
            for (int r = 0; r < rounds; ++r) {
                QList<qint64> found;
                times.append(timeMs([&] { found = col.findCards(q); }));
                if (r == 0)
                    *hits += found.size();
            }
        }
        return medianOf(times);
    };

    // Only the deck-and-tag and phrase lists are checked here. The broad list is built from a
    // fixed set of four parent tags.
    if (deckTagQueries.isEmpty() || phraseQueries.isEmpty()) {
        std::fprintf(stderr, "bench_ankisim: the demo collection gave no queries to time\n");
        return 1;
    }
    qsizetype deckTagHits = 0, phraseHits = 0, programHits = 0, broadHits = 0, fieldHits = 0;
    const double deckTag = measure(deckTagQueries, 15, &deckTagHits);
    const double programTag = measure(programQueries, 15, &programHits);
    const double broadTag = measure(broadQueries, 5, &broadHits);
    const double phrase = measure(phraseQueries, 5, &phraseHits);
    QStringList fieldQueries;
    for (const QString& q : phraseQueries)
        fieldQueries.append(
            QStringLiteral("deck:\"Velmar Step Deck\" \"Text:*%1*\"").arg(q.mid(1, q.size() - 2)));
    const double fieldPhrase = measure(fieldQueries, 5, &fieldHits);
    std::printf("e.g. %s\n     %s\n", qPrintable(deckTagQueries.first()), qPrintable(phraseQueries.first()));

    // Targets are in the figure's unit: 1500 ms for a load, 5 ms for each tag search and 10 ms for
    // each phrase or field search. The reference column is "-" because this program measures no
    // floor.
    report("simulator: load the demo collection", medianOf(loads), "-", "ms", 1500.0,
           "Collection::fromJson, median of 3");
    report("simulator: findCards deck + tag (median)", deckTag, "-", "ms", 5.0,
           qPrintable(QStringLiteral("median over %1 queries, %2 cards found")
                          .arg(deckTagQueries.size())
                          .arg(deckTagHits)));
    report("simulator: findCards deck + tag as written (median)", programTag, "-", "ms", 5.0,
           qPrintable(QStringLiteral("`_` unescaped; median over %1 queries, %2 cards found")
                          .arg(programQueries.size())
                          .arg(programHits)));
    report("simulator: findCards deck + broad parent tag (median)", broadTag, "-", "ms", 5.0,
           qPrintable(QStringLiteral("median over %1 parent tags, %2 cards found")
                          .arg(broadQueries.size())
                          .arg(broadHits)));
    report("simulator: findCards deck + Text: phrase (median)", fieldPhrase, "-", "ms", 10.0,
           qPrintable(QStringLiteral("median over %1 queries, %2 cards found")
                          .arg(fieldQueries.size())
                          .arg(fieldHits)));
    report("simulator: findCards quoted phrase (median)", phrase, "-", "ms", 10.0,
           qPrintable(QStringLiteral("median over %1 queries, %2 cards found")
                          .arg(phraseQueries.size())
                          .arg(phraseHits)));
    return 0;
}
