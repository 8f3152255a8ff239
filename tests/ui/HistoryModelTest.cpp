/*
 * Tests the pure helpers that turn stored run records into history-screen content: run titles, the
 * already-unsuspended note, whether the organize and yield-scope actions are offered, the order of
 * the matched and no-match keyword columns, per-lecture entries and the lecture meta line. Each
 * test builds RunRecord values through testing::record or lectureRun, calls one helper and
 * compares its output, with no widgets or server involved.
 */
#include "ui/history/HistoryModel.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

using testing::row;

// Reduces result rows to their keyword strings, keeping their order, so an ordering can be
// compared against a plain list.
QStringList keywordsOf(const QList<KeywordResult>& rows) {
    QStringList keywords;
    for (const KeywordResult& kw : rows)
        keywords.append(kw.keyword);
    return keywords;
}

// lectureDate is the lectures joined with ", ", the same string runTitle shows, so {"Heart
// Failure", "Renal"} gives "Heart Failure, Renal".
RunRecord lectureRun(const QDateTime& when, const QStringList& lectures, const QList<KeywordResult>& results,
                     const QString& subject = {}, const QString& objective = {}) {
    RunRecord r = testing::record(QStringLiteral("Custom keywords"), when);
    r.lectures = lectures;
    r.lectureDate = lectures.join(QStringLiteral(", "));
    r.keywordResults = results;
    r.subdeckSubject = subject;
    r.subdeckObjective = objective;
    return r;
}

// A fixed UTC instant, so day offsets order the runs the same way on any machine.
const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC);

TEST(HistoryModel, RunTitleIsTheLecturesOrElseTheSource) {
    RunRecord r = testing::record(QStringLiteral("Custom keywords"), t0);
    EXPECT_EQ(runTitle(r), QStringLiteral("Custom keywords"));
    r.lectureDate = QStringLiteral("Heart Failure, Renal");
    EXPECT_EQ(runTitle(r), QStringLiteral("Heart Failure, Renal"));
}

TEST(HistoryModel, AlreadyUnsuspendedNoteOnlyWhenSomeMatchedCardsWereActive) {
    const struct {
        qint64 matched, newly;
        const char* note;
    } cases[] = {
        {10, 10, ""},
        {10, 7, "3 matched card(s) were already unsuspended from a prior run."},
        {0, 0, ""},
    };
    // The note reports matched minus newly unsuspended: 10 and 7 give 3, while equal counts and
    // zero counts both give an empty note.
    for (const auto& c : cases) {
        const RunRecord r = testing::record(QStringLiteral("Custom keywords"), t0, c.matched, c.newly);
        EXPECT_EQ(alreadyUnsuspendedNote(r), QString::fromUtf8(c.note)) << c.matched << " " << c.newly;
    }
}

// One row naming a lecture is enough, even the zero-match "tag:b"; once subdecksOrganized is set
// the action is withdrawn.
TEST(HistoryModel, OrganizeIsOfferedOnlyForUnorganizedRunsWithLectureSearches) {
    RunRecord r = testing::record(QStringLiteral("Custom keywords"), t0);
    r.keywordResults = {row(QStringLiteral("tag:a"), 3)};
    EXPECT_FALSE(offersOrganize(r)) << "no search names a lecture";
    r.keywordResults.append(row(QStringLiteral("tag:b"), 0, QStringLiteral("Renal")));
    EXPECT_TRUE(offersOrganize(r));
    r.subdecksOrganized = true;
    EXPECT_FALSE(offersOrganize(r));
}

// Both conditions are required: organized with no lecture, or a lecture without organizing, offers
// nothing.
TEST(HistoryModel, YieldScopesNeedOrganizedSubdecksAndALecture) {
    RunRecord r = testing::record(QStringLiteral("Custom keywords"), t0);
    r.subdecksOrganized = true;
    EXPECT_FALSE(offersYieldScopes(r));
    r.lectures = {QStringLiteral("Renal")};
    EXPECT_TRUE(offersYieldScopes(r));
    r.subdecksOrganized = false;
    EXPECT_FALSE(offersYieldScopes(r));
}

TEST(HistoryModel, MatchedColumnIsByCountWithTiesInStoredOrder) {
    const QList<KeywordResult> rows = {row(QStringLiteral("a"), 5), row(QStringLiteral("zero"), 0),
                                       row(QStringLiteral("b"), 9), row(QStringLiteral("c"), 5),
                                       row(QStringLiteral("d"), 1)};
    // The zero-count row is dropped and the rest sort by count, highest first; "a" and "c" both
    // have 5 and keep their stored order.
    EXPECT_EQ(keywordsOf(matchedColumn(rows)), (QStringList{"b", "a", "c", "d"}));
}

TEST(HistoryModel, NoMatchColumnIsByDisplayLabelIgnoringCase) {
    // Labels: "B&B - Renal - AKI", "\"ascites\"", "B&B - cardio" -- the tag path,
    // not the raw line, decides the order.
    const QString renal = QStringLiteral("deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Renal::AKI");
    const QString ascites = QStringLiteral("deck:\"Velmar Step Deck\" \"ascites\"");
    const QString cardio = QStringLiteral("deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::cardio");
    const QList<KeywordResult> rows = {row(renal, 0), row(QStringLiteral("tag:found"), 4), row(ascites, 0),
                                       row(cardio, 0)};
    // "tag:found" matched 4 cards, so only the three zero-match rows appear, ordered by label:
    // "ascites" sorts before "B&B - cardio", which sorts before "B&B - Renal - AKI".
    EXPECT_EQ(keywordsOf(noMatchColumn(rows)), (QStringList{ascites, cardio, renal}));
}

TEST(HistoryModel, LectureEntriesTakeTheNewestRunAndCountTheOthers) {
    const QString hf = QStringLiteral("Heart Failure");
    const QString renal = QStringLiteral("Renal");
    const QList<RunRecord> history = {
        // Stored out of time order: entries follow the timestamps, not the file.
        lectureRun(t0.addDays(1), {hf}, {row(QStringLiteral("old hf"), 1, hf)},
                   QStringLiteral("Old subject")),
        lectureRun(t0.addDays(3), {hf, renal},
                   {row(QStringLiteral("new hf"), 4, hf), row(QStringLiteral("renal"), 0, renal),
                    row(QStringLiteral("loose"), 2)},
                   QStringLiteral("Cardiology")),
        testing::record(QStringLiteral("Custom keywords"), t0.addDays(4)), // names no lecture: no entry
        lectureRun(t0.addDays(2), {hf}, {row(QStringLiteral("middle hf"), 2, hf)}),
    };
    // Heart Failure appears in the runs of days 1, 3 and 2, so its entry counts 3 and takes the
    // day-3 run's time, subject and only its own rows. "renal" and the lecture-less "loose" row
    // from that run are not among them.
    const QList<LectureEntry> entries = lectureEntries(history);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].title, hf);
    EXPECT_EQ(entries[0].runCount, 3);
    EXPECT_EQ(entries[0].lastRun, t0.addDays(3));
    EXPECT_EQ(keywordsOf(entries[0].results), QStringList{"new hf"});
    EXPECT_EQ(entries[0].subject, QStringLiteral("Cardiology"));
    EXPECT_EQ(entries[1].title, renal);
    EXPECT_EQ(entries[1].runCount, 1);
    EXPECT_EQ(keywordsOf(entries[1].results), QStringList{"renal"});
    // An empty history yields no entries.
    EXPECT_TRUE(lectureEntries({}).isEmpty());
}

TEST(HistoryModel, LectureMetaShowsOnlyTheFilingThatIsSet) {
    LectureEntry entry;
    entry.lastRun = t0;
    // With neither subject nor objective set, the meta text is only the time part, with no "·"
    // separator.
    const QString when = lectureMetaText(entry);
    EXPECT_FALSE(when.contains(QStringLiteral("·")));
    const struct {
        const char* subject;
        const char* objective;
        const char* suffix;
    } cases[] = {
        {"Renal", "", " · Renal"},
        {"", "Filtration", " · Filtration"},
        {"Renal", "Filtration", " · Renal › Filtration"},
    };
    for (const auto& c : cases) {
        entry.subject = QString::fromUtf8(c.subject);
        entry.objective = QString::fromUtf8(c.objective);
        // Each filled field adds " · " after the time part, and when both are set they are joined
        // with " › ".
        EXPECT_EQ(lectureMetaText(entry), when + QString::fromUtf8(c.suffix));
    }
}

} // namespace
} // namespace quillon::ui
