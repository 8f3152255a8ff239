/*
 * Checks that a usage figures file that cannot be parsed is renamed aside, mentioned once in the
 * status of the run that found it, and that counting then starts again from zero.
 */
#include "EngineFixture.h"

#include "analytics/UsageAnalytics.h"

using namespace quillon;
using namespace quillon::test;

TEST_F(EngineTest, ADamagedUsageFileIsMentionedOnceAfterTheRunThatSetItAside) {
    QDir().mkpath(dir.path() + "/data");
    QFile damaged(dir.path() + "/data/usage_analytics.json");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Truncated JSON: the closing brace is missing.
    damaged.write("{\"totalLecturesProcessed\": 12");
    damaged.close();

    // The fixture's clock sets the time in the name the damaged file is kept under.
    UsageAnalytics usage(dir.path() + "/data", config().clock);
    e().setUsageRecorder(&usage);
    e().setCustomKeywordsText("nephrotic");
    await(e().runCustomKeywords());
    EXPECT_EQ(e().statusMessage(),
              "1 card(s) matched, 1 newly unsuspended -- custom run. The usage figures file could not be "
              "read; it was "
              "kept as usage_analytics.damaged-20260304-090807.json and the figures start again from zero.");
    EXPECT_TRUE(QFile::exists(dir.path() + "/data/usage_analytics.damaged-20260304-090807.json"));

    await(e().undoRun(e().history().first().id, UndoMode::allMatched));
    // The notice is gone from this status, so it was shown only once.
    EXPECT_EQ(e().statusMessage(), "Resuspended 1 all matched card(s) from Custom keywords.");
    // Reopening the figures shows fresh counts: one undo and one custom run, with none of the
    // damaged file's total carried over.
    EXPECT_EQ(UsageAnalytics(dir.path() + "/data").data().featureUsage.undoCount, 1);
    EXPECT_EQ(UsageAnalytics(dir.path() + "/data").data().featureUsage.customKeywordCount, 1);
    // Detaches the recorder before the local UsageAnalytics goes out of scope.
    e().setUsageRecorder(nullptr);
}
