/*
 * Tests the demo collection generator and the hand-written word lists it draws on. A suite fixture
 * builds one 3000-note collection as JSON once and parses it. It keeps both the raw bytes and the
 * root object in static pointers shared by every DemoCollection test, so the costly generation
 * runs once per suite. These tests check that output is byte-for-byte repeatable and stable as a
 * prefix, and check the shape of models, decks, notes and cards, the uniqueness and range of ids,
 * the rough shares of suspended cards and yield-tagged notes, and that tags come from
 * tagVocabulary and agree with the note text. The TagVocabulary and WordLists tests check the
 * generator's sources without generating a collection.
 */
#include "demodata/DemoData.h"
#include "demodata/MedicalTopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Large enough for the percentage bands and the per-family checks below to see many notes.
constexpr int kNotes = 3000;
// The two yield tags counted by the low-yield test; the tag check also accepts them by name.
const QString kLowYield = QStringLiteral("#VM_Step1_v12::#Low/HighYield::5-LowYield");
const QString kLowerYield = QStringLiteral("#VM_Step1_v12::#Low/HighYield::4-LowerYield");

class DemoCollection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The raw bytes are kept beside the parsed object because some tests compare or search the
        // exact text, e.g. the prefix check and the written form of ids.
        bytes_ = new QByteArray(demodata::generateCollectionJson(kNotes));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes_, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << " at " << error.offset;
        // Heap-allocated so the object outlives SetUpTestSuite and is shared by every test in the
        // suite; TearDownTestSuite frees it.
        root_ = new QJsonObject(doc.object());
    }
    static void TearDownTestSuite() {
        delete bytes_;
        delete root_;
    }

    // Each call returns the notes array by value; QJsonArray shares data implicitly, so repeated
    // calls do not copy the notes.
    static QJsonArray notes() { return root_->value(QLatin1String("notes")).toArray(); }

    static QByteArray* bytes_;
    static QJsonObject* root_;
};

QByteArray* DemoCollection::bytes_ = nullptr;
QJsonObject* DemoCollection::root_ = nullptr;

TEST_F(DemoCollection, IsTheSameBytesOnEveryCall) {
    // Generates the full collection a second time and expects identical bytes, which proves
    // determinism.
    EXPECT_EQ(demodata::generateCollectionJson(kNotes), *bytes_);
    // A note does not depend on how many follow it.
    const QByteArray fewer = demodata::generateCollectionJson(50);
    // The last newline followed by "]}" closes the notes array. Cutting there keeps every note of
    // the 50-note run, and those notes must be exactly how the 3000-note output begins.
    const qsizetype cut = fewer.lastIndexOf("\n]}");
    ASSERT_GT(cut, 0);
    EXPECT_TRUE(bytes_->startsWith(fewer.left(cut)));
}

TEST_F(DemoCollection, HasTheShapeTheSimulatorReads) {
    const QJsonObject models = root_->value(QLatin1String("models")).toObject();
    // Each model maps to its field names in order.
    EXPECT_EQ(models.value(QLatin1String("Velmar Cloze")).toArray(), QJsonArray({"Text", "Extra"}));
    EXPECT_EQ(models.value(QLatin1String("Basic")).toArray(), QJsonArray({"Front", "Back"}));
    EXPECT_EQ(root_->value(QLatin1String("decks")).toArray(), QJsonArray({"Default", "Velmar Step Deck"}));

    const QJsonArray all = notes();
    ASSERT_EQ(all.size(), kNotes);
    for (const QJsonValue& value : all) {
        const QJsonObject note = value.toObject();
        ASSERT_EQ(note.value(QLatin1String("model")).toString(), QLatin1String("Velmar Cloze"));
        const QJsonObject fields = note.value(QLatin1String("fields")).toObject();
        // QJsonObject keeps its keys sorted, so Extra comes before Text whatever order the
        // generator wrote them in.
        ASSERT_EQ(fields.keys(), QStringList({"Extra", "Text"}));
        const QString text = fields.value(QLatin1String("Text")).toString();
        // Each Text needs at least a first cloze. Equal counts of "{{" and "}}" catch an unclosed
        // cloze, and a dollar sign marks a template slot left unfilled.
        ASSERT_TRUE(text.contains(QLatin1String("{{c1::"))) << text.toStdString();
        ASSERT_EQ(text.count(QLatin1String("{{")), text.count(QLatin1String("}}"))) << text.toStdString();
        ASSERT_FALSE(text.contains(QLatin1Char('$'))) << "unexpanded slot: " << text.toStdString();
        ASSERT_FALSE(fields.value(QLatin1String("Extra")).toString().contains(QLatin1Char('$')));

        const QJsonArray cards = note.value(QLatin1String("cards")).toArray();
        ASSERT_GE(cards.size(), 1);
        ASSERT_LE(cards.size(), 2);
        for (const QJsonValue& card : cards) {
            ASSERT_EQ(card.toObject().value(QLatin1String("deck")).toString(),
                      QLatin1String("Velmar Step Deck"));
            // suspended must be a JSON bool, not 0 or 1, because later tests read it with toBool.
            ASSERT_TRUE(card.toObject().value(QLatin1String("suspended")).isBool());
        }
    }
}

TEST_F(DemoCollection, IdsAreUniqueEpochMillisecondIntegers) {
    QSet<qint64> seen;
    int cardCount = 0;
    // One set serves both note and card ids, so a card id equal to any note id also fails as a
    // duplicate.
    const auto check = [&seen](const QJsonValue& id) {
        // A double would lose digits: the id must be written as an integer.
        ASSERT_TRUE(id.isDouble());
        // toInteger returns -1 for a value with a fraction or out of range, which then fails the
        // lower bound.
        const qint64 value = id.toInteger(-1);
        // The bounds admit exactly the 13-digit values, from 1,000,000,000,000 up to
        // 9,999,999,999,999.
        ASSERT_GE(value, 1'000'000'000'000LL);
        ASSERT_LT(value, 10'000'000'000'000LL);
        ASSERT_FALSE(seen.contains(value)) << value;
        seen.insert(value);
    };
    for (const QJsonValue& value : notes()) {
        const QJsonObject note = value.toObject();
        check(note.value(QLatin1String("id")));
        for (const QJsonValue& card : note.value(QLatin1String("cards")).toArray()) {
            check(card.toObject().value(QLatin1String("id")));
            ++cardCount;
        }
    }
    // Every insert was new, so the set size must equal notes plus cards.
    EXPECT_EQ(seen.size(), kNotes + cardCount);
    // Searches the raw bytes, so the written form is checked and not just the parsed value: these
    // ids must appear as plain digit strings with the generator's spacing.
    EXPECT_TRUE(bytes_->contains("\"id\": 1500000000001,"));
    EXPECT_TRUE(bytes_->contains("\"id\": 1600000000001,"));
}

TEST_F(DemoCollection, SuspendsMostCardsAndMarksSomeNotesLowYield) {
    int cards = 0, suspended = 0, yield = 0;
    for (const QJsonValue& value : notes()) {
        const QJsonObject note = value.toObject();
        const QJsonArray tags = note.value(QLatin1String("tags")).toArray();
        // A note counts once even if it carries both yield tags; the bool adds as 0 or 1.
        yield += tags.contains(kLowYield) || tags.contains(kLowerYield);
        for (const QJsonValue& card : note.value(QLatin1String("cards")).toArray()) {
            ++cards;
            suspended += card.toObject().value(QLatin1String("suspended")).toBool();
        }
    }
    // Integer percentages, e.g. with 4000 cards the count must lie strictly between 3200 and 3600.
    EXPECT_GT(suspended, cards * 80 / 100);
    EXPECT_LT(suspended, cards * 90 / 100);
    // For 3000 notes this means strictly between 300 and 600 yield-tagged notes.
    EXPECT_GT(yield, kNotes * 10 / 100);
    EXPECT_LT(yield, kNotes * 20 / 100);
}

TEST_F(DemoCollection, TagsComeFromTheVocabulary) {
    const QStringList vocabulary = demodata::tagVocabulary();
    const QSet<QString> known(vocabulary.begin(), vocabulary.end());
    QSet<QString> used;
    for (const QJsonValue& value : notes()) {
        const QJsonArray tags = value.toObject().value(QLatin1String("tags")).toArray();
        ASSERT_GE(tags.size(), 1);
        ASSERT_LE(tags.size(), 4);
        for (const QJsonValue& tag : tags) {
            const QString t = tag.toString();
            // Yield tags are accepted by name as well as through the vocabulary.
            ASSERT_TRUE(known.contains(t) || t == kLowYield || t == kLowerYield) << t.toStdString();
            used.insert(t);
        }
    }
    // Every family of tags shows up on some note.
    for (const char* family : {"#VM_Step1_v12::^Systems::", "#VM_Step1_v12::#B&B::",
                               "#VM_Step1_v12::#Lumen_Path::", "#VM_Step1_v12::#Cortex_Pharm::",
                               "#VM_Step1_v12::#Vexa_Micro::", "#VM_Step1_v11::", "#VM_Step2_v3::"}) {
        // Each prefix is a tag family, and at least one used tag must start with it, so the
        // generator draws on every family, the v11 and Step 2 ones included.
        const bool present = std::any_of(
            used.begin(), used.end(), [&](const QString& t) { return t.startsWith(QLatin1String(family)); });
        EXPECT_TRUE(present) << family;
    }
}

// A note filed under a topic has to talk about that topic.
TEST_F(DemoCollection, TagsAgreeWithTheText) {
    // A tag path and words of which the note text must contain at least one. Some words drop their
    // first letter, e.g. "oop diuretics", so one substring matches both the capitalised and the
    // lower-case form.
    struct Case {
        const char* tag;
        QStringList words; // any one of them, matched with case
    };
    const Case cases[] = {
        {"#VM_Step1_v12::^Systems::Renal::Diuretics::Loop", {"furosemide", "Furosemide", "oop diuretics"}},
        {"#VM_Step1_v12::^Systems::Cardio::Heart_Failure", {"heart failure", "Heart failure", "HFrEF"}},
        {"#VM_Step1_v12::^Systems::Cardio::Ischemic_Heart_Disease::Myocardial_Infarction",
         {"yocardial infarction", "MI"}},
        {"#VM_Step1_v12::^Systems::Cardio::Antihypertensives::ACE_Inhibitors", {"isinopril", "ACE"}},
        {"#VM_Step1_v12::^Systems::Renal::Glomerular_Disease::Nephrotic_Syndrome",
         {"ephrotic syndrome", "ephrotic"}},
        {"#VM_Step1_v12::^Systems::Micro::Viruses::Retroviruses::HIV", {"HIV"}},
    };
    // Section leaves: Heart_Failure::Treatment counts as filed under Heart_Failure, while a deeper
    // topic such as a named subtype does not.
    const QSet<QString> facets{"Clinical_Features",  "Etiology",        "Treatment",   "Pathophysiology",
                               "Mechanism",          "Adverse_Effects", "Indications", "Characteristics",
                               "Diseases",           "Virulence",       "Physiology",  "Regulation",
                               "Clinical_Correlates"};
    for (const Case& c : cases) {
        const QString base = QLatin1String(c.tag);
        int checked = 0;
        for (const QJsonValue& value : notes()) {
            const QJsonObject note = value.toObject();
            bool filed = false;
            for (const QJsonValue& tag : note.value(QLatin1String("tags")).toArray()) {
                const QString t = tag.toString();
                // The topic itself or one of its facets, not a deeper topic below it.
                filed |= t == base || (t.startsWith(base + QLatin1String("::")) &&
                                       facets.contains(t.mid(base.size() + 2)));
            }
            if (!filed)
                continue;
            ++checked;
            const QString text =
                note.value(QLatin1String("fields")).toObject().value(QLatin1String("Text")).toString();
            const bool mentions = std::any_of(c.words.begin(), c.words.end(),
                                              [&](const QString& w) { return text.contains(w); });
            EXPECT_TRUE(mentions) << c.tag << " on: " << text.toStdString();
        }
        // Keeps a case from passing only because no note carries its tag.
        EXPECT_GT(checked, 0) << "no note carries " << c.tag;
    }
}

TEST_F(DemoCollection, CarriesThePhrasesLecturesSearchFor) {
    // Searches the whole JSON text case-insensitively. A leading space, as in " MI", keeps an
    // entry from matching inside a longer word.
    const QString all = QString::fromUtf8(*bytes_);
    for (const char* phrase :
         {"heart failure", "ejection fraction", "ACE inhibitors", "loop diuretics", "nephrotic syndrome",
          "glomerular filtration", "beta blockers", "myocardial infarction", " ACEi", " ARBs", "eGFR",
          "STEMI", "HIV-", " GFR", " MI"})
        EXPECT_TRUE(all.contains(QLatin1String(phrase), Qt::CaseInsensitive)) << phrase;
}

TEST(TagVocabulary, IsSortedUniqueAndInTheDeckStyle) {
    const QStringList vocabulary = demodata::tagVocabulary();
    // Needs at least 2500 tags. QStringList::sort is case-sensitive by default, so the vocabulary
    // must already be in that order.
    EXPECT_GE(vocabulary.size(), 2500);
    QStringList sorted = vocabulary;
    sorted.sort();
    EXPECT_EQ(vocabulary, sorted);
    // The set size equals the list size only if no tag repeats.
    EXPECT_EQ(QSet<QString>(vocabulary.begin(), vocabulary.end()).size(), vocabulary.size());

    for (const QString& tag : vocabulary) {
        ASSERT_TRUE(tag.startsWith(QLatin1String("#VM_Step1_v12::")) ||
                    tag.startsWith(QLatin1String("#VM_Step1_v11::")) ||
                    tag.startsWith(QLatin1String("#VM_Step2_v3::")))
            << tag.toStdString();
        // Splitting on "::" and rejecting empty parts catches doubled or trailing separators; a
        // space in any part also fails.
        for (const QString& component : tag.split(QLatin1String("::"))) {
            ASSERT_FALSE(component.isEmpty()) << tag.toStdString();
            ASSERT_FALSE(component.contains(QLatin1Char(' '))) << tag.toStdString();
        }
    }
}

TEST(TagVocabulary, HoldsTheTagsTheProgramNamesByHand) {
    const QStringList vocabulary = demodata::tagVocabulary();
    // Tags that other code uses by literal name; each must exist in the generated vocabulary.
    for (const char* tag :
         {"#VM_Step1_v12::#B&B::Cardio::Heart_Failure", "#VM_Step1_v12::^Systems::Renal::Diuretics::Loop",
          "#VM_Step1_v12::#Low/HighYield::5-LowYield", "#VM_Step1_v12::#Low/HighYield::4-LowerYield"})
        EXPECT_TRUE(vocabulary.contains(QLatin1String(tag))) << tag;
}

// Typos in the hand-written lists would silently drop pearls or break tags.
TEST(WordLists, AreConsistent) {
    using namespace demodata::detail;
    QSet<QByteArray> names;
    // Each topic must name a known system and have a unique name, a non-empty first fact and a
    // path with no spaces, since tag parts may not hold spaces.
    for (const Topic& topic : medicalTopics()) {
        EXPECT_NE(findSystem(topic.system), nullptr) << topic.system;
        EXPECT_FALSE(names.contains(topic.name)) << "duplicate topic " << topic.name;
        names.insert(topic.name);
        EXPECT_NE(*topic.fact1, '\0') << topic.name;
        EXPECT_EQ(std::strchr(topic.path, ' '), nullptr) << topic.path;
    }
    // At least 150 distinct topic names.
    EXPECT_GE(names.size(), 150);
    for (const Pearl& pearl : pearls()) {
        // Pearls are tied to topics only by name, so a misspelt topicName matches no topic. Each
        // pearl also needs a first cloze.
        EXPECT_TRUE(names.contains(pearl.topicName)) << "pearl for unknown topic " << pearl.topicName;
        EXPECT_NE(std::strstr(pearl.text, "{{c1::"), nullptr) << pearl.text;
    }
}

} // namespace
