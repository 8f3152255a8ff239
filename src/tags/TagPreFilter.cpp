/*
 * Matches a free-text term against a fixed list of "::"-separated tags. The constructor tokenises
 * every segment of every tag into lowercase tokens. It builds an inverted index from each token to
 * the ascending numbers of the tags that hold it. candidates() ranks tags by how many of the
 * term's tokens they share. scoredCandidates() adds built-in synonyms, weights each token by how
 * rare it is among the tags and classifies how much of the term each tag covers. bestTag() tries
 * the first method for a complete match, falls back to the second and applies a threshold for each
 * match type.
 */
#include "tags/TagPreFilter.h"

#include "search/SearchesText.h"
#include "tags/Characters.h"

#include <QFile>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace quillon {

namespace {

// Letters, digits and combining marks make up tokens; everything else, including punctuation,
// spaces and underscores, separates them.
bool isTokenCharacter(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Calls f(code point, position, length in code units) for each code point.
template <class F> void forEachCodePoint(QStringView text, F&& f) {
    // i advances by the code point's length, so a surrogate pair is reported once, at the position
    // of its high half.
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        // A high surrogate without a low one after it, or a lone low surrogate, is passed on as
        // its own code unit with length 1.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        f(c, i, length);
        i += length;
    }
}

// The segment as it is tokenised: leading "#", "^" and "*" removed, and a
// purely numeric ordering prefix such as "04_" dropped.
QStringView tokenisedPart(QStringView segment) {
    // Any run of leading "#", "^" and "*" is removed, not just one.
    while (!segment.isEmpty() && (segment[0] == u'#' || segment[0] == u'^' || segment[0] == u'*'))
        segment = segment.mid(1);
    // Only the first underscore is checked, and only when something comes before it.
    // "04_Cardiology" becomes "Cardiology", while "_x" and "A4_x" stay as they are.
    const qsizetype underscore = segment.indexOf(u'_');
    if (underscore > 0) {
        bool numeric = true;
        // Every code point before the underscore must be a number for the prefix to be dropped.
        forEachCodePoint(segment.left(underscore),
                         [&](char32_t c, qsizetype, qsizetype) { numeric = numeric && QChar::isNumber(c); });
        if (numeric)
            segment = segment.mid(underscore + 1);
    }
    return segment;
}

// A token needs two characters; a combining mark belongs to the letter before it.
bool isLongEnough(QStringView piece) {
    int characters = 0;
    // The first code point always counts, even when it is a mark, and each later mark adds
    // nothing. So "e" followed by a combining accent is one character, and the piece is dropped.
    forEachCodePoint(piece, [&](char32_t c, qsizetype i, qsizetype) {
        if (i == 0 || !QChar::isMark(c))
            ++characters;
    });
    // For example, "ab" and "5x" pass, while "a" and a lone digit do not.
    return characters >= 2;
}

// f(segment) for each "::"-separated segment, as written.
template <class F> void forEachSegment(QStringView text, F&& f) {
    qsizetype start = 0;
    // Stopping one before the end lets text[i + 1] be read without a bounds check.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u':' && text[i + 1] == u':') {
            f(text.mid(start, i - start));
            start = i + 2;
            // Skipping the second colon means "a:::b" splits into "a" and ":b": the third colon
            // starts the next segment.
            ++i;
        }
    }
    // The last segment is always reported, so an empty text gives one empty segment and a trailing
    // "::" gives an empty last one.
    f(text.mid(start));
}

template <class F> void forEachSegmentToken(QStringView rawSegment, F&& f) {
    const QStringView segment = tokenisedPart(rawSegment);
    // pieceStart is -1 between pieces; otherwise it is the start index of the current run of token
    // characters.
    qsizetype pieceStart = -1;
    auto flush = [&](qsizetype pieceEnd) {
        if (pieceStart >= 0) {
            const QStringView piece = segment.mid(pieceStart, pieceEnd - pieceStart);
            if (isLongEnough(piece))
                f(piece.toString().toLower());
        }
        pieceStart = -1;
    };
    forEachCodePoint(segment, [&](char32_t c, qsizetype i, qsizetype) {
        if (!isTokenCharacter(c))
            flush(i);
        else if (pieceStart < 0)
            pieceStart = i;
    });
    // The final flush closes a piece that runs to the end of the segment. For example,
    // "Heart-Failure" yields "heart" and "failure".
    flush(segment.size());
}

template <class F> void forEachToken(QStringView text, F&& f) {
    // The prefix and marker stripping is applied to each segment separately, so
    // "#Cardio::04_Heart" yields "cardio" and "heart".
    forEachSegment(text, [&](QStringView segment) { forEachSegmentToken(segment, f); });
}

struct ViewHash {
    // std::hash has no QStringView form, so the UTF-16 code units are hashed as a u16string_view.
    // Map equality still compares contents through QStringView's operator==.
    size_t operator()(QStringView view) const noexcept {
        return std::hash<std::u16string_view>{}(std::u16string_view(view.utf16(), size_t(view.size())));
    }
};

QSet<QString> tokensOf(const QString& text) {
    // The result is a set, so a token appearing several times in the text counts once.
    QSet<QString> tokens;
    forEachToken(text, [&](QString token) { tokens.insert(std::move(token)); });
    return tokens;
}

double typeBonus(qsizetype length) {
    // Shorter tags get a slightly larger bonus: 1.2 at length 0, 1.18 at 10, and a floor of 1.14
    // from 30 characters on.
    return 1 + 0.2 * (1 - std::min(0.3, double(length) / 100));
}

// The lowest confidence bestTag accepts from its best scored candidate, by match type. weak, or
// any value not listed, needs 0.5.
double acceptanceThreshold(MatchType type) {
    switch (type) {
    case MatchType::exact:
        return 0.95;
    case MatchType::partial:
        return 0.7;
    case MatchType::fuzzy:
        return 0.6;
    case MatchType::weak:
        break;
    }
    return 0.5;
}

} // namespace

// Any value other than the three named ones is reported as "weak", in line with
// acceptanceThreshold.
QString matchTypeName(MatchType type) {
    switch (type) {
    case MatchType::exact:
        return QStringLiteral("exact");
    case MatchType::partial:
        return QStringLiteral("partial");
    case MatchType::fuzzy:
        return QStringLiteral("fuzzy");
    case MatchType::weak:
        break;
    }
    return QStringLiteral("weak");
}

// Tags are numbered by their position in allTags_. A tag listed twice keeps two numbers, and both
// are indexed.
TagPreFilter::TagPreFilter(QStringList tags)
    : allTags_(std::move(tags)) {
    // The same segments (roots, systems, topic names) recur across many tags,
    // so each distinct segment is tokenised once and its tokens are reused.
    std::unordered_map<QStringView, std::vector<int>, ViewHash> tokensOfSegment;
    // tokenIds maps a token to its id; tokenNames and postings are indexed by that id, so the
    // three grow together.
    QHash<QString, int> tokenIds;
    std::vector<QString> tokenNames;
    std::vector<std::vector<int>> postings;
    tagLengths_.reserve(size_t(allTags_.size()));
    for (int i = 0; i < int(allTags_.size()); ++i) {
        const QString& tag = allTags_[i];
        // Lengths are in user-perceived characters and feed both the ranking ties and typeBonus.
        tagLengths_.push_back(int(characterCount(tag)));
        forEachSegment(tag, [&](QStringView segment) {
            // The map is local to the constructor, and its keys are views into allTags_, which is
            // not changed here, so the views stay valid. A segment text seen before reuses its
            // cached token ids; a new one is tokenised once.
            const auto [entry, isNew] = tokensOfSegment.try_emplace(segment);
            if (isNew) {
                forEachSegmentToken(segment, [&](QString token) {
                    const auto id = tokenIds.constFind(token);
                    if (id != tokenIds.cend()) {
                        // A known token keeps its id; a new one takes the next id and an empty
                        // posting list.
                        entry->second.push_back(*id);
                        return;
                    }
                    entry->second.push_back(int(tokenNames.size()));
                    tokenIds.insert(token, int(tokenNames.size()));
                    tokenNames.push_back(std::move(token));
                    postings.emplace_back();
                });
            }
            // This runs for every segment, cached or not, so each tag is entered under every token
            // of every segment it has.
            for (int id : entry->second) {
                std::vector<int>& numbers = postings[size_t(id)];
                // Tags are added in order, so a repeat within one tag is always last.
                if (numbers.empty() || numbers.back() != i)
                    numbers.push_back(i);
            }
        });
    }
    // The id-ordered vectors are moved into the hash: one posting list per distinct token,
    // ascending, with no tag number repeated.
    index_.reserve(qsizetype(tokenNames.size()));
    for (size_t id = 0; id < tokenNames.size(); ++id)
        index_.insert(std::move(tokenNames[id]), std::move(postings[id]));
}

std::optional<TagPreFilter> TagPreFilter::loadTagFile(const QString& path) {
    QFile file(path);
    // There is no filter at all when the file cannot be opened, cannot be read in full or is not
    // valid UTF-8. An empty file gives a filter with no tags.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return TagPreFilter(parseTagList(text));
}

QStringList TagPreFilter::parseTagList(const QString& text) {
    QStringList tags;
    // One tag per line, trimmed. Blank lines are dropped, including the empty one between the
    // halves of a CR LF, and order and duplicates are kept.
    for (const QString& line : splitTextLines(text)) {
        const QString tag = line.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// Tokenises text exactly as tags are tokenised, so its tokens can be looked up in the index.
QSet<QString> TagPreFilter::tagTokens(const QString& text) {
    return tokensOf(text);
}

const QHash<QString, QSet<QString>>& TagPreFilter::builtInSynonymMap() {
    // Keys are lowercase tokens. Each value is a set of words that scoredCandidates adds to a
    // term's tokens; candidates never uses them. The map is built once, on first use, as a
    // function-local static.
    static const QHash<QString, QSet<QString>> map{
        {QStringLiteral("mi"),
         {QStringLiteral("myocardial"), QStringLiteral("infarction"), QStringLiteral("heart attack")}},
        {QStringLiteral("chf"),
         {QStringLiteral("congestive"), QStringLiteral("heart"), QStringLiteral("failure")}},
        {QStringLiteral("cad"),
         {QStringLiteral("coronary"), QStringLiteral("artery"), QStringLiteral("disease")}},
        {QStringLiteral("afib"), {QStringLiteral("atrial"), QStringLiteral("fibrillation")}},
        {QStringLiteral("svt"), {QStringLiteral("supraventricular"), QStringLiteral("tachycardia")}},
        {QStringLiteral("vt"), {QStringLiteral("ventricular"), QStringLiteral("tachycardia")}},
        {QStringLiteral("vf"), {QStringLiteral("ventricular"), QStringLiteral("fibrillation")}},
        {QStringLiteral("htn"), {QStringLiteral("hypertension")}},
        {QStringLiteral("bp"), {QStringLiteral("blood"), QStringLiteral("pressure")}},
        {QStringLiteral("ecg"), {QStringLiteral("electrocardiogram")}},
        {QStringLiteral("ekg"), {QStringLiteral("electrocardiogram")}},
        {QStringLiteral("cpr"), {QStringLiteral("cardiopulmonary"), QStringLiteral("resuscitation")}},
        {QStringLiteral("pci"),
         {QStringLiteral("percutaneous"), QStringLiteral("coronary"), QStringLiteral("intervention")}},
        {QStringLiteral("cabg"),
         {QStringLiteral("coronary"), QStringLiteral("artery"), QStringLiteral("bypass"),
          QStringLiteral("graft")}},
        {QStringLiteral("cabbage"),
         {QStringLiteral("coronary"), QStringLiteral("artery"), QStringLiteral("bypass"),
          QStringLiteral("graft")}},
        {QStringLiteral("copd"),
         {QStringLiteral("chronic"), QStringLiteral("obstructive"), QStringLiteral("pulmonary"),
          QStringLiteral("disease")}},
        {QStringLiteral("asthma"), {QStringLiteral("bronchial"), QStringLiteral("asthma")}},
        {QStringLiteral("pna"), {QStringLiteral("pneumonia")}},
        {QStringLiteral("pneumonia"), {QStringLiteral("pna")}},
        {QStringLiteral("tb"), {QStringLiteral("tuberculosis")}},
        {QStringLiteral("pe"), {QStringLiteral("pulmonary"), QStringLiteral("embolism")}},
        {QStringLiteral("dvt"),
         {QStringLiteral("deep"), QStringLiteral("vein"), QStringLiteral("thrombosis")}},
        {QStringLiteral("ards"),
         {QStringLiteral("acute"), QStringLiteral("respiratory"), QStringLiteral("distress"),
          QStringLiteral("syndrome")}},
        {QStringLiteral("rf"), {QStringLiteral("respiratory"), QStringLiteral("failure")}},
        {QStringLiteral("cva"), {QStringLiteral("cerebrovascular"), QStringLiteral("accident")}},
        {QStringLiteral("stroke"), {QStringLiteral("cerebrovascular"), QStringLiteral("accident")}},
        {QStringLiteral("tia"),
         {QStringLiteral("transient"), QStringLiteral("ischemic"), QStringLiteral("attack")}},
        {QStringLiteral("seizure"), {QStringLiteral("convulsion")}},
        {QStringLiteral("ms"), {QStringLiteral("multiple"), QStringLiteral("sclerosis")}},
        {QStringLiteral("als"),
         {QStringLiteral("amyotrophic"), QStringLiteral("lateral"), QStringLiteral("sclerosis")}},
        {QStringLiteral("pd"), {QStringLiteral("parkinson"), QStringLiteral("disease")}},
        {QStringLiteral("ad"), {QStringLiteral("alzheimer"), QStringLiteral("disease")}},
        {QStringLiteral("icp"), {QStringLiteral("intracranial"), QStringLiteral("pressure")}},
        {QStringLiteral("csf"), {QStringLiteral("cerebrospinal"), QStringLiteral("fluid")}},
        {QStringLiteral("cns"),
         {QStringLiteral("central"), QStringLiteral("nervous"), QStringLiteral("system")}},
        {QStringLiteral("pns"),
         {QStringLiteral("peripheral"), QStringLiteral("nervous"), QStringLiteral("system")}},
        {QStringLiteral("gbs"),
         {QStringLiteral("guillain"), QStringLiteral("barre"), QStringLiteral("syndrome")}},
        {QStringLiteral("gi"), {QStringLiteral("gastrointestinal")}},
        {QStringLiteral("gerd"),
         {QStringLiteral("gastroesophageal"), QStringLiteral("reflux"), QStringLiteral("disease")}},
        {QStringLiteral("ibd"),
         {QStringLiteral("inflammatory"), QStringLiteral("bowel"), QStringLiteral("disease")}},
        {QStringLiteral("ibs"),
         {QStringLiteral("irritable"), QStringLiteral("bowel"), QStringLiteral("syndrome")}},
        {QStringLiteral("uc"), {QStringLiteral("ulcerative"), QStringLiteral("colitis")}},
        {QStringLiteral("crohn"), {QStringLiteral("crohn"), QStringLiteral("disease")}},
        {QStringLiteral("cd"), {QStringLiteral("crohn"), QStringLiteral("disease")}},
        {QStringLiteral("nv"), {QStringLiteral("nausea"), QStringLiteral("vomiting")}},
        {QStringLiteral("abd"), {QStringLiteral("abdominal")}},
        {QStringLiteral("aki"),
         {QStringLiteral("acute"), QStringLiteral("kidney"), QStringLiteral("injury")}},
        {QStringLiteral("arf"),
         {QStringLiteral("acute"), QStringLiteral("renal"), QStringLiteral("failure")}},
        {QStringLiteral("ckd"),
         {QStringLiteral("chronic"), QStringLiteral("kidney"), QStringLiteral("disease")}},
        {QStringLiteral("crf"),
         {QStringLiteral("chronic"), QStringLiteral("renal"), QStringLiteral("failure")}},
        {QStringLiteral("uti"),
         {QStringLiteral("urinary"), QStringLiteral("tract"), QStringLiteral("infection")}},
        {QStringLiteral("bph"),
         {QStringLiteral("benign"), QStringLiteral("prostatic"), QStringLiteral("hyperplasia")}},
        {QStringLiteral("ed"), {QStringLiteral("emergency"), QStringLiteral("department")}},
        {QStringLiteral("dm"), {QStringLiteral("diabetes"), QStringLiteral("mellitus")}},
        {QStringLiteral("t1dm"),
         {QStringLiteral("type"), QStringLiteral("diabetes"), QStringLiteral("mellitus")}},
        {QStringLiteral("t2dm"),
         {QStringLiteral("type"), QStringLiteral("diabetes"), QStringLiteral("mellitus")}},
        {QStringLiteral("dka"), {QStringLiteral("diabetic"), QStringLiteral("ketoacidosis")}},
        {QStringLiteral("hhs"),
         {QStringLiteral("hyperosmolar"), QStringLiteral("hyperglycemic"), QStringLiteral("state")}},
        {QStringLiteral("thyroid"), {QStringLiteral("thyroid"), QStringLiteral("gland")}},
        {QStringLiteral("hypo"), {QStringLiteral("hypothyroidism")}},
        {QStringLiteral("hyper"), {QStringLiteral("hyperthyroidism")}},
        {QStringLiteral("rbc"), {QStringLiteral("red"), QStringLiteral("blood"), QStringLiteral("cell")}},
        {QStringLiteral("wbc"), {QStringLiteral("white"), QStringLiteral("blood"), QStringLiteral("cell")}},
        {QStringLiteral("plt"), {QStringLiteral("platelet")}},
        {QStringLiteral("hgb"), {QStringLiteral("hemoglobin")}},
        {QStringLiteral("hct"), {QStringLiteral("hematocrit")}},
        {QStringLiteral("anemia"), {QStringLiteral("anaemia")}},
        {QStringLiteral("leukemia"), {QStringLiteral("leukaemia")}},
        {QStringLiteral("lymphoma"), {QStringLiteral("lymphoma")}},
        {QStringLiteral("aml"),
         {QStringLiteral("acute"), QStringLiteral("myeloid"), QStringLiteral("leukemia")}},
        {QStringLiteral("all"),
         {QStringLiteral("acute"), QStringLiteral("lymphoblastic"), QStringLiteral("leukemia")}},
        {QStringLiteral("cll"),
         {QStringLiteral("chronic"), QStringLiteral("lymphocytic"), QStringLiteral("leukemia")}},
        {QStringLiteral("cml"),
         {QStringLiteral("chronic"), QStringLiteral("myeloid"), QStringLiteral("leukemia")}},
        {QStringLiteral("hiv"),
         {QStringLiteral("human"), QStringLiteral("immunodeficiency"), QStringLiteral("virus")}},
        {QStringLiteral("aids"),
         {QStringLiteral("acquired"), QStringLiteral("immunodeficiency"), QStringLiteral("syndrome")}},
        {QStringLiteral("std"),
         {QStringLiteral("sexually"), QStringLiteral("transmitted"), QStringLiteral("disease")}},
        {QStringLiteral("sti"),
         {QStringLiteral("sexually"), QStringLiteral("transmitted"), QStringLiteral("infection")}},
        {QStringLiteral("mrsa"),
         {QStringLiteral("methicillin"), QStringLiteral("resistant"), QStringLiteral("staphylococcus"),
          QStringLiteral("aureus")}},
        {QStringLiteral("vse"),
         {QStringLiteral("vancomycin"), QStringLiteral("resistant"), QStringLiteral("enterococcus")}},
        {QStringLiteral("ra"), {QStringLiteral("rheumatoid"), QStringLiteral("arthritis")}},
        {QStringLiteral("oa"), {QStringLiteral("osteoarthritis")}},
        {QStringLiteral("sle"),
         {QStringLiteral("systemic"), QStringLiteral("lupus"), QStringLiteral("erythematosus")}},
        {QStringLiteral("lupus"),
         {QStringLiteral("systemic"), QStringLiteral("lupus"), QStringLiteral("erythematosus")}},
        {QStringLiteral("derm"), {QStringLiteral("dermatology")}},
        {QStringLiteral("skin"), {QStringLiteral("dermatology")}},
        {QStringLiteral("mdd"),
         {QStringLiteral("major"), QStringLiteral("depressive"), QStringLiteral("disorder")}},
        {QStringLiteral("gad"),
         {QStringLiteral("generalized"), QStringLiteral("anxiety"), QStringLiteral("disorder")}},
        {QStringLiteral("ptsd"),
         {QStringLiteral("post"), QStringLiteral("traumatic"), QStringLiteral("stress"),
          QStringLiteral("disorder")}},
        {QStringLiteral("ocd"),
         {QStringLiteral("obsessive"), QStringLiteral("compulsive"), QStringLiteral("disorder")}},
        {QStringLiteral("adhd"),
         {QStringLiteral("attention"), QStringLiteral("deficit"), QStringLiteral("hyperactivity"),
          QStringLiteral("disorder")}},
        {QStringLiteral("bipolar"), {QStringLiteral("bipolar"), QStringLiteral("disorder")}},
        {QStringLiteral("schiz"), {QStringLiteral("schizophrenia")}},
        {QStringLiteral("sx"), {QStringLiteral("symptoms")}},
        {QStringLiteral("signs"), {QStringLiteral("symptoms")}},
        {QStringLiteral("dx"), {QStringLiteral("diagnosis")}},
        {QStringLiteral("tx"), {QStringLiteral("treatment")}},
        {QStringLiteral("rx"), {QStringLiteral("treatment")}},
        {QStringLiteral("hx"), {QStringLiteral("history")}},
        {QStringLiteral("fx"), {QStringLiteral("fracture")}},
        {QStringLiteral("mo"), {QStringLiteral("month")}},
        {QStringLiteral("yr"), {QStringLiteral("year")}},
        {QStringLiteral("yo"), {QStringLiteral("year"), QStringLiteral("old")}},
        {QStringLiteral("pt"), {QStringLiteral("patient")}},
        {QStringLiteral("dr"), {QStringLiteral("doctor")}},
        {QStringLiteral("md"), {QStringLiteral("doctor")}},
        {QStringLiteral("do"), {QStringLiteral("doctor")}},
        {QStringLiteral("rn"), {QStringLiteral("nurse")}},
        {QStringLiteral("lpn"), {QStringLiteral("nurse")}},
        {QStringLiteral("cna"), {QStringLiteral("nurse")}},
        {QStringLiteral("or"), {QStringLiteral("operating"), QStringLiteral("room")}},
        {QStringLiteral("er"), {QStringLiteral("emergency"), QStringLiteral("room")}},
        {QStringLiteral("icu"),
         {QStringLiteral("intensive"), QStringLiteral("care"), QStringLiteral("unit")}},
        {QStringLiteral("ccu"), {QStringLiteral("critical"), QStringLiteral("care"), QStringLiteral("unit")}},
        {QStringLiteral("nicu"),
         {QStringLiteral("neonatal"), QStringLiteral("intensive"), QStringLiteral("care"),
          QStringLiteral("unit")}},
        {QStringLiteral("picu"),
         {QStringLiteral("pediatric"), QStringLiteral("intensive"), QStringLiteral("care"),
          QStringLiteral("unit")}},
        {QStringLiteral("stat"), {QStringLiteral("immediate")}},
        {QStringLiteral("prn"), {QStringLiteral("as"), QStringLiteral("needed")}},
        {QStringLiteral("bid"), {QStringLiteral("twice"), QStringLiteral("daily")}},
        {QStringLiteral("tid"), {QStringLiteral("three"), QStringLiteral("times"), QStringLiteral("daily")}},
        {QStringLiteral("qid"), {QStringLiteral("four"), QStringLiteral("times"), QStringLiteral("daily")}},
        {QStringLiteral("qhs"), {QStringLiteral("bedtime")}},
        {QStringLiteral("qod"), {QStringLiteral("every"), QStringLiteral("other"), QStringLiteral("day")}},
        {QStringLiteral("qam"), {QStringLiteral("morning")}},
        {QStringLiteral("qpm"), {QStringLiteral("evening")}},
        {QStringLiteral("ac"), {QStringLiteral("before"), QStringLiteral("meals")}},
        {QStringLiteral("pc"), {QStringLiteral("after"), QStringLiteral("meals")}},
        {QStringLiteral("po"), {QStringLiteral("oral")}},
        {QStringLiteral("iv"), {QStringLiteral("intravenous")}},
        {QStringLiteral("im"), {QStringLiteral("intramuscular")}},
        {QStringLiteral("sc"), {QStringLiteral("subcutaneous")}},
        {QStringLiteral("sq"), {QStringLiteral("subcutaneous")}},
        {QStringLiteral("sl"), {QStringLiteral("sublingual")}},
        {QStringLiteral("pr"), {QStringLiteral("per"), QStringLiteral("rectum")}},
        {QStringLiteral("pv"), {QStringLiteral("per"), QStringLiteral("vagina")}},
        {QStringLiteral("ng"), {QStringLiteral("nasogastric")}},
        {QStringLiteral("nj"), {QStringLiteral("nasojejunal")}},
        {QStringLiteral("gt"), {QStringLiteral("gastrostomy"), QStringLiteral("tube")}},
        {QStringLiteral("jj"), {QStringLiteral("jejunostomy"), QStringLiteral("tube")}},
    };
    return map;
}

const QSet<QString>& TagPreFilter::genericWords() {
    // bestTag gives no tag to a term made only of these words when there are two or more of them;
    // a single one is still matched.
    static const QSet<QString> words{
        QStringLiteral("disease"),        QStringLiteral("diseases"),      QStringLiteral("disorder"),
        QStringLiteral("disorders"),      QStringLiteral("condition"),     QStringLiteral("conditions"),
        QStringLiteral("clinical"),       QStringLiteral("management"),    QStringLiteral("treatment"),
        QStringLiteral("treatments"),     QStringLiteral("therapy"),       QStringLiteral("therapies"),
        QStringLiteral("approach"),       QStringLiteral("approaches"),    QStringLiteral("presentation"),
        QStringLiteral("presentations"),  QStringLiteral("progression"),   QStringLiteral("mechanism"),
        QStringLiteral("mechanisms"),     QStringLiteral("patient"),       QStringLiteral("patients"),
        QStringLiteral("outcome"),        QStringLiteral("outcomes"),      QStringLiteral("diagnosis"),
        QStringLiteral("diagnostic"),     QStringLiteral("diagnostics"),   QStringLiteral("workup"),
        QStringLiteral("evaluation"),     QStringLiteral("assessment"),    QStringLiteral("overview"),
        QStringLiteral("introduction"),   QStringLiteral("intro"),         QStringLiteral("principles"),
        QStringLiteral("basics"),         QStringLiteral("fundamentals"),  QStringLiteral("review"),
        QStringLiteral("summary"),        QStringLiteral("objectives"),    QStringLiteral("acute"),
        QStringLiteral("chronic"),        QStringLiteral("primary"),       QStringLiteral("secondary"),
        QStringLiteral("complication"),   QStringLiteral("complications"), QStringLiteral("cause"),
        QStringLiteral("causes"),         QStringLiteral("etiology"),      QStringLiteral("sign"),
        QStringLiteral("signs"),          QStringLiteral("symptom"),       QStringLiteral("symptoms"),
        QStringLiteral("finding"),        QStringLiteral("findings"),      QStringLiteral("feature"),
        QStringLiteral("features"),       QStringLiteral("type"),          QStringLiteral("types"),
        QStringLiteral("classification"), QStringLiteral("epidemiology"),  QStringLiteral("prevention"),
        QStringLiteral("prognosis"),      QStringLiteral("general"),       QStringLiteral("common"),
        QStringLiteral("overall"),        QStringLiteral("role"),          QStringLiteral("function"),
        QStringLiteral("process"),        QStringLiteral("case"),          QStringLiteral("cases"),
    };
    return words;
}

qsizetype TagPreFilter::documentFrequency(const QString& token) const {
    const auto it = index_.constFind(token);
    // A token with no postings counts as held by one tag, so an unknown token gets the largest
    // weight.
    if (it == index_.cend() || it->empty())
        return 1;
    return qsizetype(it->size());
}

double TagPreFilter::weight(const QString& token) const {
    if (allTags_.isEmpty())
        return 0;
    // This is inverse document frequency with a floor. Among 1000 tags, a token held by 10 weighs
    // log(100), about 4.6. A token held by every tag weighs log(1) = 0 and is lifted to 0.05. With
    // no tags every weight is 0.
    return std::max(0.05, std::log(double(allTags_.size()) / double(documentFrequency(token))));
}

QList<Candidate> TagPreFilter::candidates(const QString& term, int limit) const {
    // A limit of zero or less asks for nothing.
    if (limit <= 0)
        return {};
    // counts[t] becomes the number of the term's distinct tokens that tag t holds. Each posting
    // list names a tag once, so the count never exceeds tokensOf(term).size().
    std::vector<int> counts(size_t(allTags_.size()), 0);
    std::vector<int> touched;
    for (const QString& token : tokensOf(term)) {
        const auto it = index_.constFind(token);
        if (it == index_.cend())
            continue;
        for (int number : *it) {
            // touched collects each matched tag once, at its first hit, so only tags with a count
            // above zero are ranked.
            if (counts[size_t(number)]++ == 0)
                touched.push_back(number);
        }
    }
    // A strict total order: score, length, text, then position for duplicates.
    auto better = [&](int a, int b) {
        // More shared tokens rank first, then the shorter tag. After that comes QString::compare,
        // which is case-sensitive on UTF-16 code units, then the earlier position, for duplicates.
        if (counts[size_t(a)] != counts[size_t(b)])
            return counts[size_t(a)] > counts[size_t(b)];
        if (tagLengths_[size_t(a)] != tagLengths_[size_t(b)])
            return tagLengths_[size_t(a)] < tagLengths_[size_t(b)];
        if (const int order = allTags_[a].compare(allTags_[b]); order != 0)
            return order < 0;
        return a < b;
    };
    // Only the first limit tags are put in order; the rest stay unsorted and are not returned.
    const auto kept = touched.begin() + std::min<qsizetype>(limit, qsizetype(touched.size()));
    std::partial_sort(touched.begin(), kept, touched.end(), better);
    QList<Candidate> result;
    result.reserve(kept - touched.begin());
    for (auto it = touched.begin(); it != kept; ++it)
        result.append(Candidate{allTags_[*it], counts[size_t(*it)]});
    return result;
}

QList<ScoredCandidate> TagPreFilter::scoredCandidates(const QString& term, int limit) const {
    const QSet<QString> own = tokensOf(term);
    QSet<QString> expanded = own;
    const auto& synonyms = builtInSynonymMap();
    for (const QString& token : own) {
        // Tokens are already lowercase. Synonym words join the expanded set, and a synonym that is
        // already one of the term's tokens is not counted twice.
        const auto it = synonyms.constFind(token.toLower());
        if (it != synonyms.cend())
            expanded.unite(*it);
    }
    // n counts the term's tokens and their synonyms together, so a tag must hold all of them to be
    // exact.
    const qsizetype n = expanded.size();

    double total = 0;
    for (const QString& token : expanded)
        total += weight(token);
    // Weights are at least 0.05 when there are tags, so total is positive whenever the term has a
    // token and the list has a tag; otherwise nothing is scored. The negated comparison also
    // rejects NaN.
    if (limit <= 0 || !(total > 0))
        return {};

    std::vector<double> matchedWeight(size_t(allTags_.size()), 0);
    std::vector<int> matchedCount(size_t(allTags_.size()), 0);
    std::vector<int> touched;
    for (const QString& token : expanded) {
        const auto it = index_.constFind(token);
        if (it == index_.cend())
            continue;
        const double w = weight(token);
        for (int number : *it) {
            // matchedCount counts the expanded tokens a tag holds, and matchedWeight sums their
            // weights.
            if (matchedCount[size_t(number)]++ == 0)
                touched.push_back(number);
            matchedWeight[size_t(number)] += w;
        }
    }

    struct Scored {
        int number;
        int matched;
        double confidence;
        MatchType type;
    };
    std::vector<Scored> scored;
    scored.reserve(touched.size());
    for (int number : touched) {
        const int m = matchedCount[size_t(number)];
        // s is the share of the term's total weight the tag covers, times the length bonus.
        // Covering 7 of 10 on a 10-character tag gives 0.7 × 1.18 = 0.826.
        const double s = matchedWeight[size_t(number)] / total * typeBonus(tagLengths_[size_t(number)]);
        if (m == n) {
            // Here matchedWeight equals total, so s is the length bonus alone, at least 1.14, and
            // the capped confidence is 1.
            scored.push_back({number, m, std::min(1.0, 1.2 * s), MatchType::exact});
            continue;
        }
        // Integer division sets the cut-offs. With n = 5, 3 or 4 matches are partial, 2 are fuzzy
        // and 1 is weak. With n = 3, 2 matches are partial and 1 is fuzzy.
        const MatchType type = m >= 2 * n / 3 ? MatchType::partial
                               : m >= n / 2   ? MatchType::fuzzy
                                              : MatchType::weak;
        // The confidence is capped at 1 here too, because the bonus can push s above it.
        scored.push_back({number, m, std::min(1.0, s), type});
    }

    // Confidences within 0.01 of each other rank as equal, and that nearness
    // is not transitive, so no comparator on pairs can express it without
    // breaking the sort's contract. Instead the candidates are cut into bands:
    // each band holds everything within 0.01 of the best confidence left, so
    // inside a band every pair is near-equal and ranks by word matches,
    // length and text; bands rank by confidence. Band, word matches, length,
    // text and position together form a strict total order.
    auto withinBand = [&](const Scored& a, const Scored& b) {
        // Inside a band, the tag holding more expanded tokens ranks first even if its confidence
        // is a little lower; after that, ties break as in candidates().
        if (a.matched != b.matched)
            return a.matched > b.matched;
        if (tagLengths_[size_t(a.number)] != tagLengths_[size_t(b.number)])
            return tagLengths_[size_t(a.number)] < tagLengths_[size_t(b.number)];
        if (const int order = allTags_[a.number].compare(allTags_[b.number]); order != 0)
            return order < 0;
        return a.number < b.number;
    };
    QList<ScoredCandidate> result;
    auto rest = scored.begin();
    // Each pass takes one band from the unranked rest, until the rest is empty or limit results
    // are out.
    while (rest != scored.end() && result.size() < limit) {
        // The band is anchored on the highest confidence still left.
        const double top = std::max_element(rest, scored.end(), [](const Scored& a, const Scored& b) {
                               return a.confidence < b.confidence;
                           })->confidence;
        // partition moves everything within 0.01 of that confidence to the front of the rest. It
        // is not stable, but the partial sort below fixes the order. For example, 0.900, 0.895 and
        // 0.885 give a band of the first two and a later band of the third.
        const auto bandEnd =
            std::partition(rest, scored.end(), [&](const Scored& s) { return top - s.confidence <= 0.01; });
        // Only as many as the limit still allows are sorted out of the band.
        const auto kept = rest + std::min<qsizetype>(limit - result.size(), bandEnd - rest);
        std::partial_sort(rest, kept, bandEnd, withinBand);
        for (auto it = rest; it != kept; ++it)
            result.append(ScoredCandidate{allTags_[it->number], it->matched, it->confidence, it->type});
        rest = bandEnd;
    }
    return result;
}

std::optional<TagMatch> bestTag(const QString& term, const TagPreFilter* preFilter) {
    if (!preFilter)
        return std::nullopt;
    const QSet<QString> tokens = TagPreFilter::tagTokens(term);
    // A term with no token of two or more characters has nothing to look up.
    if (tokens.isEmpty())
        return std::nullopt;
    const QSet<QString>& generic = TagPreFilter::genericWords();
    if (tokens.size() >= 2 &&
        std::all_of(tokens.begin(), tokens.end(), [&](const QString& t) { return generic.contains(t); }))
        return std::nullopt;

    const QList<Candidate> simple = preFilter->candidates(term, 1);
    // The top count equals the token count only when that tag holds every token of the term,
    // synonyms not counted. Such a tag is taken with full confidence, ahead of the weighted
    // ranking.
    if (!simple.isEmpty() && simple.first().score == tokens.size())
        return TagMatch{simple.first().tag, 1.0, MatchType::exact};

    // Only the first of the three is used.
    const QList<ScoredCandidate> scored = preFilter->scoredCandidates(term, 3);
    if (scored.isEmpty())
        return std::nullopt;
    const ScoredCandidate& first = scored.first();
    // For example, a partial match at 0.65 is rejected, being below 0.7, while a weak one at 0.55
    // is accepted.
    if (first.confidence < acceptanceThreshold(first.matchType))
        return std::nullopt;
    return TagMatch{first.tag, first.confidence, first.matchType};
}

} // namespace quillon
