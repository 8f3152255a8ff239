/*
 * Produces a fixed JSON collection text of cloze notes built from the medical topic tables.
 * prepared() builds the lookup tables once: each topic's tags, the tag vocabulary, pearls grouped
 * by topic, and the topics each one may be compared with. generateCollectionJson gives every note
 * its own seeded random stream, which picks a topic, a topic to compare it with, an optional
 * pearl, the composed text, the tags and the card count. The JSON is written by hand rather than
 * through QJsonDocument, so key order and byte layout stay the same from run to run.
 */
#include "DemoData.h"

#include "MedicalTopics.h"
#include "NoteTemplates.h"
#include "Rng.h"
#include "TagScheme.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace demodata {

namespace {

using namespace detail;

// The seed, the per-note stride and the first note id are repeated in LectureDecks.cpp, which
// replays these streams to find each note's topic. The two files must agree.
constexpr std::uint64_t kSeed = 0x51A7E5DEC0DEULL;
constexpr qint64 kFirstNoteId = 1500000000001;
constexpr qint64 kFirstCardId = 1600000000001;
constexpr char kDeck[] = "Velmar Step Deck";

// Built once by prepared() and read-only afterwards. The index into every vector is the topic's
// position in medicalTopics().
struct Prepared {
    std::vector<TopicTags> tags;
    QStringList vocabulary;
    std::vector<std::vector<const Pearl*>> pearlsByTopic;
    // topic -> the topics it may be compared with: same system and kind when
    // there are any, else the same kind anywhere
    std::vector<std::vector<int>> comparable;
};

// A function-local static, so the tables are built once, on first use, and C++ makes that
// initialisation thread-safe.
const Prepared& prepared() {
    static const Prepared p = [] {
        Prepared out;
        const auto topics = medicalTopics();
        QHash<QByteArray, int> byName;
        QHash<QByteArray, std::vector<int>> bySystemAndKind;
        QHash<int, std::vector<int>> byKind;
        // The key is the system name followed by one character, '0' plus the kind's value. For
        // example, a topic of kind value 2 in system "X" gets the key "X2".
        const auto groupKey = [](const Topic& t) {
            return QByteArray(t.system) + char('0' + int(t.kind));
        };
        for (std::size_t i = 0; i < topics.size(); ++i) {
            out.tags.push_back(tagsFor(topics[i]));
            byName.insert(QByteArray(topics[i].name), int(i));
            bySystemAndKind[groupKey(topics[i])].push_back(int(i));
            byKind[int(topics[i].kind)].push_back(int(i));
        }
        out.vocabulary = buildVocabulary(out.tags);
        out.pearlsByTopic.resize(topics.size());
        // Pearls whose topicName matches no topic name are dropped.
        for (const Pearl& pearl : pearls()) {
            const auto it = byName.constFind(QByteArray(pearl.topicName));
            if (it != byName.constEnd())
                out.pearlsByTopic[std::size_t(*it)].push_back(&pearl);
        }
        // A group of size 1 holds only the topic itself, so the code then falls back to every
        // topic of the same kind. That fallback list can still contain the topic itself.
        for (const Topic& t : topics) {
            const std::vector<int>& near = bySystemAndKind[groupKey(t)];
            out.comparable.push_back(near.size() > 1 ? near : byKind[int(t.kind)]);
        }
        return out;
    }();
    return p;
}

void appendJsonString(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (c == '\n') {
            out.append("\\n");
        } else if (u < 0x20) {
            out.append("\\u00").append(hex[u >> 4]).append(hex[u & 15]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

} // namespace

QStringList tagVocabulary() {
    return prepared().vocabulary;
}

QByteArray generateCollectionJson(int noteCount) {
    const Prepared& p = prepared();
    const auto topics = medicalTopics();

    QByteArray out;
    // Reserves an estimate of about 720 bytes per note plus the header. A negative count is
    // clamped to 0.
    out.reserve(qsizetype(std::max(noteCount, 0)) * 720 + 256);
    out.append(R"({"models": {"Velmar Cloze": ["Text", "Extra"], "Basic": ["Front", "Back"]}, )"
               R"("decks": ["Default", "Velmar Step Deck"], "notes": [)");

    qint64 cardId = kFirstCardId;
    for (int i = 0; i < noteCount; ++i) {
        // One stream per note: the first notes stay the same whatever the count.
        Rng rng(kSeed + std::uint64_t(i) * 0x2545F4914F6CDD1DULL);
        // The topic must be the first draw of the stream, because noteIdsForTopics reads only that
        // draw to recover the topic.
        const int topicIndex = rng.below(int(topics.size()));
        const Topic& topic = topics[std::size_t(topicIndex)];
        const auto& siblings = p.comparable[std::size_t(topicIndex)];
        // The comparable list may contain the topic itself, so other can equal topic.
        const Topic& other = topics[std::size_t(siblings[std::size_t(rng.below(int(siblings.size())))])];
        const auto& ownPearls = p.pearlsByTopic[std::size_t(topicIndex)];
        const Pearl* pearl = nullptr;
        // The percent draw happens only when the topic has pearls, so topics without pearls use
        // one draw fewer from here on.
        if (!ownPearls.empty() && rng.percent(15))
            pearl = ownPearls[std::size_t(rng.below(int(ownPearls.size())))];

        const ComposedNote note = composeNote(topic, other, pearl, rng);
        const bool withYield = rng.percent(15);
        const QStringList tags = chooseNoteTags(p.tags[std::size_t(topicIndex)], note.facet, withYield, rng);
        // A note gets a second card only when it has at least two clozes, and then only 5% of the
        // time.
        const int cards = note.clozes >= 2 && rng.percent(5) ? 2 : 1;

        // The first note is preceded only by a newline; every later note also gets a comma.
        out.append(i == 0 ? "\n" : ",\n");
        out.append(R"({"id": )").append(QByteArray::number(kFirstNoteId + i));
        out.append(R"(, "model": "Velmar Cloze", "fields": {"Text": )");
        appendJsonString(out, note.text);
        out.append(R"(, "Extra": )");
        appendJsonString(out, note.extra);
        out.append(R"(}, "tags": [)");
        for (qsizetype t = 0; t < tags.size(); ++t) {
            if (t > 0)
                out.append(", ");
            appendJsonString(out, tags[t]);
        }
        out.append(R"(], "cards": [)");
        for (int c = 0; c < cards; ++c) {
            if (c > 0)
                out.append(", ");
            // Card ids run consecutively across all notes. A note's card ids therefore depend on
            // how many cards the earlier notes got, while its note id depends only on i.
            out.append(R"({"id": )").append(QByteArray::number(cardId++));
            out.append(R"(, "deck": ")").append(kDeck).append(R"(", "suspended": )");
            // Each card is suspended with 85% chance.
            out.append(rng.percent(85) ? "true}" : "false}");
        }
        out.append("]}");
    }
    out.append("\n]}\n");
    return out;
}

} // namespace demodata
