/*
 * Generates lecture slide decks about the medical topics, as PPTX files or text PDFs, and writes
 * them to a folder together with an index of the topics each deck covers. generateLectureDecks
 * draws from its own seeded stream, picking topics per system and laying out a fixed sequence of
 * slides. pptxBytes and pdfBytes render one deck, and writeLectureDecks saves every deck before
 * writing lectures.json. noteIdsForTopics replays the collection generator's per-note streams,
 * which ties a deck's topics to the note ids in the generated collection.
 */
#include "LectureDecks.h"

#include "DeckFixtures.h"
#include "MedicalTopics.h"
#include "Rng.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace demodata {

namespace {

using namespace detail;

// The decks draw from one stream of their own, so they do not depend on how many notes the
// collection has.
constexpr std::uint64_t kLectureSeed = 0x1EC7DECC5ULL;
// The collection's seed and stride; a note's topic is the first draw of its stream.
constexpr std::uint64_t kCollectionSeed = 0x51A7E5DEC0DEULL;
// Must equal DemoData.cpp's first note id, just as the seed above and the stride in
// noteIdsForTopics must match DemoData.cpp. Otherwise the ids returned would belong to notes of
// other topics.
constexpr qint64 kFirstNoteId = 1500000000001;

const char* const kLecturers[] = {"Dr. Amelia Hart, MD",    "Dr. Rafael Ortiz, MD, PhD",
                                  "Prof. Nadia Kowal, PhD", "Dr. Samuel Okafor, MD",
                                  "Dr. Ingrid Larsen, MD",  "Dr. Priya Raman, DO"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The leaf is the last "::" component with underscores turned into spaces; for example
// "A::Valve_Disease" becomes "Valve Disease".
QString leafOf(const Topic& topic) {
    const QString path = QString::fromUtf8(topic.path);
    const qsizetype at = path.lastIndexOf(QLatin1String("::"));
    QString leaf = at < 0 ? path : path.mid(at + 2);
    return leaf.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Changes only the first character; the rest keeps its case.
QString capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Counts as an abbreviation when it has no space, at least two upper-case letters and at most
// eight characters. "DKA" qualifies; "Sepsis" has only one capital, so it does not.
bool isAbbreviation(const QString& leaf) {
    int upper = 0;
    for (const QChar c : leaf)
        upper += c.isUpper() ? 1 : 0;
    return !leaf.contains(QLatin1Char(' ')) && upper >= 2 && leaf.size() <= 8;
}

// How a slide names the topic: its name, with the deck's short name defined
// beside it when that is an abbreviation, or put in front when the name does
// not say it.
QString slideName(const Topic& topic) {
    // Example: leaf "DKA" with name "diabetic ketoacidosis" gives "Diabetic ketoacidosis (DKA)". A
    // leaf equal to the name, ignoring case, falls through to the checks below.
    const QString name = QString::fromUtf8(topic.name);
    const QString leaf = leafOf(topic);
    if (isAbbreviation(leaf) && leaf.compare(name, Qt::CaseInsensitive) != 0)
        return capitalised(name) + QLatin1String(" (") + leaf + QLatin1Char(')');
    // Hyphens become spaces on both sides, so a leaf "Beta blockers" is found inside the name
    // "beta-blockers".
    QString spaced = leaf;
    spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
    QString plainName = name;
    plainName.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (plainName.contains(spaced, Qt::CaseInsensitive))
        return capitalised(name);
    // The name does not contain the leaf, so the leaf is put in front, as in "Heart failure:
    // cardiac decompensation".
    return leaf + QLatin1String(": ") + name;
}

QString withoutCloze(QString text) {
    // Replaces each {{cN::answer}} or {{cN::answer::hint}} with just the answer. The lazy group
    // keeps two clozes on one line apart.
    static const QRegularExpression cloze(QStringLiteral("\\{\\{c\\d+::(.*?)(::[^}]*)?\\}\\}"));
    text.replace(cloze, QStringLiteral("\\1"));
    return text;
}

// Three labelled lines per kind. Concept uses fact1 to fact3, while the other kinds use fact1,
// fact2 and fact4; secondFact covers the fact left over. Null or empty facts produce no line.
QStringList factLines(const Topic& t) {
    struct Label {
        const char* label;
        const char* fact;
    };
    std::vector<Label> labels;
    switch (t.kind) {
    case TopicKind::Disease:
        labels = {
            {"Presentation", t.fact1}, {"Risk factors and causes", t.fact2}, {"Pathophysiology", t.fact4}};
        break;
    case TopicKind::Drug:
        labels = {{"Class", t.fact1}, {"Mechanism", t.fact2}, {"Indications", t.fact4}};
        break;
    case TopicKind::Microbe:
        labels = {{"Microbiology", t.fact1}, {"Diseases", t.fact2}, {"Virulence", t.fact4}};
        break;
    case TopicKind::Concept:
        labels = {{"Definition", t.fact1}, {"Increased by", t.fact2}, {"Decreased by", t.fact3}};
        break;
    }
    QStringList lines;
    for (const Label& l : labels)
        if (l.fact && *l.fact)
            lines.append(QLatin1String(l.label) + QLatin1String(": ") + QString::fromUtf8(l.fact));
    return lines;
}

// Returns an empty string when the fact is missing, and the caller then adds no line.
QString secondFact(const Topic& t) {
    switch (t.kind) {
    case TopicKind::Disease:
        return t.fact3 && *t.fact3 ? QLatin1String("Management: ") + QString::fromUtf8(t.fact3) : QString();
    case TopicKind::Drug:
        return t.fact3 && *t.fact3 ? QLatin1String("Adverse effects: ") + QString::fromUtf8(t.fact3)
                                   : QString();
    case TopicKind::Microbe:
        return t.fact3 && *t.fact3 ? QLatin1String("Treatment: ") + QString::fromUtf8(t.fact3) : QString();
    case TopicKind::Concept:
        return t.fact4 && *t.fact4 ? QLatin1String("Clinical relevance: ") + QString::fromUtf8(t.fact4)
                                   : QString();
    }
    // Reached only when kind holds a value that none of the cases names.
    return {};
}

// Lower-cases the text, turns every character that is not a letter or digit into '_', collapses
// runs of '_' and keeps at most 40 characters. "Asthma, COPD and PE" becomes "asthma_copd_and_pe".
QString slug(const QString& text) {
    QString out;
    for (const QChar c : text.toLower())
        out.append(c.isLetterOrNumber() ? c : QLatin1Char('_'));
    static const QRegularExpression runs(QStringLiteral("_+"));
    return out.replace(runs, QStringLiteral("_")).left(40);
}

// Slides of a text PDF speak Latin-1; anything else is spelled out or dropped.
QString latin1Safe(QString text) {
    // These replacements run before the loop below, so ≥ becomes ">=" instead of '?'.
    text.replace(QChar(0x2265), QLatin1String(">="));
    text.replace(QChar(0x2264), QLatin1String("<="));
    text.replace(QChar(0x2013), QLatin1Char('-'));
    text.replace(QChar(0x2014), QLatin1String(" -- "));
    QString out;
    for (const QChar c : text)
        out.append(c.unicode() < 0x100 ? c : QLatin1Char('?'));
    return out;
}

} // namespace

QList<LectureDeck> generateLectureDecks(int count) {
    const auto topics = medicalTopics();
    const auto pearlList = pearls();
    const auto systems = medicalSystems();

    // Topics by system, leaving out those whose leaf repeats elsewhere or is
    // another topic's ancestor: a lecture on one must not silently cover another.
    QHash<QString, int> leafUses;
    QSet<QString> ancestors;
    for (const Topic& t : topics) {
        ++leafUses[leafOf(t).toLower()];
        const QStringList parts = QString::fromUtf8(t.path).split(QLatin1String("::"));
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            ancestors.insert(QString(parts[i]).replace(QLatin1Char('_'), QLatin1Char(' ')).toLower());
    }
    std::vector<std::vector<int>> bySystem(systems.size());
    // A topic is listed under the systems whose name equals its system string. A topic that
    // matches no system is left out.
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const QString leaf = leafOf(topics[i]).toLower();
        if (leafUses.value(leaf) > 1 || ancestors.contains(leaf))
            continue;
        for (std::size_t s = 0; s < systems.size(); ++s)
            if (qstrcmp(systems[s].name, topics[i].system) == 0)
                bySystem[s].push_back(int(i));
    }

    QList<LectureDeck> decks;
    Rng rng(kLectureSeed);
    for (int n = 0; n < count; ++n) {
        // Systems are taken in turn by n, so deck n always covers system n modulo the number of
        // systems.
        const std::size_t s = std::size_t(n) % systems.size();
        // A copy, so the shuffle leaves bySystem unchanged for later decks.
        std::vector<int> pool = bySystem[s];
        // A system with too few eligible topics gets no deck for this n. The result can then hold
        // fewer than count decks, and their file numbers skip that n.
        if (pool.size() < 5)
            continue;
        // Walks positions from the end, swapping each with one drawn by rng.below(i + 1), which
        // shuffles the pool.
        for (std::size_t i = pool.size() - 1; i > 0; --i)
            std::swap(pool[i], pool[std::size_t(rng.below(int(i + 1)))]);
        // Three or four main topics. The next two are the passing topics, which are only mentioned
        // in comparisons.
        const int mainCount = rng.between(3, 4);
        const std::vector<int> main(pool.begin(), pool.begin() + mainCount);
        const std::vector<int> passing(pool.begin() + mainCount, pool.begin() + mainCount + 2);

        LectureDeck deck;
        QStringList leaves;
        for (int t : main)
            leaves.append(leafOf(topics[std::size_t(t)]));
        // Joins the leaves as a list; ["A", "B", "C"] becomes "A, B and C".
        deck.title = leaves.size() == 1 ? leaves.first()
                                        : leaves.mid(0, leaves.size() - 1).join(QLatin1String(", ")) +
                                              QLatin1String(" and ") + leaves.last();
        // Every third deck is a PDF: n = 2, 5, 8 and so on.
        deck.pdf = n % 3 == 2;
        // A two-digit number, the title's slug and the extension. For n = 0 with title "Asthma and
        // COPD", this gives "01_asthma_and_copd.pptx".
        deck.fileName = QStringLiteral("%1_%2.%3")
                            .arg(n + 1, 2, 10, QLatin1Char('0'))
                            .arg(slug(deck.title), deck.pdf ? QStringLiteral("pdf") : QStringLiteral("pptx"));
        for (int t : main) {
            deck.truthTopics.append(leafOf(topics[std::size_t(t)]));
            deck.truthTopicNames.append(QString::fromUtf8(topics[std::size_t(t)].name));
        }
        for (int t : passing)
            deck.passingTopicNames.append(QString::fromUtf8(topics[std::size_t(t)].name));

        // All decks share one stream, so the order of draws (shuffle, count, lecturer, month, day)
        // fixes every later deck too. Changing that order changes them all.
        const QString lecturer = QLatin1String(kLecturers[rng.below(6)]);
        const QString course =
            QStringLiteral("MED %1 %2 Block").arg(500 + int(s) * 3).arg(systems[s].v11Name);
        const QString date =
            QStringLiteral("%1 %2, 2026").arg(QLatin1String(kMonths[rng.below(12)])).arg(rng.between(1, 28));
        // The footer names the lecturer up to the first comma.
        const auto footer = [&](int slideNumber) {
            return course + QLatin1String(" | ") + lecturer.section(QLatin1Char(','), 0, 0) +
                   QLatin1String(" | Slide ") + QString::number(slideNumber);
        };

        // The title slide carries no footer. Each later footer numbers its slide as slides.size()
        // + 1, which is the slide's 1-based position.
        deck.slides.append({deck.title, lecturer, course, date});
        QStringList objectives{QStringLiteral("Learning Objectives")};
        for (int t : main)
            objectives.append(QLatin1String("Describe the key features of ") +
                              QString::fromUtf8(topics[std::size_t(t)].name));
        objectives.append(QLatin1String("Distinguish ") +
                          QString::fromUtf8(topics[std::size_t(main[0])].name) + QLatin1String(" from ") +
                          QString::fromUtf8(topics[std::size_t(passing[0])].name));
        objectives.append(footer(2));
        deck.slides.append(objectives);

        // Each main topic gets two slides: its facts, then its pearls and comparisons.
        for (std::size_t k = 0; k < main.size(); ++k) {
            const Topic& t = topics[std::size_t(main[k])];
            QStringList first{slideName(t)};
            first.append(factLines(t));
            first.append(footer(int(deck.slides.size()) + 1));
            deck.slides.append(first);

            QStringList second{leafOf(t) + QLatin1String(" -- clinical pearls")};
            if (const QString fact = secondFact(t); !fact.isEmpty())
                second.append(fact);
            int added = 0;
            // At most the first two pearls of this topic are added, with their cloze markup
            // removed.
            for (const Pearl& p : pearlList)
                if (qstrcmp(p.topicName, t.name) == 0 && added++ < 2)
                    second.append(withoutCloze(QString::fromUtf8(p.text)));
            // Only the first two main topics mention a passing topic; the first one as a
            // differential, the second as a contrast.
            if (k < passing.size())
                second.append((k == 0 ? QLatin1String("Differential diagnosis includes ")
                                      : QLatin1String("Contrast with ")) +
                              QString::fromUtf8(topics[std::size_t(passing[k])].name) + QLatin1Char('.'));
            second.append(footer(int(deck.slides.size()) + 1));
            deck.slides.append(second);
        }
        QStringList summary{QStringLiteral("Summary")};
        for (int t : main)
            summary.append(leafOf(topics[std::size_t(t)]) +
                           QLatin1String(": recognise it, explain it, treat it"));
        summary.append(footer(int(deck.slides.size()) + 1));
        deck.slides.append(summary);
        // The closing slide has no footer. Its second line is built from the lowercased last word
        // of the lecturer's name before the comma.
        deck.slides.append({QStringLiteral("Questions?"),
                            lecturer.section(QLatin1Char(','), 0, 0).section(QLatin1Char(' '), -1).toLower() +
                                QLatin1String("@med.example.edu")});
        decks.append(deck);
    }
    return decks;
}

// Only the first draw of each note's stream is needed, because DemoData.cpp draws the topic first
// and with the same call. Ids come out in ascending order.
QList<qint64> noteIdsForTopics(const QStringList& topicNames, int noteCount) {
    const auto topics = medicalTopics();
    QSet<int> wanted;
    for (std::size_t i = 0; i < topics.size(); ++i)
        if (topicNames.contains(QString::fromUtf8(topics[i].name)))
            wanted.insert(int(i));
    QList<qint64> ids;
    for (int i = 0; i < noteCount; ++i) {
        Rng rng(kCollectionSeed + std::uint64_t(i) * 0x2545F4914F6CDD1DULL);
        if (wanted.contains(rng.below(int(topics.size()))))
            ids.append(kFirstNoteId + i);
    }
    return ids;
}

// Each slide line becomes its own paragraph.
QByteArray pptxBytes(const LectureDeck& deck) {
    QList<quillon::testing::Paragraphs> slides;
    for (const QStringList& lines : deck.slides) {
        quillon::testing::Paragraphs paragraphs;
        for (const QString& line : lines)
            paragraphs.append(QStringList{line});
        slides.append(paragraphs);
    }
    // libzip writes archives to files only.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.pptx"));
    QByteArray bytes;
    // Returns an empty array when the temporary directory is invalid, or when writing or reading
    // the archive fails. writeLectureDecks treats empty bytes as a failure.
    if (dir.isValid() && quillon::testing::writeZip(path, quillon::testing::simpleDeck(slides))) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    return bytes;
}

QByteArray pdfBytes(const LectureDeck& deck) {
    QList<QStringList> pages;
    for (const QStringList& lines : deck.slides) {
        // PDF text is passed through latin1Safe line by line.
        QStringList safe;
        for (const QString& line : lines)
            safe.append(latin1Safe(line));
        pages.append(safe);
    }
    return quillon::testing::textPdf(pages);
}

bool writeLectureDecks(const QString& folder, const QList<LectureDeck>& decks, QString* error) {
    QDir().mkpath(folder);
    QJsonArray index;
    // QSaveFile writes to a temporary file and commit() replaces the target, so a failed write
    // leaves any earlier file in place. Empty bytes count as a failure, and the error names the
    // file.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QSaveFile file(QDir(folder).filePath(name));
        if (!bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
            file.commit())
            return true;
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    };
    // Stops at the first deck that fails. Decks already written stay on disk, and the index is not
    // written.
    for (const LectureDeck& deck : decks) {
        if (!write(deck.fileName, deck.pdf ? pdfBytes(deck) : pptxBytes(deck)))
            return false;
        index.append(QJsonObject{
            {QStringLiteral("file"), deck.fileName},
            {QStringLiteral("title"), deck.title},
            {QStringLiteral("topics"), QJsonArray::fromStringList(deck.truthTopics)},
            {QStringLiteral("topicNames"), QJsonArray::fromStringList(deck.truthTopicNames)},
            {QStringLiteral("passingTopicNames"), QJsonArray::fromStringList(deck.passingTopicNames)}});
    }
    // The index is written last, so its presence means every deck file was written.
    return write(QStringLiteral("lectures.json"), QJsonDocument(index).toJson());
}

} // namespace demodata
