/*
 * Builds a fixed in-memory collection for the search tests: three note types, three added decks
 * plus a filtered deck, six notes 1001 to 1006 and seven cards 2001 to 2007. Each call returns a
 * fresh Collection by value, so a test can change its copy freely.
 */
#pragma once

// The small collection of the search examples: three note types, six notes,
// seven cards, a filtered deck, HTML in fields, non-ASCII text and tags.

#include "ankisim/Collection.h"

namespace ankisim::test {

inline Collection tinyCollection() {
    Collection col;
    col.addModel(QStringLiteral("Basic"), {QStringLiteral("Front"), QStringLiteral("Back")});
    col.addModel(QStringLiteral("Basic (and reversed card)"),
                 {QStringLiteral("Front"), QStringLiteral("Back")});
    col.addModel(QStringLiteral("Vocab"), {QStringLiteral("Word")});
    col.addDeck(QStringLiteral("Lang::French"));
    col.addDeck(QStringLiteral("Lang::German"));
    col.addDeck(QStringLiteral("Language"));
    col.addFilteredDeck(QStringLiteral("Filtered Deck 1"));

    // Cards default to unsuspended and ord 0; only the second card of the reversed note uses a
    // non-zero ord.
    auto card = [](qint64 id, const char* deck, bool suspended = false, int ord = 0) {
        Card c;
        c.id = id;
        c.deck = QString::fromUtf8(deck);
        c.suspended = suspended;
        c.ord = ord;
        return c;
    };
    auto basic = [](const char* front, const char* back) {
        return QMap<QString, QString>{{QStringLiteral("Front"), QString::fromUtf8(front)},
                                      {QStringLiteral("Back"), QString::fromUtf8(back)}};
    };
    col.addNote(1001, QStringLiteral("Basic"), basic("dog", "Hund"),
                {QStringLiteral("animal"), QStringLiteral("lang::de")}, {card(2001, "Lang::German")});
    col.addNote(1002, QStringLiteral("Basic"), basic("<b>Cat</b>s", "<i>chat</i>te"),
                {QStringLiteral("animal::mammal")}, {card(2002, "Lang::French", true)});
    // Front and Back hold the literal characters _, * and a backslash.
    col.addNote(1003, QStringLiteral("Basic"), basic("a_b*c", "x\\y"), {QStringLiteral("#todo")},
                {card(2003, "Default")});
    // Two cards for one note: ord 0 in Lang and ord 1, suspended, in Lang::French, so 2002 and
    // 2005 are the only suspended cards.
    col.addNote(1004, QStringLiteral("Basic (and reversed card)"), basic("Über", "over"),
                {QStringLiteral("R&D"), QString::fromUtf8("Été")},
                {card(2004, "Lang", false, 0), card(2005, "Lang::French", true, 1)});
    col.addNote(1005, QStringLiteral("Vocab"), {{QStringLiteral("Word"), QStringLiteral("a dog's life")}}, {},
                {card(2006, "Lang::German")});
    // Runs after addNote so that card 2006 exists when it is moved.
    col.moveToFilteredDeck(2006, QStringLiteral("Filtered Deck 1"));
    col.addNote(1006, QStringLiteral("Basic"), basic("cat", "Katze"), {QStringLiteral("vocab")},
                {card(2007, "Language")});
    // Gives all six notes the same fixed modification value.
    for (qint64 nid = 1001; nid <= 1006; ++nid)
        col.setNoteMod(nid, 1718000000);
    return col;
}

} // namespace ankisim::test
