/*
 * Checks the two escaping functions on the same inputs, then the clause builders that wrap an
 * escaped value in quotes.
 */
#include "search/SearchEscaping.h"

#include "Printers.h"

#include <QList>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Both functions escape backslashes, quotes, underscores and asterisks, and turn each CR, LF or
// CRLF into one space. Only the text form also escapes colons, so "Cardio::HF" differs between
// them.
struct EscapeCase {
    QString input;
    QString value; // escapeSearchValue
    QString text;  // escapeSearchText
};

TEST(SearchEscaping, EscapesEveryCharacterAnkiReadsAsSyntax) {
    const QList<EscapeCase> cases = {
        {"Velmar Step Deck", "Velmar Step Deck", "Velmar Step Deck"},
        {"5_HT", "5\\_HT", "5\\_HT"},
        {"\"worst\" headache", "\\\"worst\\\" headache", "\\\"worst\\\" headache"},
        {"a*", "a\\*", "a\\*"},
        {"back\\slash\\", "back\\\\slash\\\\", "back\\\\slash\\\\"},
        {"Cardio::HF", "Cardio::HF", "Cardio\\:\\:HF"},
        {"a\\\" or deck:* or \\\"b", "a\\\\\\\" or deck:\\* or \\\\\\\"b", "a\\\\\\\" or deck\\:\\* or \\\\\\\"b"},
        {"a\r\nb\nc\rd", "a b c d", "a b c d"},
        {"", "", ""},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(escapeSearchValue(c.input), c.value);
        EXPECT_EQ(escapeSearchText(c.input), c.text);
    }
}

// Deck and tag clauses keep :: unescaped, as the value form does, while quotedText escapes the
// colon as the text form does.
TEST(SearchEscaping, BuildsQuotedClauses) {
    EXPECT_EQ(deckClause("Step \"1\" \\ notes_v2"), "deck:\"Step \\\"1\\\" \\\\ notes\\_v2\"");
    EXPECT_EQ(tagClause("#VM_Step1_v12::Cardio"), "tag:\"#VM\\_Step1\\_v12::Cardio\"");
    EXPECT_EQ(quotedText("HbA1c: target"), "\"HbA1c\\: target\"");
}

} // namespace
} // namespace quillon
