// Rendered searches run against the simulator: each finds the cards its
// concept names, and the escaped ones nothing more.

#include "engine/EngineFixture.h"
#include "search/SearchesText.h"
#include "tags/ConceptRenderer.h"
#include "tags/TagPreFilter.h"

using namespace quillon;
using namespace quillon::test;
using Scope = ExtractedConcept::Scope;

namespace {

// Underscores in the deck and tag names would be wildcards if left bare, and
// the decoys differ from the real names in exactly those places.
const QString studyDeck = QStringLiteral("Step_1 Deck");
// This deck differs from studyDeck only at the underscore, so a bare underscore in the deck clause
// would also find note 7.
const QString decoyDeck = QStringLiteral("StepX1 Deck");
const QString heartFailure = QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure");
// This tag has a hyphen where the real tag has an underscore. Note 6 carries it and must stay out
// of the Heart failure search.
const QString decoyHeartFailure = QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart-Failure");
const QString cardiomyopathy = QStringLiteral("#VM_Step1_v12::^Systems::Cardio::Cardiomyopathy");

class RenderedSearchTest : public EngineTest {
protected:
    void SetUp() override {
        // The notes come in pairs that a looser search would confuse: 1 and 2 for the underscore,
        // 3 and 4 for the quotes, 5 to 7 for tag and deck escaping, 8 and 9 for the anchor, and 10
        // to 12 for the term and its synonyms.
        const QList<NoteSpec> notes{
            {1, QStringLiteral("5_HT receptors mediate nausea"), {}, true, studyDeck},
            {2, QStringLiteral("5XHT is a different word"), {}, true, studyDeck},
            {3, QStringLiteral("The \"worst\" headache of my life"), {}, true, studyDeck},
            {4, QStringLiteral("The worst headache of my life"), {}, true, studyDeck},
            {5, QStringLiteral("Heart failure lowers output"), {heartFailure}, true, studyDeck},
            {6,
             QStringLiteral("A tag that differs only where the underscore is"),
             {decoyHeartFailure},
             true,
             studyDeck},
            {7, QStringLiteral("Heart failure in a deck that differs"), {heartFailure}, true, decoyDeck},
            {8,
             QStringLiteral("Hypertrophic obstructive cardiomyopathy obstructs outflow"),
             {cardiomyopathy},
             true,
             studyDeck},
            {9, QStringLiteral("Dilated cardiomyopathy"), {cardiomyopathy}, true, studyDeck},
            {10, QStringLiteral("EF below 40 percent"), {}, true, studyDeck},
            {11, QStringLiteral("LVEF is measured by echo"), {}, true, studyDeck},
            {12, QStringLiteral("Ejection fraction is reduced"), {}, true, studyDeck},
        };
        ankisim::Collection collection = makeCollection(notes);
        collection.addDeck(studyDeck);
        collection.addDeck(decoyDeck);
        server = std::make_unique<ankisim::Server>(std::move(collection));
        // An ASSERT in SetUp ends the test before any search runs if the simulator cannot listen.
        ASSERT_TRUE(server->listen());
    }

    // The cards of each line of the concept's rendering, in line order.
    QList<QSet<qint64>> cardsOfLines(const ExtractedConcept& concept_) {
        // Only the two real tags are offered, so a hit on note 6 could come only from the tag
        // search itself.
        const TagPreFilter vocabulary({heartFailure, cardiomyopathy});
        const QStringList lines = searchLines(renderConcept(concept_, &vocabulary, studyDeck));
        const MatchOutcome outcome = await(e().matchQueries(lines, true));
        EXPECT_FALSE(outcome.hasError()) << qPrintable(outcome.error);
        // Each line's cards are looked up by the line's own text; sets make the comparison ignore
        // card order. EXPECT rather than ASSERT lets the cards be compared even after an error.
        QList<QSet<qint64>> cards;
        for (const QString& line : lines) {
            const QList<qint64> ids = outcome.keywordCardIDs.value(line);
            cards.append(QSet<qint64>(ids.begin(), ids.end()));
        }
        return cards;
    }
};

} // namespace

TEST_F(RenderedSearchTest, EachSearchFindsWhatItsConceptNamesAndNothingMore) {
    // The underscore, quote and deck cases each find one note and not its decoy. The anchored case
    // finds note 8 but not the dilated note 9. Ejection fraction gives three lines, the term and
    // then the synonyms in their order, and wholeword EF does not reach LVEF in note 11.
    const struct {
        const char* why;
        ExtractedConcept concept_;
        QList<QSet<qint64>> cards; // per rendered line
    } cases[] = {
        {"a short term with an underscore", {QStringLiteral("5_HT"), Scope::dedicated, {}, {}}, {{card(1)}}},
        {"a term with quotes", {QStringLiteral("\"worst\" headache"), Scope::dedicated, {}, {}}, {{card(3)}}},
        {"a tag and a deck with underscores",
         {QStringLiteral("Heart failure"), Scope::dedicated, {}, {}},
         {{card(5)}}},
        {"a tag narrowed by its anchor",
         {QStringLiteral("cardiomyopathy"), Scope::anchored, QStringLiteral("hypertrophic obstructive"), {}},
         {{card(8)}}},
        {"phrases for a term without a tag and its synonyms",
         {QStringLiteral("ejection fraction"),
          Scope::dedicated,
          {},
          QStringList{QStringLiteral("EF"), QStringLiteral("LVEF")}},
         {{card(12)}, {card(10)}, {card(11)}}},
    };
    // Whole lists are compared, so a missing or extra line fails just as a wrong card set does.
    for (const auto& c : cases)
        EXPECT_EQ(cardsOfLines(c.concept_), c.cards) << c.why;
}
