/*
 * Checks Collection::findCards and findNotes against tables of queries. It covers the ids they
 * return, the exact SearchError message for malformed queries, deep bracket nesting, and how
 * results track removed cards, moved cards and suspension. Most tests use the tiny reference
 * collection, while one builds its own to probe `_` and escapes in tag and deck names. Results are
 * compared as ordered QLists, so the searches must return ids in the order the rows list them,
 * which is ascending throughout.
 */
#include "TinyCollection.h"

#include <gtest/gtest.h>

#include <optional>

using ankisim::Collection;
using ankisim::SearchError;
using ankisim::test::tinyCollection;

namespace {

using Ids = QList<qint64>;

// One query with the ids findCards and findNotes must return, in that order.
struct Row {
    const char* query;
    Ids cards;
    Ids notes;
};

// Every card and note id of the tiny collection, used for queries that match everything, such as
// an empty query or a negated term that matches nothing.
const Ids allCards{2001, 2002, 2003, 2004, 2005, 2006, 2007};
const Ids allNotes{1001, 1002, 1003, 1004, 1005, 1006};

// The search examples of the reference collection: what findCards and
// findNotes return for each query.
const Row searchTable[] = {
    {"dog", {2001, 2006}, {1001, 1005}},
    {"DOG", {2001, 2006}, {1001, 1005}},
    {"Über", {2004, 2005}, {1004}},
    {"ÜBER", {2004, 2005}, {1004}},
    {"über", {}, {}},
    {"cats", {2002}, {1002}},
    {"chatte", {}, {}},
    {"i>chat", {2002}, {1002}},
    {"b*c", {2002, 2003}, {1002, 1003}},
    {"d_g", {2001, 2006}, {1001, 1005}},
    {"d*g", {2001, 2006}, {1001, 1005}},
    {"g*h", {2001}, {1001}},
    {"g_h", {2001}, {1001}},
    {"a\\_b", {2003}, {1003}},
    {"b\\*c", {2003}, {1003}},
    {"x\\\\y", {2003}, {1003}},
    {"\"a dog\"", {2006}, {1005}},
    {"a dog", {2006}, {1005}},
    {"-dog", {2002, 2003, 2004, 2005, 2007}, {1002, 1003, 1004, 1006}},
    {"dog deck:Lang or tag:#todo", {2001, 2003, 2006}, {1001, 1003, 1005}},
    {"dog (deck:Lang or tag:#todo)", {2001, 2006}, {1001, 1005}},
    {"deck:Lang", {2001, 2002, 2004, 2005, 2006}, {1001, 1002, 1004, 1005}},
    {"deck:Lang*", {2001, 2002, 2004, 2005, 2006, 2007}, {1001, 1002, 1004, 1005, 1006}},
    {"deck:lang::french", {2002, 2005}, {1002, 1004}},
    {"Deck:LANG::FRENCH", {2002, 2005}, {1002, 1004}},
    {"deck:french", {}, {}},
    {"deck:*::French", {2002, 2005}, {1002, 1004}},
    {"deck:\"Lang :: German\"", {2001, 2006}, {1001, 1005}},
    {"deck:Lang -deck:Lang::*", {2004}, {1004}},
    {"deck:Default", {2003}, {1003}},
    {"deck:filtered", {2006}, {1005}},
    {"deck:\"Filtered Deck 1\"", {2006}, {1005}},
    {"tag:animal", {2001, 2002}, {1001, 1002}},
    {"tag:ANIMAL", {2001, 2002}, {1001, 1002}},
    {"tag:ani*", {2001, 2002}, {1001, 1002}},
    {"tag:a_imal", {2001, 2002}, {1001, 1002}},
    {"tag:animal::mammal", {2002}, {1002}},
    {"tag:mammal", {}, {}},
    {"tag:animal -tag:animal::*", {2001}, {1001}},
    {"tag:lang", {2001}, {1001}},
    {"tag:été", {2004, 2005}, {1004}},
    {"tag:R&D", {2004, 2005}, {1004}},
    {"tag:#todo", {2003}, {1003}},
    {"tag:none", {2006}, {1005}},
    {"front:dog", {2001}, {1001}},
    {"front:DOG", {2001}, {1001}},
    {"front:d*", {2001}, {1001}},
    {"fr*:dog", {2001}, {1001}},
    {"front:do", {}, {}},
    {"front:Über", {2004, 2005}, {1004}},
    {"front:über", {}, {}},
    {"front:cat", {2007}, {1006}},
    {"word:*", {2006}, {1005}},
    {"wholeword:\"x\"", {}, {}},
    {"3:30", {}, {}},
    {"-wholeword:x", allCards, allNotes},
    {"nid:1001,1003", {2001, 2003}, {1001, 1003}},
    {"is:suspended", {2002, 2005}, {1002, 1004}},
    {"-is:suspended", {2001, 2003, 2004, 2006, 2007}, {1001, 1003, 1004, 1005, 1006}},
    {"", allCards, allNotes},
};

TEST(AnkisimSearch, AnswersTheReferenceQueries) {
    const Collection col = tinyCollection();
    for (const Row& row : searchTable) {
        const QString query = QString::fromUtf8(row.query);
        SCOPED_TRACE(row.query);
        EXPECT_EQ(col.findCards(query), row.cards);
        EXPECT_EQ(col.findNotes(query), row.notes);
    }
}

// A malformed query and the full text the thrown SearchError must carry.
struct ErrorRow {
    const char* query;
    const char* message;
};

// Messages are compared in full, punctuation included. For example, the unclosed-bracket text has
// a space before its final full stop and the unopened one does not, so both spellings must be
// reproduced exactly.
const ErrorRow errorTable[] = {
    {"(dog",
     "Invalid search: an opening bracket `(` was found, but there was no closing bracket `)` following "
     "it. If you want to search for a literal `(`, wrap it in double quotes or prepend a backslash: "
     "`\"(\"` or `\\(` ."},
    {"dog)",
     "Invalid search: a closing bracket `)` was found, but there was no opening bracket `(` preceding "
     "it. If you want to search for a literal `)`, wrap it in double quotes or prepend a backslash: "
     "`\")\"` or `\\)`."},
    {"()", "Invalid search: a group `(...)` was found, but there was nothing between the brackets to search "
           "for. If you want to search for literal brackets, wrap them in double quotes: `\"( )\"`."},
    {"dog and",
     "Invalid search: an `and` was found but it is not connecting two search terms. If you want to "
     "search for the word itself, wrap it in double quotes: `\"and\"`."},
    {"or dog", "Invalid search: an `or` was found but it is not connecting two search terms. If you want to "
               "search for the word itself, wrap it in double quotes: `\"or\"`."},
    {"\"\"",
     "Invalid search: a pair of double quotes `\"\"` was found, but there was nothing between them to "
     "search for. If you want to search for literal double quotes, prepend backslashes: `\\\"\\\"`."},
    {"front:\"\"",
     "Invalid search: a pair of double quotes `\"\"` was found, but there was nothing between them "
     "to search for. If you want to search for literal double quotes, prepend backslashes: "
     "`\\\"\\\"`."},
    {"\"dog",
     "Invalid search: an opening double quote `\"` was found, but there was no second one to close it. "
     "If you want to search for a literal `\"`, prepend a backslash: `\\\"`."},
    {":dog",
     "Invalid search: a colon `:` was found, but there was no keyword preceding it. If you want to search "
     "for a literal `:`, prepend a backslash: `\\:`."},
    {"\\d", "Invalid search: the escape sequence `\\d` is not defined. If you want to search for a literal "
            "backslash `\\`, prepend another one: `\\\\`."},
    {"dog\\", "Invalid search: the escape sequence `\\` is not defined. If you want to search for a literal "
              "backslash `\\`, prepend another one: `\\\\`."},
    {"is:Suspended", "Invalid search: `is:` was given an invalid argument '`Suspended`'."},
    {"nid:1001, 1003", "Invalid search: expected only digits and commas in nid:"},
    {"cid:", "Invalid search: expected only digits and commas in cid:"},
    {"flag:9",
     "Invalid search: `flag:` must be followed by a valid flag number: `1` (red), `2` (orange), `3` "
     "(green), `4` (blue), `5` (pink), `6` (turquoise), `7` (purple) or `0` (no flag)."},
    {"added:x", "Invalid search: expected a positive whole number in \"`added:`\", but found \"`x`\"."},
    {"prop:ivl",
     "Invalid search: `prop:ivl` must be followed by one of the following comparison operators: `=`, "
     "`!=`, `<`, `>`, `<=` or `>=`."},
};

// Every error row must throw from both findCards and findNotes. A query that returns normally
// leaves message empty, and the ASSERT then stops the test.
TEST(AnkisimSearch, RejectsMalformedQueriesWithAnkisMessages) {
    const Collection col = tinyCollection();
    for (const ErrorRow& row : errorTable) {
        SCOPED_TRACE(row.query);
        const QString query = QString::fromUtf8(row.query);
        for (int notes = 0; notes < 2; ++notes) {
            std::optional<QString> message;
            try {
                // The returned ids are discarded; only whether it throws, and with what message,
                // matters.
                notes ? col.findNotes(query) : col.findCards(query);
            } catch (const SearchError& e) {
                message = e.message();
            }
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(*message, QString::fromUtf8(row.message));
        }
    }
}

// Syntax beyond the reference table: keywords, escapes, wildcards in
// names, ids, and the any-card rule of findNotes.
const Row syntaxTable[] = {
    {"dog OR cat", {2001, 2002, 2006, 2007}, {1001, 1002, 1005, 1006}},
    {"dog AnD life", {2006}, {1005}},
    {"\"and\"", {}, {}},
    {"-(dog or cat)", {2003, 2004, 2005}, {1003, 1004}},
    {"- dog", {}, {}},
    {"3\\:30", {}, {}},
    {"\"tag:animal\" dog", {2001}, {1001}},
    {"tag:\"animal\"", {2001, 2002}, {1001, 1002}},
    {"deck:Lang_German", {2001, 2006}, {1001, 1005}},
    {"deck:lang -deck:Lang::French", {2001, 2004, 2006}, {1001, 1004, 1005}},
    {"deck:Lang::French", {2002, 2005}, {1002, 1004}},
    {"-deck:Lang::French", {2001, 2003, 2004, 2006, 2007}, {1001, 1003, 1004, 1005, 1006}},
    {"deck:*", allCards, allNotes},
    {"deck:nonexistent", {}, {}},
    {"cid:2005,2001,9999", {2001, 2005}, {1001, 1004}},
    {"nid:1004 -cid:2004", {2005}, {1004}},
    {"tag:*", allCards, allNotes},
    {"tag:re:^r", {2004, 2005}, {1004}},
    {"tag:*mal", {2001, 2002}, {1001, 1002}},
    {"tag:LANG::DE", {2001}, {1001}},
    {"tag:lang::d", {}, {}},
    {"back:*katze*", {2007}, {1006}},
    {"FRONT:dog", {2001}, {1001}},
    {"*:über", {2004, 2005}, {1004}},
    {"front:_*", {2001, 2002, 2003, 2004, 2005, 2007}, {1001, 1002, 1003, 1004, 1006}},
    {"front:", {}, {}},
    {"note:vocab", {2006}, {1005}},
    {"note:basic*", {2001, 2002, 2003, 2004, 2005, 2007}, {1001, 1002, 1003, 1004, 1006}},
    {"card:2", {2005}, {1004}},
    {"re:d.g", {2001, 2006}, {1001, 1005}},
    {"w:cat", {2002, 2007}, {1002, 1006}},
    {"is:new -is:suspended", {2001, 2003, 2004, 2006, 2007}, {1001, 1003, 1004, 1005, 1006}},
    {"is:review", {}, {}},
    {"flag:0 tag:vocab", {2007}, {1006}},
    {"deck:Lang (tag:animal or Über) -is:suspended", {2001, 2004}, {1001, 1004}},
    {"dog\u3000life", {2006}, {1005}},
};

// 100000 nested brackets must raise SearchError instead of exhausting the stack, while 50 levels
// must still evaluate like plain "dog".
TEST(AnkisimSearch, SurvivesAbsurdNesting) {
    const Collection col = tinyCollection();
    EXPECT_THROW(col.findCards(QString(100000, u'(') + QStringLiteral("dog") + QString(100000, u')')),
                 SearchError);
    EXPECT_EQ(col.findCards(QString(50, u'(') + QStringLiteral("dog") + QString(50, u')')),
              Ids({2001, 2006}));
}

// Same two-way check as the reference table. Unknown ids drop out and results come back sorted
// whatever the order asked for: cid:2005,2001,9999 gives 2001, 2005. A note is found when any one
// of its cards matches: nid:1004 -cid:2004 excludes card 2004 but still returns note 1004 through
// card 2005. An ideographic space separates terms like an ASCII space.
TEST(AnkisimSearch, EvaluatesKeywordsEscapesAndWildcards) {
    const Collection col = tinyCollection();
    for (const Row& row : syntaxTable) {
        SCOPED_TRACE(row.query);
        const QString query = QString::fromUtf8(row.query);
        EXPECT_EQ(col.findCards(query), row.cards);
        EXPECT_EQ(col.findNotes(query), row.notes);
    }
}

// Uses its own collection to test `_` and backslash escapes in names. An unescaped `_` matches any
// single character, so tag:my_tag finds both my-tag and my_tag, while tag:my\_tag finds only the
// literal underscore. Decks behave the same way.
TEST(AnkisimSearch, MatchesTagsAndDecksAsAnkiDoes) {
    Collection col;
    col.addModel(QStringLiteral("Basic"), {QStringLiteral("Front"), QStringLiteral("Back")});
    // Each note gets one card whose id is the note id plus 1000, so note 3 owns card 1003. Only
    // the Front field is filled.
    auto add = [&col](qint64 id, QStringList tags, const char* deck) {
        ankisim::Card c;
        c.id = id + 1000;
        c.deck = QString::fromUtf8(deck);
        col.addNote(id, QStringLiteral("Basic"), {{QStringLiteral("Front"), QStringLiteral("x")}}, tags, {c});
    };
    add(1, {QStringLiteral("my-tag")}, "My_Deck");
    add(2, {QStringLiteral("my_tag")}, "MyXDeck");
    add(3, {QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure")}, "Velmar Step Deck::Cardio");
    add(4, {QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure_Acute")}, "Velmar Step Deck");
    add(5, {QStringLiteral("#VM_Step1_v12::#B&B::Cardio")}, "Velmar Step Deck Extra");
    // `_` must match whatever single character a tag has there, however
    // many different ones the collection holds at that position.
    add(6, {QStringLiteral("ab-cd::child")}, "D");
    add(7, {QStringLiteral("AB.CD")}, "D");
    add(8, {QStringLiteral("ab-cde")}, "D");
    add(9, {QStringLiteral("ab")}, "D");

    // A tag or deck query matches the whole name or its :: children, never a bare prefix. The
    // Cardio tag finds notes 3, 4 and 5, and tag:ab_ finds nothing even though ab-cd and ab-cde
    // exist. Likewise "Velmar Step Deck" includes its ::Cardio child but not "Velmar Step Deck
    // Extra".
    const Row rows[] = {
        {"tag:my_tag", {1001, 1002}, {1, 2}},
        {"tag:my\\_tag", {1002}, {2}},
        {"deck:My_Deck", {1001, 1002}, {1, 2}},
        {"deck:My\\_Deck", {1001}, {1}},
        {"tag:#VM_Step1_v12::#B&B::Cardio::Heart_Failure", {1003}, {3}},
        {"tag:#VM\\_Step1\\_v12::#B&B::Cardio::Heart\\_Failure", {1003}, {3}},
        {"tag:#VM_Step1_v12::#B&B::Cardio", {1003, 1004, 1005}, {3, 4, 5}},
        {"deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Cardio::Heart_Failure", {1003}, {3}},
        {"\"deck:Velmar Step Deck\"", {1003, 1004}, {3, 4}},
        {"tag:ab_cd", {1006, 1007}, {6, 7}},
        {"tag:a__cd*", {1006, 1007, 1008}, {6, 7, 8}},
        {"tag:ab_cd::_hild", {1006}, {6}},
        {"tag:_b", {1009}, {9}},
        {"tag:ab_", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(col.findCards(QString::fromUtf8(row.query)), row.cards);
        EXPECT_EQ(col.findNotes(QString::fromUtf8(row.query)), row.notes);
    }
}

// Removing a card drops it from every search, and removing a note's last card removes the note
// too. After 2005 is removed, note 1004 remains through 2004. After 2004 is removed, the note is
// gone from searches and from note(), leaving 5 of 6 notes and 5 of 7 cards.
TEST(AnkisimSearch, ForgetsDeletedCardsAndTheirEmptiedNotes) {
    Collection col = tinyCollection();
    col.removeCard(2005);
    EXPECT_EQ(col.findCards(QStringLiteral("is:suspended")), Ids({2002}));
    EXPECT_EQ(col.findNotes(QStringLiteral("Über")), Ids({1004}));
    col.removeCard(2004);
    EXPECT_EQ(col.findNotes(QStringLiteral("Über")), Ids());
    EXPECT_EQ(col.findNotes(QStringLiteral("tag:R&D")), Ids());
    EXPECT_FALSE(col.note(1004).has_value());
    EXPECT_EQ(col.noteCount(), 5);
    EXPECT_EQ(col.cardCount(), 5);
}

// After setDeck, 2006 no longer matches deck:filtered and matches deck:Language alongside 2007. It
// also stops matching deck:Lang::German, which then finds only 2001.
TEST(AnkisimSearch, FollowsCardsMovedBetweenDecks) {
    Collection col = tinyCollection();
    col.setDeck(2006, QStringLiteral("Language"));
    EXPECT_EQ(col.findCards(QStringLiteral("deck:filtered")), Ids());
    EXPECT_EQ(col.findCards(QStringLiteral("deck:Language")), Ids({2006, 2007}));
    EXPECT_EQ(col.findCards(QStringLiteral("deck:Lang::German")), Ids({2001}));
    // Suspension shows up immediately: 2001 joins 2002 and 2005, the suspended cards already under
    // deck:Lang.
    col.setSuspended(2001, true);
    EXPECT_EQ(col.findCards(QStringLiteral("deck:Lang is:suspended")), Ids({2001, 2002, 2005}));
}

} // namespace
