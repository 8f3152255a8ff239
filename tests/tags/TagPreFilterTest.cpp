#include "tags/TagPreFilter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillon;

namespace {

QSet<QString> tokens(std::initializer_list<const char*> list) {
    QSet<QString> set;
    for (const char* t : list)
        set.insert(QString::fromUtf8(t));
    return set;
}

// count tags named prefix + number, each holding the given word, so the word's
// document frequency is known.
void addTags(QStringList& tags, const QString& prefix, int count) {
    for (int i = 0; i < count; ++i)
        tags.append(prefix + QStringLiteral("::N") + QString::number(i));
}

void fillTo(QStringList& tags, int total) {
    for (int i = 0; tags.size() < total; ++i)
        tags.append(QStringLiteral("Filler::F") + QString::number(i));
}

const QString hfShort = QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure");
const QString hfLong =
    QStringLiteral("#VM_Step1_v12::^Systems::Cardio::Heart_Failure::Congestive_Heart_Failure");
const QString diabetes = QStringLiteral("#VM_Step1_v12::^Systems::Endo::Diabetes_Mellitus::Type_2");
const QString hypertension = QStringLiteral("#VM_Step1_v12::^Systems::Cardio::Hypertension");
const QString treatment = QStringLiteral("#VM_Step1_v12::^Pharm::Treatment");
const QString management = QStringLiteral("#VM_Step1_v12::^Pharm::Management_Plans");

TagPreFilter smallVocabulary() {
    return TagPreFilter({hfLong, hfShort, diabetes, hypertension, treatment, management});
}

} // namespace

TEST(TagTokensTest, SplitsSegmentsAndDropsPrefixesAndShortPieces) {
    const struct {
        const char* text;
        QSet<QString> expected;
    } cases[] = {
        {"#VM_Step1_v12::#B&B::04_Cardio::Heart_Failure",
         tokens({"vm", "step1", "v12", "cardio", "heart", "failure"})},
        {"^Systems::*Renal::##^*Loop", tokens({"systems", "renal", "loop"})},
        {"Ab_Cardio", tokens({"ab", "cardio"})},                       // letters before "_": kept
        {"_04_Cardio", tokens({"04", "cardio"})},                      // "_" first: no prefix
        {"04_", {}},                                                   // prefix and nothing after it
        {"1a_Cardio", tokens({"1a", "cardio"})},                       // not purely numeric
        {"\u0664\u0660_Cardio", tokens({"cardio"})},                   // Arabic-Indic digits are numeric
        {"T2DM", tokens({"t2dm"})},                                    // digits inside a token stay
        {"HTN management", tokens({"htn", "management"})},             // terms split at spaces
        {"5-HT IL-6 a b", tokens({"ht", "il"})},                       // pieces of one character dropped
        {"\u03b2-blocker", tokens({"blocker"})},                       // β alone is too short
        {"Caf\u00e9 Cafe\u0301", tokens({"caf\u00e9", "cafe\u0301"})}, // marks are part of words
        {"e\u0301", {}},                                               // one letter with its mark
        {"Heart heart HEART", tokens({"heart"})},
        {"Sjögren_Syndrome", tokens({"sjögren", "syndrome"})},
        {"::", {}},
        {"!!! -- ??", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagPreFilter::tagTokens(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TagPreFilterTablesTest, HoldTheFixedSynonymsAndGenericWords) {
    const auto& synonyms = TagPreFilter::builtInSynonymMap();
    EXPECT_EQ(synonyms.size(), 138);
    EXPECT_EQ(TagPreFilter::genericWords().size(), 69);
    EXPECT_EQ(synonyms.value(QStringLiteral("mi")), tokens({"myocardial", "infarction", "heart attack"}));
    EXPECT_EQ(synonyms.value(QStringLiteral("cabbage")), tokens({"coronary", "artery", "bypass", "graft"}));
    EXPECT_EQ(synonyms.value(QStringLiteral("t2dm")), tokens({"type", "diabetes", "mellitus"}));
    EXPECT_EQ(synonyms.value(QStringLiteral("jj")), tokens({"jejunostomy", "tube"}));
    EXPECT_EQ(synonyms.value(QStringLiteral("pneumonia")), tokens({"pna"}));
    for (auto it = synonyms.cbegin(); it != synonyms.cend(); ++it) {
        EXPECT_EQ(it.key(), it.key().toLower());
        EXPECT_FALSE(it.value().isEmpty()) << qPrintable(it.key());
    }
    for (const char* word : {"disease", "cases", "acute", "intro", "workup", "role"})
        EXPECT_TRUE(TagPreFilter::genericWords().contains(QString::fromUtf8(word))) << word;
}

TEST(TagPreFilterTest, CandidatesRankByScoreThenLengthThenText) {
    const QString b = QStringLiteral("Cardio::Heart_Failure::B");
    const QString a = QStringLiteral("Cardio::Heart_Failure::A");
    const QString shorter = QStringLiteral("Heart_Failure");
    const QString heartOnly = QStringLiteral("Heart");
    const TagPreFilter filter({heartOnly, b, a, shorter, QStringLiteral("Renal"), shorter});

    const QList<Candidate> all = filter.candidates(QStringLiteral("heart failure"), 100);
    EXPECT_EQ(all, (QList<Candidate>{{shorter, 2}, {shorter, 2}, {a, 2}, {b, 2}, {heartOnly, 1}}));
    EXPECT_EQ(filter.candidates(QStringLiteral("heart failure"), 2), all.mid(0, 2));
    EXPECT_TRUE(filter.candidates(QStringLiteral("heart failure"), 0).isEmpty());
    EXPECT_TRUE(filter.candidates(QStringLiteral("pancreas"), 5).isEmpty());
    EXPECT_TRUE(filter.candidates(QStringLiteral("-- ! --"), 5).isEmpty());
}

// 10,000 tags; congestive, heart and failure are in 50, 400 and 200 of them.
// A 40-character tag with heart and failure but not congestive scores
// coverage 7.131 / 12.429 = 0.574, times 1.14 gives 0.654: partial, and below
// the 0.7 that partial needs.
TEST(TagPreFilterTest, WorkedScoringExample) {
    const QString target = QStringLiteral("Systems::Heart_Failure::Low_Output_State");
    ASSERT_EQ(target.size(), 40);
    QStringList tags{target};
    addTags(tags, QStringLiteral("Congestive"), 50);
    addTags(tags, QStringLiteral("Heart"), 399);
    addTags(tags, QStringLiteral("Failure"), 199);
    fillTo(tags, 10000);
    const TagPreFilter filter(tags);
    const QString term = QStringLiteral("congestive heart failure");

    const QList<ScoredCandidate> scored = filter.scoredCandidates(term, 3);
    ASSERT_FALSE(scored.isEmpty());
    EXPECT_EQ(scored[0].tag, target);
    EXPECT_EQ(scored[0].wordMatchScore, 2);
    EXPECT_EQ(scored[0].matchType, MatchType::partial);
    EXPECT_NEAR(scored[0].confidence, 7.131 / 12.429 * 1.14, 0.0005);
    EXPECT_NEAR(scored[0].confidence, 0.654, 0.001);
    EXPECT_EQ(bestTag(term, &filter), std::nullopt);
}

TEST(TagPreFilterTest, ScoringCountsMultiWordSynonymsInTheTotal) {
    // mi expands to myocardial, infarction and "heart attack"; the last can
    // never match a token but still weighs ln 4 in the total: 2 of 4 equal
    // weights, times 1 + 0.2 × (1 − 0.29) for the 29-character tag.
    const QString tag = QStringLiteral("Cardio::Myocardial_Infarction");
    const TagPreFilter filter(
        {tag, QStringLiteral("Filler::One"), QStringLiteral("Filler::Two"), QStringLiteral("Filler::Three")});
    const QList<ScoredCandidate> scored = filter.scoredCandidates(QStringLiteral("MI"), 5);
    ASSERT_EQ(scored.size(), 1);
    EXPECT_EQ(scored[0].tag, tag);
    EXPECT_EQ(scored[0].wordMatchScore, 2);
    EXPECT_EQ(scored[0].matchType, MatchType::partial);
    EXPECT_NEAR(scored[0].confidence, 0.5 * 1.142, 1e-9);
}

TEST(TagPreFilterTest, ScoredCandidatesTreatNearlyEqualConfidencesAsEqual) {
    // 100 tags: alpha in one, beta and gamma in ten each, so alpha weighs as
    // much as beta and gamma together. X holds alpha, Y and W hold beta and
    // gamma and are one character longer: X's confidence is 0.0007 above
    // theirs, within 0.01, so the two word matches of Y and W rank first, then
    // Y before W by text. Z holds beta and gamma too but is so much longer
    // that it falls more than 0.01 below X.
    const QString x = QStringLiteral("Alpha::Xxxxxx");
    const QString y = QStringLiteral("Beta::Gamma::Y");
    const QString w = QStringLiteral("Beta::Gamma::Z");
    const QString z = QStringLiteral("Beta::Gamma::Zzzzzzzzzzzzzzzzzzzzz");
    QStringList tags{z, w, x, y};
    addTags(tags, QStringLiteral("Beta"), 7);
    addTags(tags, QStringLiteral("Gamma"), 7);
    fillTo(tags, 100);
    const TagPreFilter filter(tags);

    const QList<ScoredCandidate> scored = filter.scoredCandidates(QStringLiteral("alpha beta gamma"), 4);
    ASSERT_EQ(scored.size(), 4);
    EXPECT_EQ(scored[0].tag, y);
    EXPECT_EQ(scored[1].tag, w);
    EXPECT_EQ(scored[2].tag, x);
    EXPECT_EQ(scored[3].tag, z);
    EXPECT_LT(scored[0].confidence, scored[2].confidence);
    EXPECT_LT(scored[2].confidence - scored[0].confidence, 0.01);
    EXPECT_GT(scored[2].confidence - scored[3].confidence, 0.01);
    EXPECT_EQ(scored[0].matchType, MatchType::partial);
    EXPECT_EQ(scored[2].matchType, MatchType::fuzzy);
    EXPECT_EQ(scored[3].wordMatchScore, 2);
    EXPECT_EQ(filter.scoredCandidates(QStringLiteral("alpha beta gamma"), 1), scored.mid(0, 1));
    EXPECT_TRUE(filter.scoredCandidates(QStringLiteral("alpha beta gamma"), 0).isEmpty());
}

TEST(TagPreFilterTest, LongChainsOfNearlyEqualConfidencesNeverRankAClearlyBetterTagLower) {
    // Tags of every length from 10 to 90 characters holding one or two of the
    // term's words: confidences form chains in which each neighbour is within
    // 0.01 although the ends are far apart.
    QStringList tags;
    for (int length = 10; length <= 90; ++length) {
        for (const QString& words :
             {QStringLiteral("Alpha"), QStringLiteral("Alpha_Beta"), QStringLiteral("Beta")}) {
            QString tag = words + QStringLiteral("::");
            tags.append(tag + QString(std::max<qsizetype>(1, length - tag.size()), u'x'));
        }
    }
    fillTo(tags, 400);
    const TagPreFilter filter(tags);
    const QList<ScoredCandidate> scored = filter.scoredCandidates(QStringLiteral("alpha beta"), 1000);
    ASSERT_EQ(scored.size(), 3 * 81);
    for (qsizetype i = 0; i < scored.size(); ++i) {
        for (qsizetype j = i + 1; j < scored.size(); ++j)
            ASSERT_LE(scored[j].confidence, scored[i].confidence + 0.01) << i << " " << j;
    }
}

TEST(BestTagTest, ChoosesATagOrNone) {
    const TagPreFilter filter = smallVocabulary();
    const struct {
        const char* term;
        std::optional<QString> tag;
        double confidence = 0;
        MatchType type = MatchType::exact;
    } cases[] = {
        // Every token in one tag: full confidence, and the shorter of two such tags.
        {"Heart failure", hfShort, 1.0},
        {"congestive heart failure", hfLong, 1.0},
        // A single generic word is matched; two generic words are not.
        {"treatment", treatment, 1.0},
        {"clinical presentation", std::nullopt},
        {"management treatment", std::nullopt},
        // Three of t2dm, type, diabetes, mellitus: 0.75 of the weight, times
        // 1.14 for a tag of 30 characters or more.
        {"T2DM", diabetes, 0.75 * 1.14, MatchType::partial},
        {"", std::nullopt},
        {"- -", std::nullopt},
        {"x", std::nullopt},
        {"pancreatitis", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<TagMatch> match = bestTag(QString::fromUtf8(c.term), &filter);
        ASSERT_EQ(match.has_value(), c.tag.has_value()) << c.term;
        if (!match)
            continue;
        EXPECT_EQ(match->tag, *c.tag) << c.term;
        EXPECT_NEAR(match->confidence, c.confidence, 1e-9) << c.term;
        EXPECT_EQ(match->matchType, c.type) << c.term;
    }

    EXPECT_EQ(bestTag(QStringLiteral("Heart failure"), nullptr), std::nullopt);
    const TagPreFilter empty;
    EXPECT_EQ(bestTag(QStringLiteral("Heart failure"), &empty), std::nullopt);
    EXPECT_TRUE(empty.candidates(QStringLiteral("Heart failure"), 5).isEmpty());
    EXPECT_TRUE(empty.scoredCandidates(QStringLiteral("Heart failure"), 5).isEmpty());
}

TEST(BestTagTest, AbbreviationsAreExpandedBySynonyms) {
    const TagPreFilter filter = smallVocabulary();
    // HTN management: hypertension joins the tokens, management stays one.
    QStringList tagsFound;
    for (const ScoredCandidate& c : filter.scoredCandidates(QStringLiteral("HTN management"), 10))
        tagsFound.append(c.tag);
    EXPECT_TRUE(tagsFound.contains(hypertension));
    EXPECT_TRUE(tagsFound.contains(management));

    const QList<ScoredCandidate> diabetesFirst = filter.scoredCandidates(QStringLiteral("t2dm"), 1);
    ASSERT_EQ(diabetesFirst.size(), 1);
    EXPECT_EQ(diabetesFirst[0].tag, diabetes);
    EXPECT_EQ(diabetesFirst[0].wordMatchScore, 3);
    EXPECT_EQ(diabetesFirst[0].matchType, MatchType::partial);
}

TEST(BestTagTest, AcceptsEachMatchTypeFromItsThreshold) {
    // 1,000 tags: alpha in one short tag, each other word of the term in tags
    // of its own, commonWordTags of them per word. The rarer alpha is, the
    // larger its share of the term's weight and the confidence of its tag.
    const struct {
        const char* term;
        int commonWordTags;
        std::optional<MatchType> expected; // none: below its type's threshold
    } cases[] = {
        {"alpha", 0, MatchType::exact},
        {"alpha beta", 1, std::nullopt},                  // partial 0.59 < 0.7
        {"alpha beta", 100, MatchType::partial},          // 0.89
        {"alpha beta gamma", 10, std::nullopt},           // fuzzy 0.51 < 0.6
        {"alpha beta gamma", 100, MatchType::fuzzy},      // 0.71
        {"alpha beta gamma delta", 10, std::nullopt},     // weak 0.39 < 0.5
        {"alpha beta gamma delta", 100, MatchType::weak}, // 0.59
    };
    for (const auto& c : cases) {
        const QString term = QString::fromUtf8(c.term);
        QStringList tags{QStringLiteral("Alpha::Q")};
        for (const QString& word : term.split(u' ').mid(1))
            addTags(tags, word, c.commonWordTags);
        fillTo(tags, 1000);
        const TagPreFilter filter(tags);
        const std::optional<TagMatch> match = bestTag(term, &filter);
        EXPECT_EQ(match ? std::optional(match->matchType) : std::nullopt, c.expected)
            << c.term << " " << c.commonWordTags << " " << (match ? match->confidence : -1);
        if (match) {
            EXPECT_EQ(match->tag, QStringLiteral("Alpha::Q"));
        }
    }
}

TEST(LoadTagFileTest, ReadsOneTagPerLine) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const auto loaded = TagPreFilter::loadTagFile(
        write(QStringLiteral("tags.txt"), "\xEF\xBB\xBF A::B \r\n\r\n\tC\xE2\x80\xA8"
                                          "D # not a comment\n\nA::B\x0b\xC3\xA9t\xC3\xA9\n   \n"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->allTags(), QStringList({"A::B", "C", "D # not a comment", "A::B", "été"}));

    const auto empty = TagPreFilter::loadTagFile(write(QStringLiteral("empty.txt"), ""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());

    EXPECT_FALSE(TagPreFilter::loadTagFile(write(QStringLiteral("latin1.txt"), "Caf\xE9\n")));
    EXPECT_FALSE(TagPreFilter::loadTagFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(TagPreFilter::loadTagFile(dir.path()));
}
