/*
 * Tests how HistoryStore reads and writes the run history file. Parameterised cases change one key
 * of a complete record, which must then either load with defaults or be dropped alone; the file
 * decoder and RunRecord::fromJson must agree on which. A table of damaged byte strings checks that
 * decodeRecovering keeps the records it can still read and flags the damage, and read tells
 * missing, damaged and clean files apart. HistoryFile checks save and load round trips, a save
 * stopped by a file size limit, and a save killed part-way in a forked child.
 */
#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <functional>
#include <ostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;

namespace {

// A record as an older or damaged file may hold it: only the keys a test
// names are changed.
QJsonObject baseRecord(const QString& id) {
    return QJsonObject{
        {"id", id},
        {"timestamp", "2025-09-03T14:05:09Z"},
        {"sourceFile", "Custom keywords"},
        {"lectureDate", "Cardiac Cycle"},
        {"lectures", QJsonArray{"Cardiac Cycle"}},
        {"keywordResults", QJsonArray{QJsonObject{{"keyword", "tag:#Velmar::Cardio"},
                                                  {"matchedCount", 2},
                                                  {"lectureTitle", "Cardiac Cycle"},
                                                  {"category", "dedicatedTag"}}}},
        {"totalMatched", 2},
        {"totalUnsuspended", 1},
        {"lowYieldSuspended", 0},
        {"newlyUnsuspendedCardIDs", QJsonArray{qint64(1700000000123)}},
        {"matchedCardIDs", QJsonArray{qint64(1700000000123), qint64(1700000000456)}},
        {"isUndone", false},
        {"subdeckSubject", ""},
        {"subdeckObjective", ""},
        {"subdecksOrganized", false},
    };
}

// The records before, under test, and after carry these ids, so the decoded id list shows which
// records were kept and in what order.
const QString kBeforeId = QStringLiteral("11111111-1111-1111-1111-111111111111");
const QString kTestedId = QStringLiteral("22222222-2222-2222-2222-222222222222");
const QString kAfterId = QStringLiteral("33333333-3333-3333-3333-333333333333");

// Returns and replaces the record's single keywordResults row.
QJsonObject firstRow(const QJsonObject& record) {
    return record["keywordResults"].toArray()[0].toObject();
}

QJsonObject withFirstRow(QJsonObject record, const QJsonObject& row) {
    record["keywordResults"] = QJsonArray{row};
    return record;
}

// change edits a copy of the base record, and check inspects the record once it has loaded.
struct RecordCase {
    const char* name;
    std::function<QJsonObject(QJsonObject)> change;
    // Empty when the record must be dropped.
    std::function<void(const RunRecord&)> check;
};

// Missing or null optional keys load as defaults. A missing required key (id, timestamp,
// sourceFile, keywordResults or totalUnsuspended), or a value of the wrong kind, drops the whole
// record.
const RecordCase kRecordCases[] = {
    {"optional keys absent load as defaults",
     [](QJsonObject r) {
         // "error" is not in the base record; removing it still shows that its absence is
         // accepted.
         for (const char* key : {"lectureDate", "lectures", "totalMatched", "lowYieldSuspended",
                                 "newlyUnsuspendedCardIDs", "matchedCardIDs", "isUndone", "subdeckSubject",
                                 "subdeckObjective", "subdecksOrganized", "error"})
             r.remove(key);
         return r;
     },
     [](const RunRecord& r) {
         EXPECT_EQ(r.sourceFile, "Custom keywords");
         EXPECT_EQ(r.totalUnsuspended, 1);
         EXPECT_EQ(r.keywordResults.size(), 1);
         EXPECT_TRUE(r.lectureDate.isEmpty());
         EXPECT_TRUE(r.lectures.isEmpty());
         EXPECT_EQ(r.totalMatched, 0);
         EXPECT_EQ(r.lowYieldSuspended, 0);
         EXPECT_TRUE(r.newlyUnsuspendedCardIDs.isEmpty());
         EXPECT_TRUE(r.matchedCardIDs.isEmpty());
         EXPECT_FALSE(r.isUndone);
         EXPECT_TRUE(r.subdeckSubject.isEmpty());
         EXPECT_TRUE(r.subdeckObjective.isEmpty());
         EXPECT_FALSE(r.subdecksOrganized);
         EXPECT_TRUE(r.error.isEmpty());
     }},
    {"optional keys holding null load as defaults",
     [](QJsonObject r) {
         // Null in an optional key counts the same as an absent key.
         r["lectures"] = QJsonValue::Null;
         r["error"] = QJsonValue::Null;
         r["isUndone"] = QJsonValue::Null;
         return r;
     },
     [](const RunRecord& r) {
         EXPECT_TRUE(r.lectures.isEmpty());
         EXPECT_TRUE(r.error.isEmpty());
         EXPECT_FALSE(r.isUndone);
     }},
    {"no totalUnsuspended",
     [](QJsonObject r) {
         r.remove("totalUnsuspended");
         return r;
     },
     {}},
    {"no id",
     [](QJsonObject r) {
         r.remove("id");
         return r;
     },
     {}},
    {"no timestamp",
     [](QJsonObject r) {
         r.remove("timestamp");
         return r;
     },
     {}},
    {"no sourceFile",
     [](QJsonObject r) {
         r.remove("sourceFile");
         return r;
     },
     {}},
    {"no keywordResults",
     [](QJsonObject r) {
         r.remove("keywordResults");
         return r;
     },
     {}},
    {"required key holding null",
     [](QJsonObject r) {
         // Null in a required key drops the record, as its absence does.
         r["sourceFile"] = QJsonValue::Null;
         return r;
     },
     {}},
    {"timestamp that is no date",
     [](QJsonObject r) {
         r["timestamp"] = "yesterday";
         return r;
     },
     {}},
    {"id that is no uuid",
     [](QJsonObject r) {
         r["id"] = "run-7";
         return r;
     },
     {}},
    {"count as text",
     [](QJsonObject r) {
         // A count must be a JSON number; text holding a number is not accepted.
         r["totalUnsuspended"] = "1";
         return r;
     },
     {}},
    {"count with a fraction",
     [](QJsonObject r) {
         // A fractional count is refused, not rounded.
         r["totalMatched"] = 2.5;
         return r;
     },
     {}},
    {"card id as text",
     [](QJsonObject r) {
         // One bad element in the id list drops the whole record, not just that id.
         r["matchedCardIDs"] = QJsonArray{1, "2"};
         return r;
     },
     {}},
    {"flag as text",
     [](QJsonObject r) {
         r["isUndone"] = "yes";
         return r;
     },
     {}},
    {"lectures as text",
     [](QJsonObject r) {
         r["lectures"] = "Cardiac Cycle";
         return r;
     },
     {}},
    {"row of category fuzzy",
     [](QJsonObject r) {
         QJsonObject row = firstRow(r);
         // An unknown category drops the record, while a missing category loads as other (see the
         // case below).
         row["category"] = "fuzzy";
         return withFirstRow(r, row);
     },
     {}},
    {"row without keyword",
     [](QJsonObject r) {
         QJsonObject row = firstRow(r);
         row.remove("keyword");
         return withFirstRow(r, row);
     },
     {}},
    {"row without matchedCount",
     [](QJsonObject r) {
         QJsonObject row = firstRow(r);
         row.remove("matchedCount");
         return withFirstRow(r, row);
     },
     {}},
    {"row that is no object",
     [](QJsonObject r) {
         r["keywordResults"] = QJsonArray{"tag:x"};
         return r;
     },
     {}},
    {"row without lectureTitle and category",
     [](QJsonObject r) {
         QJsonObject row = firstRow(r);
         row.remove("lectureTitle");
         row.remove("category");
         return withFirstRow(r, row);
     },
     [](const RunRecord& r) {
         ASSERT_EQ(r.keywordResults.size(), 1);
         EXPECT_EQ(r.keywordResults[0], (KeywordResult{"tag:#Velmar::Cardio", 2, "", QueryCategory::other}));
     }},
    {"id in lower case with braces, time with an offset",
     [](QJsonObject r) {
         // A lower-case id in braces is read as the same id. An offset time is turned into UTC:
         // 16:05:09 at +02:00 becomes 14:05:09 UTC.
         r["id"] = "{" + kTestedId.toLower() + "}";
         r["timestamp"] = "2025-09-03T16:05:09+02:00";
         return r;
     },
     [](const RunRecord& r) {
         EXPECT_EQ(canonicalUuid(r.id), kTestedId);
         EXPECT_EQ(r.timestamp, QDateTime(QDate(2025, 9, 3), QTime(14, 5, 9), QTimeZone::utc()));
     }},
    {"unknown keys are ignored",
     [](QJsonObject r) {
         // An unknown key, whatever it holds, does not stop the known keys from being read.
         r["comingInAFutureVersion"] = QJsonObject{{"x", QJsonArray{1, "two"}}};
         return r;
     },
     [](const RunRecord& r) {
         EXPECT_EQ(r.matchedCardIDs, (IdList{1700000000123, 1700000000456}));
     }},
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordDecoding : public testing::TestWithParam<RecordCase> {};

// The damaged record stands between two good ones, which must always load; the
// file reader and RunRecord::fromJson must agree.
TEST_P(RecordDecoding, DropsOnlyTheDamagedRecord) {
    const RecordCase& c = GetParam();
    // The changed record is placed between two good ones, and the same record is also decoded on
    // its own.
    const QJsonObject tested = c.change(baseRecord(kTestedId));
    const QByteArray file =
        QJsonDocument(QJsonArray{baseRecord(kBeforeId), tested, baseRecord(kAfterId)}).toJson();

    const QList<RunRecord> history = HistoryStore::decode(file);
    const std::optional<RunRecord> single = RunRecord::fromJson(tested);
    QStringList ids;
    for (const RunRecord& r : history)
        ids.append(canonicalUuid(r.id));

    if (!c.check) {
        EXPECT_EQ(ids, (QStringList{kBeforeId, kAfterId}));
        EXPECT_FALSE(single.has_value());
        return;
    }
    ASSERT_EQ(ids, (QStringList{kBeforeId, kTestedId, kAfterId}));
    ASSERT_TRUE(single.has_value());
    // The file decoder and the single-record decoder must give equal records.
    EXPECT_EQ(*single, history[1]);
    c.check(history[1]);
}

// The test name keeps only the letters and digits of the case name, so "no id" becomes "noid",
// since gtest parameter names may not hold spaces.
INSTANTIATE_TEST_SUITE_P(HistoryStore, RecordDecoding, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

QByteArray goodFile() {
    return QJsonDocument(QJsonArray{baseRecord(kBeforeId), baseRecord(kAfterId)}).toJson();
}

// What a damaged file still holds is kept, and the file is marked damaged so
// that it is copied aside before anything is saved over it.
TEST(HistoryStore, DamagedTextGivesWhatItStillHolds) {
    const QByteArray good = goodFile();
    ASSERT_EQ(HistoryStore::decode(good).size(), 2);
    // A single record on its own, used to build damaged arrays below.
    const QByteArray first = QJsonDocument(baseRecord(kBeforeId)).toJson();
    const QByteArray second = QJsonDocument(baseRecord(kAfterId)).toJson();

    const struct {
        const char* name;
        QByteArray bytes;
        QStringList ids;
        bool damaged;
    } cases[] = {
        {"clean", good, {kBeforeId, kAfterId}, false},
        {"empty file", "", {}, false},
        {"white space only", " \n", {}, false},
        {"not JSON", "history, but not as you know it", {}, true},
        {"an object instead of an array", first, {}, true},
        {"cut off inside the second record",
         "[" + first + "," + second.left(second.size() / 2),
         {kBeforeId},
         true},
        {"cut off in an id list", good.left(good.indexOf("1700000000456") + 5), {}, true},
        {"cut off after a comma", "[" + first + ",", {kBeforeId}, true},
        {"something after the array", good + " []", {kBeforeId, kAfterId}, true},
        {"an element that is no object",
         "[" + first + ", 3, \"x]\", [1, {}], " + second + "]",
         {kBeforeId, kAfterId},
         true},
        {"a broken literal in one record",
         "[" + QByteArray(first).replace("false", "flase") + "," + second + "]",
         {kAfterId},
         true},
        {"a leading byte-order mark", "\xEF\xBB\xBF" + good, {kBeforeId, kAfterId}, true},
        {"a record that cannot be read", "[" + first + ", {\"id\": 1}]", {kBeforeId}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryStore::Decoded decoded = HistoryStore::decodeRecovering(c.bytes);
        QStringList ids;
        for (const RunRecord& r : decoded.records)
            ids.append(canonicalUuid(r.id));
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(decoded.damaged, c.damaged);
    }
}

TEST(HistoryStore, ReadTellsAMissingFileFromADamagedOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("history.json");
    // Before the file exists, read reports it missing rather than damaged.
    EXPECT_EQ(HistoryStore::read(path).state, HistoryStore::FileState::missing);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF" + goodFile());
    f.close();
    const HistoryStore::Loaded loaded = HistoryStore::read(path);
    // A byte-order mark makes the file damaged, though both records still load.
    EXPECT_EQ(loaded.state, HistoryStore::FileState::damaged);
    EXPECT_EQ(loaded.records.size(), 2);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(goodFile());
    f.close();
    EXPECT_EQ(HistoryStore::read(path).state, HistoryStore::FileState::clean);
}

class HistoryFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath("history.json"); }

    // Builds records with new ids and timestamps one second apart. Each holds 200 card ids, so the
    // files are large enough for the size limit and the kill test to stop a write part-way.
    static QList<RunRecord> history(int size) {
        QList<RunRecord> list;
        for (int i = 0; i < size; ++i) {
            RunRecord r;
            r.id = QUuid::createUuid();
            r.timestamp = QDateTime(QDate(2025, 1, 1), QTime(8, 0), QTimeZone::utc()).addSecs(i);
            r.sourceFile = "Custom keywords";
            r.keywordResults = {
                KeywordResult{"tag:t" + QString::number(i), i, "L", QueryCategory::dedicatedTag}};
            r.totalMatched = r.totalUnsuspended = i;
            for (qint64 id = 0; id < 200; ++id)
                r.matchedCardIDs.append(1700000000000 + id);
            list.append(r);
        }
        return list;
    }

    QTemporaryDir dir;
};

TEST_F(HistoryFile, LoadsWhatWasSavedAndMissingFileIsEmpty) {
    EXPECT_TRUE(HistoryStore::load(path()).isEmpty());

    const QList<RunRecord> saved = history(3);
    ASSERT_TRUE(HistoryStore::save(path(), saved));
    EXPECT_EQ(HistoryStore::load(path()), saved);

    // Saving an empty list writes exactly "[]".
    ASSERT_TRUE(HistoryStore::save(path(), {}));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[]");
}

TEST_F(HistoryFile, FailedSaveLeavesThePreviousFileWhole) {
    const QList<RunRecord> previous = history(2);
    ASSERT_TRUE(HistoryStore::save(path(), previous));
    const qint64 previousSize = QFileInfo(path()).size();

    // A file size limit stops the write half-way, even for root; a plain
    // rewrite in place would leave a truncated file behind.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The limit allows just 100 bytes more than the old file, so writing 50 records goes past it.
    small.rlim_cur = rlim_t(previousSize + 100);
    // With SIGXFSZ ignored, going past the limit makes the write fail instead of killing the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = HistoryStore::save(path(), history(50));
    // The limit and handler are restored before any assertion, so later tests run without them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(HistoryStore::load(path()), previous);
    // The failed save must not leave any other file behind in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"history.json"}) << "temporary file left";

    // A folder that cannot exist: the parent is a regular file.
    EXPECT_FALSE(HistoryStore::save(path() + "/history.json", previous));
    EXPECT_EQ(HistoryStore::load(path()), previous);
}

// A program killed in the middle of a save leaves the old file or the new one
// whole, never a mixture or a torn one.
TEST_F(HistoryFile, KillDuringASaveLeavesTheOldOrTheNewFileWhole) {
    const QList<RunRecord> older = history(300);
    // The two lists differ in length, so a loaded file can be matched to exactly one of them.
    const QList<RunRecord> newer = history(301);
    ASSERT_TRUE(HistoryStore::save(path(), older));
    for (int attempt = 0; attempt < 15; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child alternates the two saves until it is killed; it never leaves this loop.
            for (;;) {
                HistoryStore::save(path(), newer);
                HistoryStore::save(path(), older);
            }
        }
        // The delay grows by 3 ms each attempt, from 2 ms to 44 ms, so the kill lands at different
        // points in a save.
        usleep(useconds_t(2000 + attempt * 3000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const HistoryStore::Loaded loaded = HistoryStore::read(path());
        EXPECT_EQ(loaded.state, HistoryStore::FileState::clean) << attempt;
        // The file must read as clean and hold one list whole.
        EXPECT_TRUE(loaded.records == older || loaded.records == newer) << attempt;
    }
}

} // namespace
