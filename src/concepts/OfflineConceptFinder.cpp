/*
 * Finds a lecture's concepts without the network by matching its slide text against topics taken
 * from a tag vocabulary. The constructor reduces each tag to its topic path and groups tags by
 * leaf. It drops section leaves, chapter-like components and lone generic words, and indexes the
 * remaining leaves either as word phrases keyed by their first normalised word or as
 * case-sensitive abbreviations. scanLecture learns the abbreviations the slides define and skips
 * title, objective and logistics material. It then scores topics line by line with a greedy
 * longest match, counting slide titles three times. find keeps topics that pass thresholds_,
 * orders them by score, may mark the first as whole-topic, and expands each one through
 * conceptsForTopics.
 */
#include "concepts/OfflineConceptFinder.h"

#include "tags/Characters.h"
#include "tags/TagPreFilter.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace quillon {

namespace {

// Leaves that name a section of a topic rather than a topic.
const QSet<QString>& sectionLeaves() {
    // Compared in lower case. A tag whose leaf is one of these yields no topic, and such a leaf is
    // not counted as a child when chapters are detected.
    static const QSet<QString> leaves{
        QStringLiteral("clinical_features"),
        QStringLiteral("etiology"),
        QStringLiteral("treatment"),
        QStringLiteral("pathophysiology"),
        QStringLiteral("mechanism"),
        QStringLiteral("adverse_effects"),
        QStringLiteral("indications"),
        QStringLiteral("characteristics"),
        QStringLiteral("diseases"),
        QStringLiteral("virulence"),
        QStringLiteral("physiology"),
        QStringLiteral("regulation"),
        QStringLiteral("clinical_correlates"),
        QStringLiteral("diagnosis"),
        QStringLiteral("pharmacology"),
        QStringLiteral("pathology"),
        QStringLiteral("anatomy"),
        QStringLiteral("histology"),
        QStringLiteral("epidemiology"),
        QStringLiteral("complications"),
        QStringLiteral("prognosis"),
        QStringLiteral("miscellaneous"),
        QStringLiteral("misc"),
        QStringLiteral("other"),
    };
    return leaves;
}

// A component with this many distinct children is a chapter (an organ
// system, a class of microbes), not something a lecture teaches as one concept.
constexpr int chapterChildren = 5;

// Strips any run of leading '#', '^' or '*', then one leading "digits_" prefix. Example:
// "*03_Heart_Failure" becomes "Heart_Failure".
QString componentWithoutPrefixes(QString component) {
    while (!component.isEmpty() && (component[0] == QLatin1Char('#') || component[0] == QLatin1Char('^') ||
                                    component[0] == QLatin1Char('*')))
        component.remove(0, 1);
    static const QRegularExpression numbered(QStringLiteral("^\\d+_"));
    component.remove(numbered);
    return component;
}

// The topic path of a tag: its components below the root without resource
// and family components (those written with "#" or "^"), without yield
// markers such as 5-LowYield.
QStringList topicPath(const QString& tag) {
    // The first component, the root, is always dropped. Example:
    // "Root::#Res::5-LowYield::Cardio::Heart_Failure" gives ["Cardio", "Heart_Failure"]. A tag
    // with a single component gives an empty path.
    const QStringList components = tag.split(QLatin1String("::"));
    QStringList path;
    // "5-LowYield", but not "5-HT3_Antagonists".
    static const QRegularExpression yieldMarker(QStringLiteral("^\\d+-[a-z]*yield$"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (qsizetype i = 1; i < components.size(); ++i) {
        const QString& c = components[i];
        if (c.isEmpty() || c.startsWith(QLatin1Char('#')) || c.startsWith(QLatin1Char('^')) ||
            yieldMarker.match(c).hasMatch())
            continue;
        path.append(componentWithoutPrefixes(c));
    }
    return path;
}

QString displayName(const QString& component) {
    QString name = component;
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

// Example: "arteries" becomes "artery" and "kidneys" becomes "kidney". "mass", "virus" and
// "stasis" are kept whole, as is any word of three letters or fewer ending in s.
QString stem(QString word) {
    if (word.size() > 4 && word.endsWith(QLatin1String("ies")))
        return word.left(word.size() - 3) + QLatin1Char('y');
    if (word.size() > 3 && word.endsWith(QLatin1Char('s')) && !word.endsWith(QLatin1String("ss")) &&
        !word.endsWith(QLatin1String("us")) && !word.endsWith(QLatin1String("is")))
        return word.left(word.size() - 1);
    return word;
}

struct Word {
    QString original;
    QString normal; // lower case, stemmed
};

// A word is a maximal run of letters, digits or combining marks; anything else separates words.
// Example: "heparin-induced" gives "heparin" and "induced".
QList<Word> wordsOf(const QString& text) {
    QList<Word> words;
    qsizetype start = -1;
    const auto flush = [&](qsizetype end) {
        if (start < 0)
            return;
        const QString w = text.mid(start, end - start);
        words.append({w, stem(w.toLower())});
        start = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isLetterOrNumber() || c.isMark()) {
            if (start < 0)
                start = i;
        } else {
            flush(i);
        }
    }
    flush(text.size());
    return words;
}

QStringList normalWords(const QString& text) {
    QStringList out;
    for (const Word& w : wordsOf(text))
        out.append(w.normal);
    return out;
}

// An abbreviation is matched only as written (ALL is a leukemia, all is not).
bool isAbbreviation(const QString& name) {
    if (name.size() < 2 || name.size() > 8 || name.contains(QLatin1Char(' ')))
        return false;
    int upper = 0;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber())
            return false;
        if (c.isUpper())
            ++upper;
    }
    return upper >= 2;
}

// Matched against each slide's first line, case-insensitively and on word boundaries. A match
// removes the whole slide from scoring.
const QRegularExpression& zeroWeightSlideTitle() {
    static const QRegularExpression re(
        QStringLiteral("\\b(learning objectives?|objectives?|outline|agenda|overview of today|questions?|"
                       "references?|acknowledge?ments?|disclosures?|thank you|contents|reading)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Course codes such as "MED 512", in capitals and with a separator, so that
// CYP450 or "above 140" are not taken for one.
const QRegularExpression& courseCode() {
    static const QRegularExpression re(QStringLiteral("\\b[A-Z]{2,5}[ -]\\d{3,4}\\b"));
    return re;
}

// Names, dates, slide numbers and the like.
const QRegularExpression& logisticsLine() {
    // Any line that matches is skipped as a whole, so a stray "@" or the word "block" silences
    // every topic on that line.
    static const QRegularExpression re(
        QStringLiteral(
            "(©|\\(c\\)|copyright|\\bdr\\.?\\s|\\bprof(essor)?\\.?\\s|\\bm\\.?d\\.?\\b|\\bph\\.?d\\b|"
            "\\blecturer\\b|\\bcourse\\s*:|\\bblock\\b|\\bslide\\s+\\d+|\\bpage\\s+\\d+|"
            "\\b\\d{4}-\\d{2}-\\d{2}\\b|\\b\\d{1,2}/\\d{1,2}/\\d{2,4}\\b|"
            "\\b(january|february|march|april|may|june|july|august|september|october|november|"
            "december)\\s+\\d{1,2}\\b|\\bquestions\\?|\\buniversity\\b|\\bschool of medicine\\b|"
            "\\bdepartment of\\b|\\bclass of\\b|\\boffice hours\\b|\\bemail\\b|@)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

struct Slide {
    QStringList lines; // the first is its title
};

// A marker counts only as a whole trimmed line. Text before the first marker forms a slide of its
// own, and blank lines and empty slides are dropped. So every slide kept has a first line, and
// slide indices count only non-empty slides.
QList<Slide> slidesOf(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("^---\\s*Slide\\s+\\d+\\s*---$"));
    QList<Slide> slides;
    Slide current;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (marker.match(line).hasMatch()) {
            if (!current.lines.isEmpty())
                slides.append(current);
            current = {};
        } else if (!line.isEmpty()) {
            current.lines.append(line);
        }
    }
    if (!current.lines.isEmpty())
        slides.append(current);
    return slides;
}

// The normalised words of a topic name or of a long form the slides define, with the index of the
// topic they stand for.
struct Phrase {
    QStringList words;
    int topic = -1;
};

} // namespace

// Topic indices are positions in topics. phrasesByFirstWord and byName use lower-cased or stemmed
// keys, while abbreviations are keyed exactly as written.
struct OfflineConceptFinder::Data {
    struct Topic {
        QString component; // as the tags write it
        QString name;      // underscores as spaces
        QStringList tags;  // the tags whose own leaf is this topic
        bool abbreviation = false;
    };
    QList<Topic> topics;
    QHash<QString, int> byName; // lower-cased name -> topic
    QHash<QString, QList<Phrase>> phrasesByFirstWord;
    QHash<QString, int> abbreviations; // as written -> topic
};

namespace {

struct Occurrence {
    int topic;
    int slide;
    double weight;
};

// score sums the line weights per topic; slides records the slide indices where each topic was
// counted, which find uses for its two-slide rule.
struct LectureScan {
    QHash<int, double> score;
    QHash<int, QSet<int>> slides;
    QHash<int, QStringList> synonyms; // the slides' own abbreviations and long forms
};

} // namespace

// Builds all indexes in one pass over the tags. A child is counted only when it is not a section
// leaf, in lower case. Tags whose leaves differ only in case share one key, and the spelling of
// the last such tag wins.
OfflineConceptFinder::OfflineConceptFinder(const QStringList& tags)
    : d_(std::make_unique<Data>()) {
    QHash<QString, QSet<QString>> children; // component (lower case) -> distinct child components
    QHash<QString, QString> spelling;
    QHash<QString, QStringList> leafTags;
    for (const QString& tag : tags) {
        QStringList path = topicPath(tag);
        for (qsizetype i = 0; i + 1 < path.size(); ++i)
            if (!sectionLeaves().contains(path[i + 1].toLower()))
                children[path[i].toLower()].insert(path[i + 1].toLower());
        if (path.isEmpty() || sectionLeaves().contains(path.last().toLower()))
            continue;
        const QString key = path.last().toLower();
        spelling.insert(key, path.last());
        leafTags[key].append(tag);
    }
    const QSet<QString>& generic = TagPreFilter::genericWords();
    QStringList keys = leafTags.keys();
    // Keys are sorted so topic indices, and with them the matching ties and outputs, do not depend
    // on tag order.
    keys.sort();
    for (const QString& key : keys) {
        // A component with five or more distinct non-section children is a chapter and is skipped,
        // even when tags end there. Example: "Cardio" with Heart_Failure, Arrhythmia, Valves,
        // Cardiomyopathy and Pericarditis below it.
        if (children.value(key).size() >= chapterChildren)
            continue;
        const QString name = displayName(spelling.value(key));
        const QStringList words = normalWords(name);
        // Names with no letters or digits are skipped, as are one-word names listed in
        // TagPreFilter::genericWords.
        if (words.isEmpty() || (words.size() == 1 && generic.contains(name.toLower())))
            continue;
        Data::Topic topic{spelling.value(key), name, leafTags.value(key), isAbbreviation(name)};
        const int index = int(d_->topics.size());
        d_->topics.append(topic);
        d_->byName.insert(name.toLower(), index);
        // An abbreviation matches only in its exact spelling. Any other topic name becomes a
        // phrase under its first stemmed word.
        if (topic.abbreviation)
            d_->abbreviations.insert(name, index);
        else
            d_->phrasesByFirstWord[words.first()].append({words, index});
    }
}

OfflineConceptFinder::~OfflineConceptFinder() = default;
OfflineConceptFinder::OfflineConceptFinder(OfflineConceptFinder&&) noexcept = default;
OfflineConceptFinder& OfflineConceptFinder::operator=(OfflineConceptFinder&&) noexcept = default;

// Names come back in topic-index order, that is, sorted by their lower-cased keys.
QStringList OfflineConceptFinder::topicNames() const {
    QStringList names;
    for (const auto& t : d_->topics)
        names.append(t.name);
    return names;
}

namespace {

// Abbreviations the slides define: "heparin-induced thrombocytopenia (HIT)".
// The long form is the shortest run of words before the parenthesis that
// starts with the abbreviation's first letter and has enough words for its
// capitals.
QList<QPair<QString, QString>> definedAbbreviations(const QString& text) {
    static const QRegularExpression definition(QStringLiteral("\\(([A-Z][A-Za-z0-9]{1,9})\\)"));
    QList<QPair<QString, QString>> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        auto it = definition.globalMatch(line);
        while (it.hasNext()) {
            const auto match = it.next();
            const QString abbreviation = match.captured(1);
            int capitals = 0;
            for (const QChar c : abbreviation)
                capitals += c.isUpper() ? 1 : 0;
            const QList<Word> before = wordsOf(line.left(match.capturedStart()));
            const int needed = std::max(1, capitals - 1);
            for (qsizetype n = needed; n <= std::min<qsizetype>(8, before.size()); ++n) {
                const Word& first = before[before.size() - n];
                if (first.original[0].toLower() != abbreviation[0].toLower())
                    continue;
                QStringList longForm;
                for (qsizetype k = before.size() - n; k < before.size(); ++k)
                    longForm.append(before[k].original);
                out.append({abbreviation, longForm.join(QLatin1Char(' '))});
                break;
            }
        }
    }
    return out;
}

} // namespace

static LectureScan scanLecture(const OfflineConceptFinder::Data& d, const QString& slideText) {
    LectureScan scan;
    QHash<QString, QList<Phrase>> aliases;  // lecture's own long forms
    QHash<QString, int> aliasAbbreviations; // lecture's own abbreviations
    // A definition is linked in one of two ways. When the abbreviation, or its singular without a
    // trailing 's', is a known topic, the long form becomes a lecture-only phrase for that topic.
    // Otherwise the long form must name a topic, by lower-case name or by identical normalised
    // words, and the abbreviation becomes a lecture-only abbreviation for it. Definitions that
    // reach no topic are ignored.
    for (const auto& [abbreviation, longForm] : definedAbbreviations(slideText)) {
        const QStringList longWords = normalWords(longForm);
        int topic = d.abbreviations.value(abbreviation, -1);
        if (topic < 0 && abbreviation.endsWith(QLatin1Char('s')))
            topic = d.abbreviations.value(abbreviation.chopped(1), -1);
        if (topic >= 0) {
            aliases[longWords.first()].append({longWords, topic});
        } else {
            topic = d.byName.value(longForm.toLower(), -1);
            if (topic < 0) {
                // The long form may differ from the name only in word forms.
                for (const Phrase& p : d.phrasesByFirstWord.value(longWords.first()))
                    if (p.words == longWords)
                        topic = p.topic;
            }
            if (topic < 0)
                continue;
            aliasAbbreviations.insert(abbreviation, topic);
        }
        // Both spellings become synonyms of the topic unless already listed or equal to the
        // topic's own name, ignoring case.
        QStringList& synonyms = scan.synonyms[topic];
        for (const QString& s : {abbreviation, longForm})
            if (!synonyms.contains(s) && s.compare(d.topics[topic].name, Qt::CaseInsensitive) != 0)
                synonyms.append(s);
    }

    const QList<Slide> slides = slidesOf(slideText);
    for (qsizetype s = 0; s < slides.size(); ++s) {
        // The first slide is the title slide: lecture, lecturer, course, date.
        if (s == 0 || zeroWeightSlideTitle().match(slides[s].lines.first()).hasMatch())
            continue;
        for (qsizetype l = 0; l < slides[s].lines.size(); ++l) {
            const QString& line = slides[s].lines[l];
            if (logisticsLine().match(line).hasMatch() || courseCode().match(line).hasMatch())
                continue;
            // A slide's first line is its title and counts three times as much as a body line.
            const double weight = l == 0 ? 3.0 : 1.0;
            const QList<Word> words = wordsOf(line);
            QSet<int> countedOnLine;
            qsizetype i = 0;
            // This is a greedy scan. At each word the longest phrase that starts there wins,
            // whether a topic phrase or a lecture alias. On equal length the earlier candidate is
            // kept, so a topic phrase beats an alias. The words a match covers are consumed; an
            // unmatched word advances the scan by one.
            while (i < words.size()) {
                int bestTopic = -1;
                qsizetype bestLength = 0;
                const auto tryPhrases = [&](const QList<Phrase>& phrases) {
                    for (const Phrase& p : phrases) {
                        if (p.words.size() <= bestLength || i + p.words.size() > words.size())
                            continue;
                        bool same = true;
                        for (qsizetype k = 0; k < p.words.size() && same; ++k)
                            same = words[i + k].normal == p.words[k];
                        if (same) {
                            bestTopic = p.topic;
                            bestLength = p.words.size();
                        }
                    }
                };
                tryPhrases(d.phrasesByFirstWord.value(words[i].normal));
                tryPhrases(aliases.value(words[i].normal));
                // Only when no phrase matched is the word tried as an abbreviation, first as
                // written and then without a trailing 's'. Tag abbreviations are consulted before
                // the lecture's own.
                if (bestLength == 0) {
                    const QString& w = words[i].original;
                    for (const QString& form : {w, w.endsWith(QLatin1Char('s')) ? w.chopped(1) : QString()}) {
                        if (form.isEmpty() || bestTopic >= 0)
                            continue;
                        bestTopic = d.abbreviations.value(form, aliasAbbreviations.value(form, -1));
                    }
                    bestLength = bestTopic >= 0 ? 1 : 0;
                }
                if (bestTopic < 0) {
                    ++i;
                    continue;
                }
                // A topic counts once per line: a definition names it twice.
                if (!countedOnLine.contains(bestTopic)) {
                    countedOnLine.insert(bestTopic);
                    scan.score[bestTopic] += weight;
                    scan.slides[bestTopic].insert(int(s));
                }
                i += bestLength;
            }
        }
    }
    return scan;
}

// scanLecture's scores keyed by topic name rather than index.
QHash<QString, double> OfflineConceptFinder::scores(const QString& slideText) const {
    const LectureScan scan = scanLecture(*d_, slideText);
    QHash<QString, double> out;
    for (auto it = scan.score.constBegin(); it != scan.score.constEnd(); ++it)
        out.insert(d_->topics[it.key()].name, it.value());
    return out;
}

// A name that is not a known topic passes through unchanged as one dedicated concept. For a known
// topic, its tags are ordered by characterCount, with equal counts keeping their order, and the
// first one is taken as covered by the topic name. Each remaining tag yields a term built from
// every component below the root, with prefixes stripped and underscores turned into spaces. Terms
// already produced are skipped, ignoring case.
QList<ExtractedConcept> OfflineConceptFinder::conceptsForTopics(const QStringList& topicNames) const {
    QList<ExtractedConcept> out;
    QSet<QString> terms;
    for (const QString& name : topicNames) {
        const int index = d_->byName.value(name.toLower(), -1);
        if (index < 0) {
            out.append({name, ExtractedConcept::Scope::dedicated, std::nullopt, std::nullopt});
            continue;
        }
        const Data::Topic& topic = d_->topics[index];
        out.append({topic.name, ExtractedConcept::Scope::dedicated, std::nullopt, std::nullopt});
        terms.insert(topic.name.toLower());
        // The topic's own name finds the shortest tag that holds all its
        // words; every other tag that files the topic gets a concept of its
        // own, named by the tag's words, so that notes tagged only there are
        // found too.
        QStringList tags = topic.tags;
        std::stable_sort(tags.begin(), tags.end(), [](const QString& a, const QString& b) {
            return characterCount(a) < characterCount(b);
        });
        for (qsizetype t = 1; t < tags.size(); ++t) {
            QStringList words;
            const QStringList components = tags[t].split(QLatin1String("::"));
            for (qsizetype c = 1; c < components.size(); ++c)
                words.append(displayName(componentWithoutPrefixes(components[c])));
            const QString term = words.join(QLatin1Char(' '));
            if (terms.contains(term.toLower()))
                continue;
            terms.insert(term.toLower());
            out.append({term, ExtractedConcept::Scope::dedicated, std::nullopt, std::nullopt});
        }
    }
    return out;
}

QList<LectureConcepts> OfflineConceptFinder::find(const QList<KeywordDeriver::LectureInput>& lectures) const {
    QList<LectureConcepts> out;
    for (const auto& lecture : lectures) {
        const LectureScan scan = scanLecture(*d_, lecture.slideText);
        QList<int> found;
        for (auto it = scan.score.constBegin(); it != scan.score.constEnd(); ++it) {
            const double score = it.value();
            const bool spread = scan.slides.value(it.key()).size() >= 2;
            // A topic is kept when its score reaches thresholds_.minScore, or when it was counted
            // on at least two slides and reaches thresholds_.twoSlideScore.
            if (score >= thresholds_.minScore || (spread && score >= thresholds_.twoSlideScore))
                found.append(it.key());
        }
        // Highest score first, with ties broken by name, so equal scores always come out in the
        // same order.
        std::sort(found.begin(), found.end(), [&](int a, int b) {
            const double sa = scan.score.value(a), sb = scan.score.value(b);
            return sa != sb ? sa > sb : d_->topics[a].name < d_->topics[b].name;
        });

        // The lecture is one topic as a whole when the title names its most
        // dwelt-on topic and that topic holds most of what the lecture says.
        const QStringList titleWords = normalWords(lecture.title);
        // True when the topic's normalised words appear as a contiguous run in the lecture title's
        // normalised words.
        const auto inTitle = [&](int topic) {
            const QStringList words = normalWords(d_->topics[topic].name);
            for (qsizetype i = 0; i + words.size() <= titleWords.size(); ++i)
                if (titleWords.mid(i, words.size()) == words)
                    return true;
            return false;
        };
        double total = 0;
        for (int topic : found)
            total += scan.score.value(topic);
        // Example: kept scores 12, 3 and 3 total 18, and 12 is at least 0.6 × 18 = 10.8, so the
        // lecture is whole-topic if its title names that topic. Scores 12, 5 and 4 total 21, and
        // 12 falls short of 12.6.
        const bool wholeTopic =
            !found.isEmpty() && inTitle(found.first()) && scan.score.value(found.first()) >= 0.6 * total;

        LectureConcepts result;
        result.title = lecture.title;
        for (qsizetype k = 0; k < found.size(); ++k) {
            const int topic = found[k];
            // A topic can expand into several concepts. Only the first concept of the first topic
            // can become whole-topic, and the slides' synonyms attach only to the concept named
            // after the topic.
            QList<ExtractedConcept> concepts = conceptsForTopics({d_->topics[topic].name});
            if (k == 0 && wholeTopic)
                concepts.first().scope = ExtractedConcept::Scope::wholeTopic;
            const QStringList synonyms = scan.synonyms.value(topic);
            if (!synonyms.isEmpty())
                concepts.first().synonyms = synonyms;
            result.concepts.append(concepts);
        }
        out.append(std::move(result));
    }
    return out;
}

} // namespace quillon
