/*
 * Pins down the search text that ConceptRenderer builds. It covers the phrase clause chosen for a
 * phrase, stemming of its last word, escaping of search metacharacters and rounding of the
 * confidence percent. It also covers which note and search lines each ExtractedConcept renders
 * into, depending on its scope, anchor and synonyms and on whether the pre-filter finds a tag. The
 * last test renders whole lecture blocks and parses them back with parseQueryMetadata, tying the
 * comment-line format to the parser that reads it.
 */
#include "tags/ConceptRenderer.h"

#include "search/SearchesText.h"
#include "tags/TagPreFilter.h"

#include <gtest/gtest.h>

using namespace quillon;
using Scope = ExtractedConcept::Scope;

namespace {

const QString deck = QStringLiteral("Velmar Step Deck");
// The deck name goes in quotes after deck:, and this one needs no escaping.
const QString deckClause = QStringLiteral(R"(deck:"Velmar Step Deck")");
const QString hfTag = QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure");
// In the expected tag clause each underscore becomes \_, while #, & and ^ stay as they are.
const QString hfSearch =
    deckClause + QStringLiteral(R"( tag:"#VM\_Step1\_v12::#B&B::Cardio::Heart\_Failure")");
const QString cmTag = QStringLiteral("#VM_Step1_v12::^Systems::Cardio::Cardiomyopathy");
const QString cmSearch =
    deckClause + QStringLiteral(R"( tag:"#VM\_Step1\_v12::^Systems::Cardio::Cardiomyopathy")");
// cardiomyopathy syndrome: the cardiomyopathy tag holds the rarer of its two
// words, about 0.82 of the weight after the length bonus.
TagPreFilter vocabulary() {
    // Three of the six tags share syndrome, which lowers its weight beside cardiomyopathy; Crisis
    // holds neither word.
    return TagPreFilter({hfTag, cmTag, QStringLiteral("#VM_Step1_v12::^Systems::Renal::Nephrotic_Syndrome"),
                         QStringLiteral("#VM_Step1_v12::^Systems::Renal::Nephritic_Syndrome"),
                         QStringLiteral("#VM_Step1_v12::^Systems::Endo::Cushing_Syndrome"),
                         QStringLiteral("#VM_Step1_v12::^Systems::Renal::Crisis")});
}

// An absent anchor or synonym list, the default, is a different input from a present but blank
// one; the cases below test both.
ExtractedConcept makeConcept(const char* term, Scope scope, std::optional<QString> anchor = {},
                             std::optional<QStringList> synonyms = {}) {
    return ExtractedConcept{QString::fromUtf8(term), scope, std::move(anchor), std::move(synonyms)};
}

} // namespace

TEST(ConceptRendererTest, TextClauseByLengthWithStemmingAndEscaping) {
    // After trimming, and after each run of whitespace (line breaks included) becomes one space, a
    // phrase of up to 6 letters becomes wholeword and a longer one Text; a letter keeps its
    // combining marks. In a phrase of several words, a last word of 8 letters or more loses its
    // final two and gains a star, so stenosis becomes stenos*. Quote, colon, star, underscore and
    // backslash get a backslash; hyphens do not.
    const struct {
        const char* phrase;
        const char* clause;
    } cases[] = {
        {"  Aortic  ", R"(wholeword:"Aortic")"},                    // 6 characters after trimming
        {"Aortics", R"(Text:"Aortics")"},                           // 7
        {"Me\u0301nie\u0300r", "wholeword:\"Me\u0301nie\u0300r\""}, // 6 characters in 8 code units
        {"M\u00e9ni\u00e8re", "Text:\"M\u00e9ni\u00e8re\""},
        {"aortic disease", R"(Text:"aortic disease")"},    // last word of 7: unstemmed
        {"cardiac stenosis", R"(Text:"cardiac stenos*")"}, // of 8: stemmed
        {"hypertrophic obstructive", R"(Text:"hypertrophic obstructi*")"},
        {"pneumonoultramicroscopic", R"(Text:"pneumonoultramicroscopic")"}, // one word: never stemmed
        {"multiple   spaces   between", R"(Text:"multiple spaces between")"},
        {"5_HT", R"(wholeword:"5\_HT")"},
        {"\"worst\" headache", R"(Text:"\"worst\" headac*")"},
        {"a:b*c_d\\e", R"(Text:"a\:b\*c\_d\\e")"},
        {"IL-6: role", R"(Text:"IL-6\: role")"},
        {"line\nbreak", R"(Text:"line break")"},
        {"two words\r\nlongerword", R"(Text:"two words longerwo*")"},
        {"semi-* hepatitis*", R"(Text:"semi-\* hepatiti*")"}, // the user's "*" is literal, the stem's is not
    };
    for (const auto& c : cases)
        EXPECT_EQ(textClause(QString::fromUtf8(c.phrase)), QString::fromUtf8(c.clause)) << c.phrase;
}

TEST(ConceptRendererTest, StemLastWord) {
    // stemLastWord trims and collapses runs of spaces but keeps a tab. It cuts whole letters, so a
    // combining mark never ends up apart from its letter.
    const struct {
        const char* text;
        const char* stemmed;
    } cases[] = {
        {"", ""},
        {"stenosis", "stenosis"},
        {"x abcdefg", "x abcdefg"},
        {"x abcdefgh", "x abcdef*"},
        {"  lead   trailing  ", "lead traili*"},
        {"a  b", "a b"},
        {"tab\tseparated words", "tab\tseparated words"},
        {"x M\u00e9ni\u00e8res", "x M\u00e9ni\u00e8r*"},
        {"x Me\u0301nie\u0300res", "x Me\u0301nie\u0300r*"}, // marks stay with their letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(stemLastWord(QString::fromUtf8(c.text)), QString::fromUtf8(c.stemmed)) << c.text;
}

TEST(ConceptRendererTest, ConfidenceNoteRoundsHalvesToEven) {
    // 88.5 and 0.5 go down to the even 88 and 0, while 89.5 and 1.5 go up to 90 and 2; rounding
    // halves up would give 89 and 1 instead.
    const struct {
        double confidence;
        const char* percent;
    } cases[] = {{0.8949, "89"}, {0.885, "88"}, {0.895, "90"}, {0.5, "50"}, {0.005, "0"}, {0.015, "2"}};
    for (const auto& c : cases)
        EXPECT_EQ(confidenceNote(c.confidence, QStringLiteral("HTN"), QStringLiteral("A::B")),
                  QStringLiteral("# Confidence: ") + QString::fromUtf8(c.percent) +
                      QStringLiteral(R"(% match for "HTN" -> "A::B")"))
            << c.confidence;
}

TEST(ConceptRendererTest, ConceptsByScopeWithAndWithoutATag) {
    const TagPreFilter filter = vocabulary();
    const QString partialTerm = QStringLiteral("cardiomyopathy syndrome");
    // The partial confidence comes from bestTag rather than being written out, and its note is
    // checked once here so the cases below can reuse it.
    const std::optional<TagMatch> partial = bestTag(partialTerm, &filter);
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->tag, cmTag);
    const QString partialNote = confidenceNote(partial->confidence, partialTerm, cmTag);
    ASSERT_EQ(partialNote,
              QStringLiteral(R"(# Confidence: 82% match for "cardiomyopathy syndrome" -> ")") + cmTag + u'"');

    // Within a concept the order is the scope note, then a confidence note below 0.9, then the
    // search. Only whole-topic and anchored concepts get a scope note, and only anchored ones use
    // their anchor, by adding its phrase clause to the tag search; a blank or absent anchor drops
    // both. Without a tag no note is written. The term and each trimmed, non-blank synonym then
    // give one deck-wide phrase line each, a synonym equal to the term repeating its line.
    const struct {
        const char* why;
        ExtractedConcept concept_;
        QStringList lines;
    } cases[] = {
        {"dedicated, exact", makeConcept("Heart failure", Scope::dedicated), {hfSearch}},
        {"whole-topic, exact",
         makeConcept("heart failure", Scope::wholeTopic),
         {QStringLiteral("# WHOLE-TOPIC: heart failure is this lecture's central topic"), hfSearch}},
        {"whole-topic below 0.9: note after the scope note",
         makeConcept("cardiomyopathy syndrome", Scope::wholeTopic),
         {QStringLiteral("# WHOLE-TOPIC: cardiomyopathy syndrome is this lecture's central topic"),
          partialNote, cmSearch}},
        {"dedicated below 0.9",
         makeConcept("cardiomyopathy syndrome", Scope::dedicated),
         {partialNote, cmSearch}},
        {"anchored below 0.9: scope note, confidence note, search",
         makeConcept("cardiomyopathy syndrome", Scope::anchored, QStringLiteral("dilated")),
         {QStringLiteral("# ANCHORED: cardiomyopathy syndrome narrowed to dilated"), partialNote,
          cmSearch + QStringLiteral(R"( Text:"dilated")")}},
        {"anchored, long anchor",
         makeConcept("cardiomyopathy", Scope::anchored, QStringLiteral("  hypertrophic obstructive ")),
         {QStringLiteral("# ANCHORED: cardiomyopathy narrowed to hypertrophic obstructive"),
          cmSearch + QStringLiteral(R"( Text:"hypertrophic obstructi*")")}},
        {"anchored, short anchor",
         makeConcept("Cardiomyopathy", Scope::anchored, QStringLiteral("LV")),
         {QStringLiteral("# ANCHORED: Cardiomyopathy narrowed to LV"),
          cmSearch + QStringLiteral(R"( wholeword:"LV")")}},
        {"anchored, blank anchor",
         makeConcept("Cardiomyopathy", Scope::anchored, QStringLiteral(" \t ")),
         {cmSearch}},
        {"anchored, no anchor", makeConcept("Cardiomyopathy", Scope::anchored), {cmSearch}},
        {"dedicated with an anchor: unused",
         makeConcept("Cardiomyopathy", Scope::dedicated, QStringLiteral("dilated")),
         {cmSearch}},
        {"no tag: term and non-blank synonyms, no note whatever the scope",
         makeConcept("ejection fraction", Scope::wholeTopic, QStringLiteral("left"),
                     QStringList{QStringLiteral("EF"), QString(), QStringLiteral("   "),
                                 QStringLiteral(" LVEF "), QStringLiteral("ejection fraction")}),
         {deckClause + QStringLiteral(R"( Text:"ejection fracti*")"),
          deckClause + QStringLiteral(R"( wholeword:"EF")"),
          deckClause + QStringLiteral(R"( wholeword:"LVEF")"),
          deckClause + QStringLiteral(R"( Text:"ejection fracti*")")}},
        {"no tag, anchored",
         makeConcept("pancreatitis", Scope::anchored, QStringLiteral("acute")),
         {deckClause + QStringLiteral(R"( Text:"pancreatitis")")}},
        {"a term without tokens",
         makeConcept("5-H", Scope::dedicated),
         {deckClause + QStringLiteral(R"( wholeword:"5-H")")}},
        // A blank phrase would search the whole deck.
        {"a blank term with a synonym",
         makeConcept("  ", Scope::dedicated, std::nullopt, QStringList{QStringLiteral("EF")}),
         {deckClause + QStringLiteral(R"( wholeword:"EF")")}},
        {"a blank term alone", makeConcept(" ", Scope::wholeTopic), {}},
        // A line break in a note would start a line of its own.
        {"line breaks in notes",
         makeConcept("heart\nfailure", Scope::anchored, QStringLiteral("left\r\nsided")),
         {QStringLiteral("# ANCHORED: heart failure narrowed to left sided"),
          hfSearch + QStringLiteral(R"( Text:"left sided")")}},
    };
    // Lines are joined by newlines with none at the end, so a blank term with no synonyms expects
    // an empty string. In notes and clauses alike, line breaks become spaces.
    for (const auto& c : cases)
        EXPECT_EQ(renderConcept(c.concept_, &filter, deck), c.lines.join(u'\n')) << c.why;
}

TEST(ConceptRendererTest, ConfidenceNoteOnlyBelowNinetyPercent) {
    // The match is passed in directly, so only the confidence decides the note. 0.9 and above
    // print none, while 0.8999 still prints one that reads 90: the cut applies to the raw
    // confidence, not to the rounded figure.
    const ExtractedConcept dedicated = makeConcept("HTN", Scope::dedicated);
    const struct {
        double confidence;
        const char* note; // empty: none
    } cases[] = {{1.0, ""}, {0.9, ""}, {0.8999, "90"}, {0.8949, "89"}, {0.5, "50"}};
    for (const auto& c : cases) {
        const QString lines =
            tagSearchLines(dedicated, TagMatch{hfTag, c.confidence, MatchType::partial}, deck);
        // An empty note string, tested by its first character, means no note line is expected;
        // otherwise the note ends in a newline before the search.
        const QString expectedNote =
            *c.note ? QStringLiteral("# Confidence: %1% match for \"HTN\" -> \"%2\"\n").arg(c.note, hfTag)
                    : QString();
        EXPECT_EQ(lines, expectedNote + hfSearch) << c.confidence;
    }
}

TEST(ConceptRendererTest, EscapesTheDeckAndTagInEveryLine) {
    // Quote, underscore, star and backslash are escaped both in the deck name and in the tag.
    const QString tag = QStringLiteral("#Odd::Tag_With\"Quote*");
    const TagPreFilter filter({tag});
    const QString oddDeck = QStringLiteral("My_Deck \"2\"\\x");
    const QString expectedDeck = QStringLiteral(R"(deck:"My\_Deck \"2\"\\x")");
    EXPECT_EQ(renderConcept(makeConcept("tag with quote", Scope::dedicated), &filter, oddDeck),
              expectedDeck + QStringLiteral(R"( tag:"#Odd::Tag\_With\"Quote\*")"));
    // The term gives the first line and each synonym one more, and every line repeats the escaped
    // deck clause.
    EXPECT_EQ(textFallbackLines(QStringLiteral("EF"), QStringList{QStringLiteral("5_HT")}, oddDeck),
              expectedDeck + QStringLiteral(R"( wholeword:"EF")") + u'\n' + expectedDeck +
                  QStringLiteral(R"( wholeword:"5\_HT")"));
}

TEST(ConceptRendererTest, LectureBlocksAndTheMetadataTheParserReadsBack) {
    const TagPreFilter filter = vocabulary();
    // The first lecture mixes a whole-topic tag, an anchored tag, a text fallback with a synonym
    // and a blank term that renders nothing; Empty has no concepts at all.
    const QList<LectureConcepts> lectures{
        {QStringLiteral("Heart Failure"),
         {makeConcept("heart failure", Scope::wholeTopic),
          makeConcept("cardiomyopathy", Scope::anchored, QStringLiteral("hypertrophic obstructive")),
          makeConcept("ejection fraction", Scope::dedicated, std::nullopt, QStringList{QStringLiteral("EF")}),
          makeConcept(" ", Scope::dedicated)}},
        {QStringLiteral("Empty"), {}},
        {QStringLiteral("Renal"), {makeConcept("pancreatitis", Scope::wholeTopic)}},
    };
    // Each lecture opens with a header, one empty line separates blocks, Empty keeps its header,
    // and there is no trailing newline.
    const QString text = renderSearches(lectures, &filter, deck);
    const QString anchoredSearch = cmSearch + QStringLiteral(R"( Text:"hypertrophic obstructi*")");
    const QString efText = deckClause + QStringLiteral(R"( Text:"ejection fracti*")");
    const QString efWord = deckClause + QStringLiteral(R"( wholeword:"EF")");
    const QString pancreatitis = deckClause + QStringLiteral(R"( Text:"pancreatitis")");
    EXPECT_EQ(text,
              QStringList({"# --- Heart Failure ---",
                           "# WHOLE-TOPIC: heart failure is this lecture's central topic", hfSearch,
                           "# ANCHORED: cardiomyopathy narrowed to hypertrophic obstructive", anchoredSearch,
                           efText, efWord, "", "# --- Empty ---", "", "# --- Renal ---", pancreatitis})
                  .join(u'\n'));

    // Metadata is keyed by search line, and its category follows the rendered text, not the
    // concept: pancreatitis, whole-topic but untagged, reads back as a text fallback.
    const ParsedQueryMetadata parsed = parseQueryMetadata(text);
    // Empty is listed although it holds no search.
    EXPECT_EQ(parsed.lectureOrder, QStringList({"Heart Failure", "Empty", "Renal"}));
    const QueryMetadata hf = parsed.metadata.value(hfSearch);
    EXPECT_EQ(hf.lectureTitle, QStringLiteral("Heart Failure"));
    EXPECT_EQ(hf.category, QueryCategory::wholeTopic);
    EXPECT_EQ(parsed.metadata.value(anchoredSearch).category, QueryCategory::anchoredTag);
    EXPECT_EQ(parsed.metadata.value(efText).category, QueryCategory::textFallback);
    EXPECT_EQ(parsed.metadata.value(pancreatitis).category, QueryCategory::textFallback);
    EXPECT_EQ(parsed.metadata.value(pancreatitis).lectureTitle, QStringLiteral("Renal"));

    // No lectures give an empty string, with no header and no newline.
    EXPECT_EQ(renderSearches({}, &filter, deck), QString());
    // Without a pre-filter every concept becomes phrase searches.
    EXPECT_EQ(renderSearches(lectures.mid(0, 1), nullptr, deck),
              QStringList({"# --- Heart Failure ---", deckClause + R"( Text:"heart failure")",
                           deckClause + R"( Text:"cardiomyopathy")", efText, efWord})
                  .join(u'\n'));
}
