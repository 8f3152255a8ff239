/*
 * Checks the review-screen helpers as plain functions, with no widgets. It covers the
 * confidence-note parser behind countMatchQuality and its isShown rule, the card and row totals of
 * reviewFigures and how withoutSearch changes them, the filter and limit of recentCustomRuns, the
 * singular and plural search wording, and the run timestamp format. Each test builds plain values,
 * some through the outcomeOf, row and record helpers, and compares the returned structs field by
 * field.
 */
#include "ui/review/ReviewModel.h"

#include "UiTestSupport.h"
#include "engine/RunEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon::ui {
namespace {

using testing::outcomeOf;
using testing::record;
using testing::row;

// One parser case: a label for the failure trace, the multi-line search text, and the expected
// counts. The counts are in the order high, medium, low, textSearch, as the cases below use them
// (for example "69 is low" is {0, 0, 1, 0}).
struct QualityCase {
    const char* name;
    const char* text;
    MatchQualityCounts expected;
};

TEST(MatchQuality, RatesEachSearchByTheConfidenceNoteAboveIt) {
    // The table pins the bands: a search with no note is high, 90 and up is high, 70 through 89 is
    // medium, below 70 is low. A note applies only to the next search line and survives blank and
    // other comment lines. A later note replaces an earlier one, and a note is ignored if it has
    // no digits or a lowercase marker. A quoted phrase counts as a text search and uses up the
    // pending note, so in that case tag:a falls back to high.
    const QualityCase cases[] = {
        {"no note is high", "tag:a", {1, 0, 0, 0}},
        {"90 is high", "# Confidence: 90% match for \"x\" -> \"y\"\ntag:a", {1, 0, 0, 0}},
        {"89 is medium", "# Confidence: 89% match\ntag:a", {0, 1, 0, 0}},
        {"75 is medium", "# Confidence: 75% match\ntag:a", {0, 1, 0, 0}},
        {"70 is medium", "# Confidence: 70% match\ntag:a", {0, 1, 0, 0}},
        {"69 is low", "# Confidence: 69% match\ntag:a", {0, 0, 1, 0}},
        {"a note rates only the next search", "# Confidence: 60%\ntag:a\ntag:b", {1, 0, 1, 0}},
        {"other comments and blanks keep the note",
         "# Confidence: 72%\n\n# --- L ---\n# note\ntag:a",
         {0, 1, 0, 0}},
        {"a later note replaces the earlier", "# Confidence: 50%\n# Confidence: 95%\ntag:a", {1, 0, 0, 0}},
        {"a note without digits rates nothing", "# Confidence: high\ntag:a", {1, 0, 0, 0}},
        {"the marker is case-sensitive", "# confidence: 50%\ntag:a", {1, 0, 0, 0}},
        {"tag prefix ignores case", "# Confidence: 50%\nTAG:a", {0, 0, 1, 0}},
        {"phrases are text searches and use up the note",
         "# Confidence: 50%\n\"renal failure\"\ntag:a",
         {1, 0, 0, 1}},
        {"indented lines count", "   # Confidence: 80%  \n   deck:\"D\" tag:a   ", {0, 1, 0, 0}},
    };
    // SCOPED_TRACE attaches the case name, so a failing expectation says which row of the table
    // broke.
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchQualityCounts counts = countMatchQuality(QString::fromUtf8(c.text));
        EXPECT_EQ(counts.high, c.expected.high);
        EXPECT_EQ(counts.medium, c.expected.medium);
        EXPECT_EQ(counts.low, c.expected.low);
        EXPECT_EQ(counts.textSearch, c.expected.textSearch);
    }
}

// isShown is false when every line is a phrase or the text is empty, and true as soon as one tag
// search stands beside phrases.
TEST(MatchQuality, ShownOnlyWhenSomeTagSearchIsRated) {
    EXPECT_FALSE(countMatchQuality(QStringLiteral("\"renal failure\"\n\"heart\"")).isShown());
    EXPECT_FALSE(countMatchQuality(QString()).isShown());
    EXPECT_TRUE(countMatchQuality(QStringLiteral("\"renal failure\"\ntag:x")).isShown());
}

// Rows a and b share cards 2 and 3, so the union {1,2,3,4} gives 4 matched cards. Of the second
// list {3,4,9}, only 3 and 4 are matched, giving 2. Row c has no cards and is the one search that
// found nothing.
TEST(ReviewFigures, CountSharedCardsOnceAndEmptySearchesAsFoundNothing) {
    const MatchOutcome outcome =
        outcomeOf({{row("a", 3), {1, 2, 3}}, {row("b", 3), {2, 3, 4}}, {row("c", 0), {}}}, {3, 4, 9});
    const ReviewFigures figures = reviewFigures(outcome);
    EXPECT_EQ(figures.cardsWillMatch, 4);
    // Card 9 was never matched by a remaining row.
    EXPECT_EQ(figures.newlyUnsuspended, 2);
    EXPECT_EQ(figures.foundNothing, 1);
}

TEST(ReviewFigures, WithoutSearchDropsEveryRowOfItAndItsCards) {
    const MatchOutcome outcome =
        outcomeOf({{row("a", 2), {1, 2}}, {row("b", 1), {3}}, {row("c", 1), {4}}}, {1, 2, 3, 4});
    // A second "b" row is appended, so removal must drop every row with that keyword, not just the
    // first.
    MatchOutcome twice = outcome;
    twice.results.append(row("b", 1));

    const MatchOutcome trimmed = withoutSearch(twice, QStringLiteral("b"));
    ASSERT_EQ(trimmed.results.size(), 2);
    EXPECT_EQ(trimmed.results[0].keyword, "a");
    EXPECT_EQ(trimmed.results[1].keyword, "c");
    EXPECT_FALSE(trimmed.keywordCardIDs.contains(QStringLiteral("b")));
    // After b is removed, rows a {1,2} and c {4} leave 3 matched cards, all three in the second
    // list, and no empty search.
    EXPECT_EQ(reviewFigures(trimmed), (ReviewFigures{3, 3, 0}));
}

TEST(RecentRuns, KeepsTheEightNewestRunsOfThisScreenNewestFirst) {
    const QDateTime base(QDate(2026, 7, 1), QTime(9, 0));
    QList<RunRecord> history;
    // Stored order is not time order: a record may be inserted out of sequence.
    for (int day : {3, 11, 1, 7, 9, 2, 12, 5, 10, 4, 8, 6})
        history.append(record(RunEngine::customKeywordsSource, base.addDays(day)));
    // These two runs from another source are newer than every custom run, so they would crowd the
    // result if the source filter came after the limit of eight.
    history.insert(2, record(QStringLiteral("Lecture.pdf"), base.addDays(30)));
    history.insert(5, record(QStringLiteral("Lecture.pdf"), base.addDays(31)));

    const QList<RunRecord> recent = recentCustomRuns(history);
    ASSERT_EQ(recent.size(), 8);
    for (int i = 0; i < recent.size(); ++i) {
        EXPECT_EQ(recent[i].sourceFile, RunEngine::customKeywordsSource);
        // The kept runs are days 12 down to 5, so index i holds day 12 - i.
        EXPECT_EQ(recent[i].timestamp, base.addDays(12 - i));
    }
}

// Only a count of exactly one uses the singular; zero and 21 stay plural, and readyHeadline is the
// same text followed by " ready".
TEST(SearchCount, SingularOnlyForOne) {
    const std::pair<int, const char*> cases[] = {
        {0, "0 searches"}, {1, "1 search"}, {2, "2 searches"}, {21, "21 searches"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(searchCountText(count), QString::fromUtf8(text));
        EXPECT_EQ(readyHeadline(count), QString::fromUtf8(text) + QStringLiteral(" ready"));
    }
}

TEST(RunTimestamp, ShowsDateAndMinutesOnly) {
    // The year must appear and the seconds value 37 must not, which leaves the locale free to
    // choose the date and hour-minute layout.
    const QString text = runTimestampText(QDateTime(QDate(2026, 7, 20), QTime(14, 5, 37)));
    EXPECT_TRUE(text.contains(QStringLiteral("2026"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("37"))) << text.toStdString();
}

} // namespace
} // namespace quillon::ui
