/*
 * Tests the reading and editing of a multi-line search text. In it, a line whose trimmed form
 * starts with # is a comment and any other non-blank line is a search. The cases cover line
 * splitting, the selection of search lines, the lecture and category assigned to each one from the
 * comments above it, subject and objective read from comments, and removal of a search line with
 * its notes. Expectations are compared field by field, and each row is traced by its text or name.
 */
#include "search/SearchesText.h"

#include "Printers.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Each of LF, CR, U+0085, U+2028, U+2029, VT and FF ends a line on its own. So CRLF gives an empty
// line between its parts, a trailing break gives a trailing empty line, and empty text is one
// empty line. Tab and no-break space stay inside a line.
TEST(SearchesText, SplitsAtEveryLineBreakCharacterOnItsOwn) {
    struct Case {
        QString text;
        QStringList lines;
    };
    const QList<Case> cases = {
        {QString(), {QString()}},
        {QStringLiteral("a\nb\n"), {"a", "b", ""}},
        {QStringLiteral("a\r\nb"), {"a", "", "b"}},
        {QStringLiteral("a\rb"), {"a", "b"}},
        {QStringLiteral("a\u0085b\u2028c\u2029d"), {"a", "b", "c", "d"}},
        {QStringLiteral("a\vb\fc"), {"a", "b", "c"}},
        {QStringLiteral("a\tb\u00A0c"), {QStringLiteral("a\tb\u00A0c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitTextLines(c.text), c.lines);
    }
}

// Comment-only and blank text yields no search lines, no metadata and no lecture titles; the tab
// before "# note" still leaves it a comment.
TEST(SearchesText, TextWithoutSearchLinesYieldsNothing) {
    for (const QString& text :
         {QString(), QStringLiteral("# SUBJECT: Cardio\n\n   \n# WHOLE-TOPIC: x\r\n\t# note")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(searchLines(text).isEmpty());
        const ParsedQueryMetadata parsed = parseQueryMetadata(text);
        EXPECT_TRUE(parsed.lectureOrder.isEmpty());
        EXPECT_TRUE(parsed.metadata.isEmpty());
    }
}

// Lines are trimmed of Unicode spaces such as the ideographic and no-break space, keep their order
// and duplicates, and "#tag:" without a space is still a comment.
TEST(SearchesText, SearchLinesAreTrimmedInOrderWithDuplicates) {
    const QString text = QStringLiteral("# --- A ---\r\n  tag:\"x\"\t\r\n\u3000\"heart\"\u00A0\n#tag:\"y\"\n"
                                        "tag:\"x\"\u2028 deck:\"D\" \"z\"");
    EXPECT_EQ(searchLines(text), (QStringList{"tag:\"x\"", "\"heart\"", "tag:\"x\"", "deck:\"D\" \"z\""}));
}

// Lecture and category of every search line of one text.
struct MetadataCase {
    // The expected list pairs each trimmed search line with its metadata; lectureOrder lists
    // distinct header titles in first-seen order.
    const char* name;
    QString text;
    QList<std::pair<QString, QueryMetadata>> expected;
    QStringList lectureOrder;
};

// A "# --- Title ---" header sets the lecture and drops any pending note. A WHOLE-TOPIC or
// ANCHORED note, read in any case, waits through blank lines and other comments and is used up by
// the next search line; a later note replaces it. Without a note, tag: anywhere in the line, in
// any case, makes dedicatedTag, and otherwise textFallback. A repeated line keeps the values of
// its last occurrence.
TEST(SearchesText, AssignsLectureAndCategoryToEachSearchLine) {
    using C = QueryCategory;
    const QList<MetadataCase> cases = {
        {"whole-topic note is used up by the first search line",
         "# --- Heart Failure ---\n"
         "# WHOLE-TOPIC: heart failure is this lecture's central topic\n"
         "deck:\"D\" tag:\"T\"\n"
         "deck:\"D\" Text:\"ejection fracti*\"",
         {{"deck:\"D\" tag:\"T\"", {"Heart Failure", C::wholeTopic}},
          {"deck:\"D\" Text:\"ejection fracti*\"", {"Heart Failure", C::textFallback}}},
         {"Heart Failure"}},
        {"pending note survives blank lines and other comments",
         "# ANCHORED: x narrowed to y\n\n# just a note\n\n\"phrase\"",
         {{"\"phrase\"", {"", C::anchoredTag}}},
         {}},
        {"a lecture header drops the pending note",
         "# WHOLE-TOPIC: x\n# --- B ---\n\"phrase\"",
         {{"\"phrase\"", {"B", C::textFallback}}},
         {"B"}},
        {"a later note replaces the pending one",
         "# WHOLE-TOPIC: x\n# anchored (manual) y\ntag:\"t\"",
         {{"tag:\"t\"", {"", C::anchoredTag}}},
         {}},
        {"notes are recognised in any letter case and with a parenthesis",
         "# whole-TOPIC (central) x\n\"a\"\n#Anchored: y\n\"b\"",
         {{"\"a\"", {"", C::wholeTopic}}, {"\"b\"", {"", C::anchoredTag}}},
         {}},
        {"tag: anywhere, in any case, makes a topic tag",
         "TAG:\"x\"\n\"see tag:x\"\ntagline\n\"tag x\"",
         {{"TAG:\"x\"", {"", C::dedicatedTag}},
          {"\"see tag:x\"", {"", C::dedicatedTag}},
          {"tagline", {"", C::textFallback}},
          {"\"tag x\"", {"", C::textFallback}}},
         {}},
        {"a header of three dashes, a space and three dashes has an empty title",
         "# --- A ---\n# --- ---\n\"x\"",
         {{"\"x\"", {"", C::textFallback}}},
         {"A"}},
        {"a header needs no spaces; without closing dashes it is a comment",
         "#---x---\n\"a\"\n# --- word\n\"b\"\n# ------\n\"c\"",
         {{"\"a\"", {"x", C::textFallback}},
          {"\"b\"", {"x", C::textFallback}},
          {"\"c\"", {"x", C::textFallback}}},
         {"x"}},
        {"a title loses its own leading and trailing dashes but keeps tabs",
         "# --- -Intro- ---\n\"a\"\n# ---\tTabbed\t---\n\"b\"",
         {{"\"a\"", {"Intro", C::textFallback}}, {"\"b\"", {"\tTabbed\t", C::textFallback}}},
         {"Intro", "\tTabbed\t"}},
        {"a header is listed even when no search line follows it", "# --- A ---\n# note", {}, {"A"}},
        {"a repeated title is listed once",
         "# --- A ---\n\"a\"\n# --- B ---\n\"b\"\n# --- A ---\n\"c\"",
         {{"\"a\"", {"A", C::textFallback}},
          {"\"b\"", {"B", C::textFallback}},
          {"\"c\"", {"A", C::textFallback}}},
         {"A", "B"}},
        {"a repeated search line takes the metadata of its last occurrence",
         "# --- A ---\n# WHOLE-TOPIC: x\ntag:\"t\"\n# --- B ---\ntag:\"t\"",
         {{"tag:\"t\"", {"B", C::dedicatedTag}}},
         {"A", "B"}},
        {"lines are keyed trimmed, with letter case and inner spacing kept",
         "  \"Heart  failure\"\r\n\"heart  failure\"",
         {{"\"Heart  failure\"", {"", C::textFallback}}, {"\"heart  failure\"", {"", C::textFallback}}},
         {}},
    };
    for (const MetadataCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedQueryMetadata parsed = parseQueryMetadata(c.text);
        EXPECT_EQ(parsed.lectureOrder, c.lectureOrder);
        // The size check catches extra entries, which the loop over expected lines alone would
        // miss.
        EXPECT_EQ(parsed.metadata.size(), c.expected.size());
        for (const auto& [line, meta] : c.expected) {
            SCOPED_TRACE(line.toStdString());
            // ASSERT stops before value() would return a default entry and report a misleading
            // second mismatch.
            ASSERT_TRUE(parsed.metadata.contains(line));
            EXPECT_EQ(parsed.metadata.value(line).lectureTitle, meta.lectureTitle);
            EXPECT_EQ(parsed.metadata.value(line).category, meta.category);
        }
    }
}

// The SUBJECT: and OBJECTIVE: comments are read in any case and trimmed, and a later line wins
// even when it is empty. When the subject is empty, the word just before a standalone "course" in
// a comment is used, skipping a course whose preceding word is empty. Search lines are never read
// for it.
TEST(SearchesText, ReadsSubjectAndObjective) {
    struct Case {
        QString text;
        QString subject;
        QString objective;
    };
    const QList<Case> cases = {
        {"# SUBJECT: Cardiology\n# OBJECTIVE:  Heart failure \n\"x\"", "Cardiology", "Heart failure"},
        {"#subject:Renal\n# Objective: a\n# objective:", "Renal", ""},
        // A later empty subject line wins, and then the course name counts.
        {"# SUBJECT: Old\n# SUBJECT:\n# Cardiology Course -- Lecture 3", "Cardiology", ""},
        {"# SUBJECT: Old\n# SUBJECT:", "", ""},
        {"# SUBJECT: Neuro\n# Cardiology Course", "Neuro", ""},
        {"# Intro to Cardio course", "Cardio", ""},
        {"# Renal, course.", "Renal", ""},
        {"# Renal\tCOURSE:", "Renal", ""},
        {"# Course overview", "", ""},
        // Two spaces leave an empty word before the first course; the second counts.
        {"# Cardio  course, then Renal course", "Renal", ""},
        {"# Cardio  course", "", ""},
        {"# Intro : course", "", ""},
        {"# courses in Cardio courseware", "", ""},
        // Only comments are searched, in order.
        {"Cardio course\n# Renal course\n# Neuro course", "Renal", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const SubjectAndObjective parsed = parseSubjectAndObjective(c.text);
        EXPECT_EQ(parsed.subject, c.subject);
        EXPECT_EQ(parsed.objective, c.objective);
    }
}

// The first line equal to the trimmed search goes, together with the ANCHORED, WHOLE-TOPIC and
// Confidence notes directly above it, in any case or order. The upward walk stops at any other
// comment, a search line or a blank line. The result is joined with LF, so every CRLF comes back
// as two line feeds.
TEST(SearchesText, RemovesSearchWithTheNotesDirectlyAboveIt) {
    struct Case {
        const char* name;
        QString search;
        QString text;
        QString expected;
    };
    const QList<Case> cases = {
        {"scope and confidence notes go, the lecture header stays", "tag:\"t\"",
         "# --- A ---\n# ANCHORED: x narrowed to y\n# Confidence: 80% match for \"x\" -> "
         "\"t\"\ntag:\"t\"\n\"next\"",
         "# --- A ---\n\"next\""},
        {"notes in the other order and letter case", "  tag:\"t\" ",
         "\"prev\"\n# confidence: 1%\n# Whole-Topic (x)\n\ttag:\"t\"\t\n", "\"prev\"\n"},
        {"the walk stops at any other comment", "\"a\"",
         "# ANCHORED: x\n# free text\n# Confidence: 50%\n\"a\"", "# ANCHORED: x\n# free text"},
        {"the walk stops at a search line", "\"b\"", "# WHOLE-TOPIC: x\n\"a\"\n# ANCHORED: y\n\"b\"",
         "# WHOLE-TOPIC: x\n\"a\""},
        {"a blank line detaches the notes", "\"a\"", "# ANCHORED: x\n\n\"a\"\n\"b\"",
         "# ANCHORED: x\n\n\"b\""},
        {"only the first occurrence goes", "\"a\"", "# ANCHORED: x\n\"a\"\n# ANCHORED: y\n\"a\"",
         "# ANCHORED: y\n\"a\""},
        // The empty line inside each pair also detaches the note.
        {"carriage-return line-feed pairs come back as line feeds with empty lines", "\"a\"",
         "# ANCHORED: x\r\n\"a\"\r\n\"b\"", "# ANCHORED: x\n\n\n\"b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeSearchLine(c.search, c.text), c.expected);
    }
}

// A search that is absent, including one differing only in letter case, returns the text
// unchanged, keeping the CRLF and U+2028 that a removal would rewrite.
TEST(SearchesText, RemovingAnAbsentSearchKeepsTheTextAsItIs) {
    const QString text = QStringLiteral("# ANCHORED: x\r\n\"a\"\r\n\u2028\"b\"");
    EXPECT_EQ(removeSearchLine(QStringLiteral("\"c\""), text), text);
    EXPECT_EQ(removeSearchLine(QStringLiteral("\"A\""), text), text);
}

} // namespace
} // namespace quillon
