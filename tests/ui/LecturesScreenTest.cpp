/*
 * Builds the lectures screen over a history written to disk, with the engine given the URL from
 * closedPortUrl, so the screen is drawn from that history. Each lecture named by any run gets one
 * card, showing the searches of its newest run, a run-count badge when it appears in more than one
 * run, and counts of searches and of searches that found nothing. The empty state, the subtitle's
 * wording and the screen following a deleted run are checked too.
 */
#include "UiTestSupport.h"
#include "engine/RunEngine.h"
#include "history/HistoryStore.h"
#include "ui/EmptyStateView.h"
#include "ui/ScreenHeader.h"
#include "ui/history/KeywordGroupList.h"
#include "ui/lectures/LecturesView.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

using testing::row;

// A fixed UTC time so that adding days gives a known order of runs.
const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC);

RunRecord run(const QDateTime& when, const QStringList& lectures, const QList<KeywordResult>& results,
              const QString& subject = {}) {
    RunRecord r = testing::record(RunEngine::customKeywordsSource, when);
    r.lectures = lectures;
    // The lecture date is the lectures joined by ", ", e.g. "Heart Failure, Renal".
    r.lectureDate = lectures.join(QStringLiteral(", "));
    r.keywordResults = results;
    r.subdeckSubject = subject;
    return r;
}

class LecturesScreenTest : public ::testing::Test {
protected:
    void seedHistory(const QList<RunRecord>& history) {
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        ASSERT_TRUE(HistoryStore::save(dir.path() + QStringLiteral("/data/history.json"), history));
        // The engine is created only after the file is saved, so it loads this history.
        engine = std::make_unique<RunEngine>(testing::engineConfig(dir, testing::closedPortUrl()));
        engine->waitForHistory();
        view = std::make_unique<LecturesView>(*engine);
        view->resize(900, 900);
        view->show();
    }
    QString subtitle() { return view->findChild<ScreenHeader*>()->subtitle(); }
    static QString text(QWidget* in, const char* name) {
        auto* label = in->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    QTemporaryDir dir;
    std::unique_ptr<RunEngine> engine;
    // Members are destroyed in reverse order, so the view goes before the engine it was built on.
    std::unique_ptr<LecturesView> view; // goes before the engine
};

TEST_F(LecturesScreenTest, EmptyHistoryAndRunsWithoutLecturesShowNoCards) {
    // A run with no lectures gives no card, so the empty state shows.
    seedHistory({testing::record(RunEngine::customKeywordsSource, t0)});
    EXPECT_TRUE(view->cards().isEmpty());
    auto* empty = view->findChild<EmptyStateView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("No lectures yet"));
    EXPECT_EQ(
        subtitle(),
        QStringLiteral("0 lectures processed, newest first -- each with the searches that covered it."));
}

TEST_F(LecturesScreenTest, OneCardPerLectureWithItsOwnNewestSearches) {
    const QString hf = QStringLiteral("Heart Failure");
    const QString renal = QStringLiteral("Renal");
    // Heart Failure is in three runs and Renal in one; only the newest run (t0 + 3 days) supplies
    // Heart Failure's searches, so hf_mid and hf_old are not shown.
    seedHistory({
        run(t0.addDays(3), {hf, renal},
            {row(QStringLiteral("tag:hf_new"), 4, hf), row(QStringLiteral("tag:hf_zero"), 0, hf),
             row(QStringLiteral("tag:renal"), 7, renal)},
            QStringLiteral("Cardiology")),
        run(t0.addDays(2), {hf}, {row(QStringLiteral("tag:hf_mid"), 2, hf)}),
        run(t0.addDays(1), {hf}, {row(QStringLiteral("tag:hf_old"), 1, hf)}),
    });
    EXPECT_EQ(
        subtitle(),
        QStringLiteral("2 lectures processed, newest first -- each with the searches that covered it."));
    const QList<LectureCard*> cards = view->cards();
    ASSERT_EQ(cards.size(), 2);

    EXPECT_EQ(text(cards[0], "lectureTitle"), hf);
    // Three runs named Heart Failure give "run 3×".
    EXPECT_EQ(text(cards[0], "runCountText"), QStringLiteral("run 3×"));
    EXPECT_EQ(cards[0]->findChild<QWidget*>(QStringLiteral("runCountBadge"))->toolTip(),
              QStringLiteral("This lecture has been run 3 times. Showing the most recent."));
    // The meta text ends with the subject of the newest run.
    EXPECT_TRUE(text(cards[0], "lectureMeta").endsWith(QStringLiteral(" · Cardiology")));
    EXPECT_EQ(text(cards[0], "searchCount"), QStringLiteral("2 searches"));
    // Of the two searches shown, only tag:hf_zero has 0 results.
    EXPECT_EQ(text(cards[0], "foundNothing"), QStringLiteral("1 found nothing"));
    QStringList keywords;
    for (KeywordRow* r : cards[0]->findChildren<KeywordRow*>())
        keywords.append(r->result().keyword);
    EXPECT_EQ(keywords, (QStringList{"tag:hf_new", "tag:hf_zero"}));

    EXPECT_EQ(text(cards[1], "lectureTitle"), renal);
    // A lecture in a single run has no badge at all.
    EXPECT_EQ(cards[1]->findChild<QWidget*>(QStringLiteral("runCountBadge")), nullptr);
    EXPECT_EQ(text(cards[1], "searchCount"), QStringLiteral("1 search"));
    EXPECT_EQ(text(cards[1], "foundNothing"), QStringLiteral("<none>"));
    ASSERT_EQ(cards[1]->findChildren<KeywordRow*>().size(), 1);
}

TEST_F(LecturesScreenTest, ALectureWithoutSearchesSaysSoAndTheScreenFollowsTheHistory) {
    const RunRecord bare = run(t0, {QStringLiteral("Empty lecture")}, {});
    seedHistory({bare});
    ASSERT_EQ(view->cards().size(), 1);
    EXPECT_EQ(subtitle(),
              QStringLiteral("1 lecture processed, newest first -- each with the searches that covered it."));
    EXPECT_EQ(text(view->cards()[0], "noSearches"),
              QStringLiteral("No searches were derived for this lecture."));
    EXPECT_EQ(text(view->cards()[0], "searchCount"), QStringLiteral("0 searches"));

    // Deleting the only run empties the screen without the view being rebuilt by the test.
    engine->deleteRun(bare.id);
    EXPECT_TRUE(view->cards().isEmpty());
    EXPECT_TRUE(view->findChild<EmptyStateView*>()->isVisible());
}

} // namespace
} // namespace quillon::ui
