/*
 * Tests `UsageAnalytics`, a usage counter kept in one JSON file in a directory. The fixture builds
 * each store with a clock that returns the member `now`, so a test moves time forward by changing
 * `now`. Its helpers read and write that file and list the "damaged" copies, sorted by name. The
 * tests cover a first run with no file, per-month counting and averages, tie-breaking for the
 * most-used feature, and the stored format on disk. They also cover an older file without a launch
 * date, damaged files set aside once, and name clashes between set-aside copies. The last cases
 * are two stores sharing one file and a save that fails part-way.
 */
#include "analytics/UsageAnalytics.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using namespace quillon;

namespace {

class UsageAnalyticsTest : public ::testing::Test {
protected:
    UsageAnalytics make() {
        // The clock lambda reads `now` on every call rather than copying it, so a later change to
        // `now` is seen by stores that already exist.
        return UsageAnalytics(dir.path(), [this] { return now; });
    }
    QString path() const { return dir.path() + "/usage_analytics.json"; }
    QByteArray file() const {
        QFile f(path());
        // A missing or unreadable file gives an empty array, which the tests compare against.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& content) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QJsonObject fileJson() const { return QJsonDocument::fromJson(file()).object(); }
    QStringList asideFiles() const {
        return QDir(dir.path()).entryList({"usage_analytics.damaged-*"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    QDateTime now = QDateTime(QDate(2026, 12, 12), QTime(20, 40, 5));
};

// A complete file of an earlier run, in the stored format.
QByteArray storedFile() {
    return R"({"firstLaunchDate":60,"totalLecturesProcessed":8,"totalCardsMatched":40,"totalCardsUnsuspended":30,
      "monthlyLectureCounts":{"2026-11":5,"2026-12":3},"monthlyApiCalls":{"2026-11":4,"2026-12":2},
      "featureUsage":{"uploadLectureCount":6,"customKeywordCount":1,"subdeckOrganizationCount":2,"undoCount":0,
                      "yieldSuspendCount":0},
      "matchQualityStats":{"highConfidenceMatches":7,"mediumConfidenceMatches":3,"lowConfidenceMatches":1,
                           "textSearchFallbacks":9},
      "lastUpdated":120.5})";
}

} // namespace

TEST_F(UsageAnalyticsTest, FirstUseWithoutAFileGivesZerosAndWritesNothing) {
    UsageAnalytics store = make();
    const UsageInsights in = store.insights();
    EXPECT_EQ(in.totalLecturesProcessed, 0);
    EXPECT_EQ(in.totalCardsMatched, 0);
    EXPECT_EQ(in.currentMonthLectures, 0);
    EXPECT_EQ(in.averageMonthlyLectures, 0.0);
    EXPECT_EQ(in.averageCardsPerLecture, 0.0);
    EXPECT_EQ(in.mostUsedFeature, "Upload Lecture");
    // With no file, the launch date is set to the clock's current time, yet nothing is written
    // until a change is recorded.
    EXPECT_EQ(store.data().firstLaunchDate, now);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(UsageAnalyticsTest, RunsCountPerMonthAndIntoTheAverages) {
    UsageAnalytics store = make();
    store.recordLecturesProcessed(3, 30, 20);
    store.recordLecturesProcessed(1, 10, 5);
    now = now.addMonths(1);
    // Advancing `now` by one month moves the following records into the next month's key.
    store.recordLecturesProcessed(2, 0, 0);
    store.recordCustomKeywordRun(8, 4);

    const UsageAnalytics::AnalyticsData& d = store.data();
    // The expected totals are worked out as follows. Lectures: 3 + 1 + 2 = 6, because the custom
    // keyword run adds no lectures. Matched cards: 30 + 10 + 0 + 8 = 48. Unsuspended cards: 20 + 5
    // + 0 + 4 = 29. Each record call, the custom run included, adds one API call to its month,
    // which gives 2 and 2.
    EXPECT_EQ(d.totalLecturesProcessed, 6);
    EXPECT_EQ(d.totalCardsMatched, 48);
    EXPECT_EQ(d.totalCardsUnsuspended, 29);
    EXPECT_EQ(d.monthlyLectureCounts, (QMap<QString, qint64>{{"2026-12", 4}, {"2027-01", 2}}));
    EXPECT_EQ(d.monthlyApiCalls, (QMap<QString, qint64>{{"2026-12", 2}, {"2027-01", 2}}));
    EXPECT_EQ(d.featureUsage.uploadLectureCount, 3);
    EXPECT_EQ(d.featureUsage.customKeywordCount, 1);

    const UsageInsights in = store.insights();
    EXPECT_EQ(in.currentMonthLectures, 2);
    // 6 lectures over 2 months give 3.0. 48 matched cards over 6 lectures give 8.0.
    EXPECT_DOUBLE_EQ(in.averageMonthlyLectures, 3.0);
    EXPECT_DOUBLE_EQ(in.averageCardsPerLecture, 8.0); // custom runs count in the numerator
}

TEST_F(UsageAnalyticsTest, MostUsedFeatureTiesGoToTheEarlierLabel) {
    struct Case {
        int uploads, custom, organize, undo, yield;
        const char* expected;
    };
    // Each case gives counts for uploads, custom, organize, undo and yield. Equal counts go to the
    // label listed earlier: 2 uploads tie 2 undos and give "Upload Lecture", and 2 organizes tie 2
    // undos and give "Subdeck Organization". All zeros also give "Upload Lecture".
    const Case cases[] = {
        {0, 0, 0, 0, 0, "Upload Lecture"}, {2, 0, 0, 2, 0, "Upload Lecture"},
        {2, 0, 0, 3, 0, "Undo"},           {0, 1, 1, 0, 0, "Custom Keywords"},
        {0, 0, 1, 0, 2, "Yield Suspend"},  {1, 0, 2, 2, 0, "Subdeck Organization"},
    };
    for (const Case& c : cases) {
        // A new directory per case keeps counts from leaking between cases. These stores use the
        // default clock.
        QTemporaryDir fresh;
        UsageAnalytics store(fresh.path());
        for (int i = 0; i < c.uploads; ++i)
            store.recordLecturesProcessed(1, 0, 0);
        for (int i = 0; i < c.custom; ++i)
            store.recordCustomKeywordRun(0, 0);
        for (int i = 0; i < c.organize; ++i)
            store.recordSubdeckOrganization();
        for (int i = 0; i < c.undo; ++i)
            store.recordUndo();
        for (int i = 0; i < c.yield; ++i)
            store.recordYieldSuspension();
        EXPECT_EQ(store.insights().mostUsedFeature, c.expected)
            << c.uploads << c.custom << c.organize << c.undo << c.yield;
    }
}

TEST_F(UsageAnalyticsTest, EveryChangeIsOnDiskInTheStoredFormat) {
    writeFile(storedFile());
    {
        UsageAnalytics store = make();
        store.recordUndo();
    }
    const QJsonObject o = fileJson();
    EXPECT_EQ(o.keys(), (QStringList{"featureUsage", "firstLaunchDate", "lastUpdated", "matchQualityStats",
                                     "monthlyApiCalls", "monthlyLectureCounts", "totalCardsMatched",
                                     "totalCardsUnsuspended", "totalLecturesProcessed"}));
    EXPECT_EQ(o.value("firstLaunchDate").toDouble(), 60.0);
    // `lastUpdated` is stored as seconds since the reference instant built here, and the expected
    // value is the gap up to the fixed `now`.
    const double expected = double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).secsTo(now));
    EXPECT_DOUBLE_EQ(o.value("lastUpdated").toDouble(), expected);
    EXPECT_EQ(o.value("featureUsage").toObject().value("undoCount").toInteger(), 1);
    // Counters no operation touches are carried through unchanged.
    EXPECT_EQ(o.value("matchQualityStats").toObject().value("textSearchFallbacks").toInteger(), 9);

    UsageAnalytics reread = make();
    EXPECT_EQ(reread.data().totalCardsMatched, 40);
    EXPECT_EQ(reread.data().featureUsage.undoCount, 1);
    // The stored `firstLaunchDate` of 60 reads back as one minute after the same reference
    // instant, in local time.
    EXPECT_EQ(reread.data().firstLaunchDate,
              QDateTime(QDate(2001, 1, 1), QTime(0, 1), QTimeZone::utc()).toLocalTime());
    // The stored file has 5 + 3 = 8 lectures over two months, giving 4.0, and 40 matched cards
    // over 8 lectures, giving 5.0.
    EXPECT_DOUBLE_EQ(reread.insights().averageMonthlyLectures, 4.0);
    EXPECT_DOUBLE_EQ(reread.insights().averageCardsPerLecture, 5.0);
}

TEST_F(UsageAnalyticsTest, AnOlderFileWithoutFirstLaunchDateLoadsAndStaysWithoutIt) {
    QJsonObject old = QJsonDocument::fromJson(storedFile()).object();
    old.remove("firstLaunchDate");
    writeFile(QJsonDocument(old).toJson());

    UsageAnalytics store = make();
    EXPECT_EQ(store.insights().totalLecturesProcessed, 8);
    EXPECT_FALSE(store.data().firstLaunchDate.has_value());
    store.recordLecturesProcessed(2, 10, 1);
    EXPECT_EQ(store.insights().totalLecturesProcessed, 10);
    // A missing launch date is carried through saves as missing, and the file is not treated as
    // damaged, so no copy is set aside.
    EXPECT_FALSE(fileJson().contains("firstLaunchDate"));
    EXPECT_EQ(fileJson().value("totalLecturesProcessed").toInteger(), 10);
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(UsageAnalyticsTest, ADamagedFileIsKeptAsideBeforeTheFirstSaveAndSaidOnce) {
    const QJsonObject complete = QJsonDocument::fromJson(storedFile()).object();
    auto without = [&](const QString& key) {
        QJsonObject o = complete;
        o.remove(key);
        return QJsonDocument(o).toJson();
    };
    auto with = [&](const QString& key, const QJsonValue& v) {
        QJsonObject o = complete;
        o.insert(key, v);
        return QJsonDocument(o).toJson();
    };
    QJsonObject features = complete.value("featureUsage").toObject();
    features.remove("undoCount");
    // Each entry must fail to load: text that is not JSON, a cut-off file, a top-level array, a
    // missing section or timestamp, a number given as a string, a fraction where a count is
    // expected, a string month count, a feature block without `undoCount`, and a launch date that
    // is not a number.
    const QByteArray damaged[] = {
        "not json",
        storedFile().left(100),
        "[]",
        without("matchQualityStats"),
        without("lastUpdated"),
        with("totalCardsMatched", "40"),
        with("totalLecturesProcessed", 1.5),
        with("monthlyApiCalls", QJsonObject{{"2026-12", "2"}}),
        with("featureUsage", features),
        with("firstLaunchDate", "yesterday"),
    };
    for (const QByteArray& content : damaged) {
        QTemporaryDir fresh;
        const QString file = fresh.path() + "/usage_analytics.json";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        UsageAnalytics store(fresh.path(), [this] { return now; });
        EXPECT_EQ(store.insights().totalCardsMatched, 0) << content.constData();
        EXPECT_EQ(store.data().firstLaunchDate, now);

        // Reading alone changes nothing on disk.
        QFile original(file);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), content);
        original.close();

        // The first save moves the unreadable file aside under a name built from the clock's time,
        // with its bytes unchanged. The notice naming the copy is handed out once.
        store.recordUndo();
        const QStringList aside =
            QDir(fresh.path()).entryList({"usage_analytics.damaged-*"}, QDir::Files, QDir::Name);
        ASSERT_EQ(aside, QStringList{"usage_analytics.damaged-20261212-204005.json"}) << content.constData();
        QFile kept(fresh.path() + "/" + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_TRUE(store.takeNotice().contains("usage_analytics.damaged-20261212-204005.json"));

        // A second save neither sets aside another copy nor repeats the notice. A fresh store
        // reads back the two undos, so the new file is complete.
        store.recordUndo();
        EXPECT_EQ(store.takeNotice(), "");
        EXPECT_EQ(QDir(fresh.path()).entryList({"usage_analytics.damaged-*"}, QDir::Files).size(), 1);
        EXPECT_EQ(UsageAnalytics(fresh.path()).data().featureUsage.undoCount, 2);
    }
}

TEST_F(UsageAnalyticsTest, ASecondDamagedFileInTheSameSecondGetsItsOwnName) {
    writeFile("garbage one");
    UsageAnalytics first = make();
    first.recordUndo();
    writeFile("garbage two");
    first.recordUndo();
    // The second clash in the same second gets a "-2" suffix. It sorts first because '-' comes
    // before '.' by character code.
    EXPECT_EQ(asideFiles(), (QStringList{"usage_analytics.damaged-20261212-204005-2.json",
                                         "usage_analytics.damaged-20261212-204005.json"}));
}

TEST_F(UsageAnalyticsTest, TwoProgramsCountingIntoOneFileKeepBothCounts) {
    UsageAnalytics desktop = make();
    UsageAnalytics commandLine = make();
    desktop.recordUndo();
    commandLine.recordUndo();
    desktop.recordLecturesProcessed(2, 10, 3);
    // Each store's save folds in what the other one wrote: after its next save, `desktop` sees
    // both undos, and a fresh reader sees both the undos and the lectures.
    EXPECT_EQ(desktop.data().featureUsage.undoCount, 2);
    EXPECT_EQ(make().data().featureUsage.undoCount, 2);
    EXPECT_EQ(make().data().totalLecturesProcessed, 2);
}

TEST_F(UsageAnalyticsTest, ASaveThatRunsOutOfRoomKeepsThePreviousFile) {
    writeFile(storedFile());
    UsageAnalytics store = make();
    store.data();

    // A file-size limit makes the write fail part-way, as a full disk does:
    // room for the lock file, not for the record.
    const qint64 recordSize = store.data().toJson().size();
    ASSERT_GT(recordSize, 300);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The file-size signal is ignored, so exceeding the limit makes the write fail with an error
    // instead of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Half the record's size lets the write start but not finish, and the assertion above
    // guarantees that is more than 150 bytes.
    tiny.rlim_cur = rlim_t(recordSize / 2);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    store.recordUndo();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // After the failed save, the old file is byte-for-byte intact, no partial or temporary file is
    // left beside it, and the count is still kept in memory.
    EXPECT_EQ(file(), storedFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"usage_analytics.json"});
    EXPECT_EQ(store.data().featureUsage.undoCount, 1); // still right in memory
    EXPECT_EQ(UsageAnalytics(dir.path()).data().totalCardsMatched, 40);

    // Once the limit is lifted, the next save writes both undos, including the one that failed to
    // reach disk.
    store.recordUndo();
    EXPECT_EQ(UsageAnalytics(dir.path()).data().featureUsage.undoCount, 2);
}

TEST(UsageInsights, JsonUsesTheFieldNames) {
    // The values fill the fields in declaration order, and the key checks rely on that order. The
    // expected keys are listed alphabetically because `QJsonObject` keeps its keys sorted.
    UsageInsights in{3, 12, 1, 1.5, 4.0, "Undo"};
    const QJsonObject o = in.toJson();
    EXPECT_EQ(o.keys(),
              (QStringList{"averageCardsPerLecture", "averageMonthlyLectures", "currentMonthLectures",
                           "mostUsedFeature", "totalCardsMatched", "totalLecturesProcessed"}));
    EXPECT_EQ(o.value("averageMonthlyLectures").toDouble(), 1.5);
    EXPECT_EQ(o.value("mostUsedFeature").toString(), "Undo");
}
