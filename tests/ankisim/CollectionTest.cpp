/*
 * Tests ankisim::Collection, which holds notes, cards, decks and tags loaded from JSON and can
 * save them back. Data comes in through fromJson or load, or from tinyCollection for a small known
 * fixture. The tests then check queries (findCards, findNotes, deckNames), edits (setSuspended,
 * setDeck, addDeck, addNote, removeCard), refusal of broken files, and that copies and moves
 * behave as independent values.
 */
#include "TinyCollection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using ankisim::Collection;
using ankisim::test::tinyCollection;

namespace {

using Ids = QList<qint64>;

// Note 1 has no mod, and a loaded mod of 1500000000 is expected for it. Note 2 and its card use
// ids above 2^53. One card names a deck that the deck list lacks, and one card sits in a filtered
// deck with a homeDeck.
const QByteArray collectionFile = R"j({
  "models": {"Velmar Cloze": ["Text", "Extra"], "Basic": ["Front", "Back"]},
  "decks": ["Velmar Step Deck", "Velmar Step Deck::Cardio"],
  "filteredDecks": ["Review::Today"],
  "notes": [
    {"id": 1500000000001, "model": "Velmar Cloze",
     "fields": {"Text": "{{c1::Furosemide}} for <b>edema</b> &amp; CHF", "Extra": "loop"},
     "tags": ["#VM_Step1_v12::#B&B::Cardio::Heart_Failure", "pharm", "PHARM"],
     "cards": [{"id": 1500000000101, "deck": "Velmar Step Deck", "suspended": true},
               {"id": 1500000000102, "deck": "Velmar Step Deck::Renal::Diuretics"}]},
    {"id": 9007199254740993, "model": "Basic", "fields": {"Front": "big id"}, "tags": [], "mod": 1700000000,
     "cards": [{"id": 9007199254740995, "deck": "Review::Today", "homeDeck": "Velmar Step Deck::Cardio"}]}
  ]
})j";

TEST(AnkisimCollection, LoadsTheCollectionFile) {
    const Collection col = Collection::fromJson(collectionFile);
    EXPECT_EQ(col.noteCount(), 2);
    EXPECT_EQ(col.cardCount(), 3);
    // 64-bit ids survive, beyond what a double holds exactly.
    EXPECT_TRUE(col.hasCard(9007199254740995));
    EXPECT_EQ(col.card(9007199254740995)->noteId, 9007199254740993);
    EXPECT_EQ(col.card(9007199254740995)->homeDeck, QStringLiteral("Velmar Step Deck::Cardio"));
    EXPECT_EQ(col.note(9007199254740993)->mod, 1700000000);
    EXPECT_EQ(col.note(1500000000001)->mod, 1500000000);

    // A deck only a card names exists, parents included.
    EXPECT_EQ(col.deckNames(), QStringList({"Default", "Review", "Review::Today", "Velmar Step Deck",
                                            "Velmar Step Deck::Cardio", "Velmar Step Deck::Renal",
                                            "Velmar Step Deck::Renal::Diuretics"}));
    EXPECT_TRUE(col.isSuspended(1500000000101));
    EXPECT_EQ(col.deckOf(1500000000102), QStringLiteral("Velmar Step Deck::Renal::Diuretics"));
    EXPECT_EQ(col.note(1500000000001)->cards, Ids({1500000000101, 1500000000102}));
    // pharm and PHARM are kept once, under the first spelling.
    EXPECT_EQ(col.note(1500000000001)->tags,
              QStringList({"#VM_Step1_v12::#B&B::Cardio::Heart_Failure", "pharm"}));
    EXPECT_EQ(col.findCards(QStringLiteral("deck:\"Velmar Step Deck::Cardio\"")), Ids({9007199254740995}));
    // The field holds <b> markup and &amp;, yet the query "edema & chf" finds the note regardless
    // of case.
    EXPECT_EQ(col.findNotes(QStringLiteral("\"edema & chf\"")), Ids({1500000000001}));
}

// Round trip through a temporary file: the JSON text, the deck list and the derived queries must
// all match after reloading.
TEST(AnkisimCollection, SavesAndLoadsWithoutLoss) {
    Collection col = tinyCollection();
    col.setSuspended(2001, true);
    col.setDeck(2003, QStringLiteral("Lang::Italian"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("collection.json"));
    ASSERT_TRUE(col.save(path));
    const Collection loaded = Collection::load(path);
    EXPECT_EQ(loaded.toJson(), col.toJson());
    EXPECT_EQ(loaded.deckNames(), col.deckNames());
    // Only 2001 was suspended above, so 2002 and 2005 must already be suspended in tinyCollection.
    EXPECT_EQ(loaded.findCards(QStringLiteral("is:suspended")), Ids({2001, 2002, 2005}));
    EXPECT_EQ(loaded.findCards(QStringLiteral("deck:filtered")), Ids({2006}));
    EXPECT_EQ(loaded.findCards(QStringLiteral("deck:Lang::German")), Ids({2001, 2006}));
    EXPECT_EQ(loaded.note(1004)->fieldValues,
              QStringList({QString::fromUtf8("Über"), QStringLiteral("over")}));
    EXPECT_EQ(loaded.card(2005)->ord, 1);
}

// Each file breaks one rule: not JSON, not an object, an unknown model, a field the model lacks, a
// string id, a card id used twice. All of them raise std::runtime_error, as does a missing file.
TEST(AnkisimCollection, RefusesBrokenFiles) {
    const QByteArray broken[] = {
        "not json",
        "[1, 2]",
        R"j({"models": {"Basic": ["Front"]}, "notes": [{"id": 1, "model": "Nope", "cards": []}]})j",
        R"j({"models": {"Basic": ["Front"]}, "notes": [{"id": 1, "model": "Basic", "fields": {"Back": "x"}}]})j",
        R"j({"models": {"Basic": ["Front"]}, "notes": [{"id": "1", "model": "Basic"}]})j",
        R"j({"models": {"Basic": ["Front"]}, "notes": [{"id": 1, "model": "Basic", "cards": [{"id": 5}]},
                                                      {"id": 2, "model": "Basic", "cards": [{"id": 5}]}]})j",
    };
    for (const QByteArray& json : broken) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_THROW(Collection::fromJson(json), std::runtime_error);
    }
    EXPECT_THROW(Collection::load(QStringLiteral("/nonexistent/collection.json")), std::runtime_error);
}

// The expected order compares names part by part at ::, ignoring case. So apple comes before
// Default, and Lang's children come before "Lang French", since "Lang" is a prefix of that single
// part.
TEST(AnkisimCollection, ListsDecksInAnkiConnectsOrder) {
    Collection col = tinyCollection();
    col.addDeck(QStringLiteral("Lang French"));
    col.addDeck(QStringLiteral("apple"));
    EXPECT_EQ(col.deckNames(), QStringList({"apple", "Default", "Filtered Deck 1", "Lang", "Lang::French",
                                            "Lang::German", "Lang French", "Language"}));
}

// A name that differs only in case, or in spaces around ::, returns the existing id. A new child
// under a lowercase parent uses the parent's stored spelling, an empty part becomes blank, and
// default resolves to id 1.
TEST(AnkisimCollection, CreatesDecksTheWayAnkiNamesThem) {
    Collection col = tinyCollection();
    const qint64 french = *col.deckId(QStringLiteral("Lang::French"));
    EXPECT_EQ(col.addDeck(QStringLiteral("LANG::FRENCH")), french);
    EXPECT_EQ(col.addDeck(QStringLiteral(" Lang :: French ")), french);
    col.addDeck(QStringLiteral("lang::spanish::verbs"));
    EXPECT_TRUE(col.deckNames().contains(QStringLiteral("Lang::spanish")));
    EXPECT_TRUE(col.deckNames().contains(QStringLiteral("Lang::spanish::verbs")));
    col.addDeck(QStringLiteral("A::::B"));
    EXPECT_TRUE(col.deckNames().contains(QStringLiteral("A::blank::B")));
    EXPECT_EQ(col.deckId(QStringLiteral("default")), 1);
}

TEST(AnkisimCollection, StoresTagsAsAnkiDoes) {
    Collection col = tinyCollection();
    // "Beta gamma" is split at the space, which makes beta a duplicate of Beta, and ANIMAL comes
    // out as animal.
    col.addNote(1007, QStringLiteral("Basic"), {{QStringLiteral("Front"), QStringLiteral("x")}},
                {QStringLiteral("zeta"), QStringLiteral("ANIMAL"), QStringLiteral("Beta gamma"),
                 QStringLiteral("beta")},
                {ankisim::Card{3001, 0, 0, QStringLiteral("Default"), false, {}}});
    // Known tags keep their first spelling; duplicates go; sorted without regard to case.
    EXPECT_EQ(col.note(1007)->tags, QStringList({"animal", "Beta", "gamma", "zeta"}));
}

// Editing the copy must leave the original unchanged. The moved collection keeps the copy's 6
// cards left after removing 2007.
TEST(AnkisimCollection, CopiesAreIndependent) {
    Collection original = tinyCollection();
    Collection copy = original;
    copy.setSuspended(2001, true);
    copy.removeCard(2007);
    EXPECT_FALSE(original.isSuspended(2001));
    EXPECT_TRUE(original.hasCard(2007));
    Collection moved = std::move(copy);
    EXPECT_EQ(moved.cardCount(), 6);
    // A moved-from collection is a valid, empty one.
    EXPECT_EQ(copy.deckNames(), QStringList({"Default"}));
}

} // namespace
