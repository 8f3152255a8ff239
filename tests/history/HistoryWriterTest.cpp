/*
 * Checks HistoryWriter, which applies scheduled HistoryChange adds, removes and updates to a JSON
 * history file on another thread. The tests cover how changes group into batches, that flush and
 * destruction save everything, that two writers on one file lose nothing, that damaged files are
 * kept aside, that failed reads and writes are reported through takeOutcomes, and that a stale
 * lock is taken over. The run and snapshot helpers build records whose newest-first order matches
 * what HistoryStore::load returns after adding oldest first. GatedBatches plugs into the writer's
 * batch hook so a test can hold the first batch open. Each test works in a fresh temporary folder.
 */
#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>

using namespace quillon;

namespace {

// Timestamps rise by one second per i, so a larger i is a later run. Each call draws a new UUID,
// so two calls with the same i give unequal records.
RunRecord run(int i) {
    RunRecord r;
    r.id = QUuid::createUuid();
    r.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc()).addSecs(i);
    r.sourceFile = "Custom keywords";
    r.totalUnsuspended = i;
    r.matchedCardIDs = {1700000000000 + i};
    return r;
}

// Newest first: snapshot(3) is [run(2), run(1), run(0)], the order load returns once the runs have
// been added oldest first, because each add lands at the front.
QList<RunRecord> snapshot(int runs) {
    QList<RunRecord> list;
    for (int i = 0; i < runs; ++i)
        list.prepend(run(i));
    return list;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Holds the first batch until the test opens the gate, so the test decides
// what is scheduled while a write is in flight.
struct GatedBatches {
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the writer's thread in the hook and read by waitForFirst; both go through the mutex.
    bool firstStarted = false;
    bool open = false;
    QList<qsizetype> sizes; // changes per batch, in write order

    // Every call records its batch size, but only the first blocks until release. Later batches
    // pass straight through.
    HistoryWriter::BatchHook hook() {
        return [this](qsizetype changes) {
            std::unique_lock lock(mutex);
            sizes.append(changes);
            if (!firstStarted) {
                firstStarted = true;
                changed.notify_all();
                // The writer's thread stays inside the first batch until the test opens the gate,
                // so anything scheduled meanwhile has to queue.
                changed.wait(lock, [this] { return open; });
            }
        };
    }
    void waitForFirst() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return firstStarted; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class HistoryWriterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath("history.json"); }
    QTemporaryDir dir;
};

TEST_F(HistoryWriterTest, ChangesScheduledDuringAWriteGoIntoOneBatch) {
    GatedBatches batches;
    HistoryWriter writer(path(), batches.hook());

    const QList<RunRecord> runs = snapshot(4);
    writer.schedule(HistoryChange::add(runs[3]));
    // Waiting here makes sure the first batch already holds runs[3] alone before the other three
    // are scheduled.
    batches.waitForFirst();
    writer.schedule(HistoryChange::add(runs[2]));
    writer.schedule(HistoryChange::add(runs[1]));
    writer.schedule(HistoryChange::add(runs[0]));
    batches.release();
    writer.flush();

    // The first batch carried one change. The three queued behind it were written together as a
    // single batch.
    EXPECT_EQ(batches.sizes, (QList<qsizetype>{1, 3}));
    EXPECT_EQ(HistoryStore::load(path()), runs);
}

TEST_F(HistoryWriterTest, FlushAndDestructionLeaveEveryChangeOnDisk) {
    const QList<RunRecord> twenty = snapshot(20);
    {
        HistoryWriter writer(path());
        // Adds go oldest first (index 19 is run(0)), so the loaded list comes back in snapshot
        // order.
        for (int i = 19; i >= 0; --i)
            writer.schedule(HistoryChange::add(twenty[i]));
        writer.flush();
        EXPECT_EQ(HistoryStore::load(path()), twenty);

        writer.schedule(HistoryChange::remove(twenty[0].id));
        writer.schedule(HistoryChange::update(twenty[1].id, [](RunRecord& r) { r.isUndone = true; }));
    }
    // Nothing flushed the last two changes, so the destructor at the block's end must have saved
    // them. twenty[0] is gone, and twenty[1], now first, is marked undone.
    QList<RunRecord> expected = twenty.mid(1);
    expected[0].isUndone = true;
    EXPECT_EQ(HistoryStore::load(path()), expected);
}

// Two programs on one data folder, each with its own writer: every change of
// both ends up in the file, whatever the interleaving.
TEST_F(HistoryWriterTest, TwoWritersOnOneFileLoseNothing) {
    const QList<RunRecord> runs = snapshot(200);
    {
        HistoryWriter first(path());
        HistoryWriter second(path());
        for (int i = 0; i < runs.size(); ++i)
            (i % 2 ? first : second).schedule(HistoryChange::add(runs[i]));
        first.flush();
        second.flush();
        // One deletes what the other added a moment ago, while the other still writes.
        first.schedule(HistoryChange::remove(runs[0].id));
        second.schedule(HistoryChange::update(runs[1].id, [](RunRecord& r) { r.isUndone = true; }));
    }
    const QList<RunRecord> saved = HistoryStore::load(path());
    QSet<QUuid> ids;
    for (const RunRecord& r : saved)
        ids.insert(r.id);
    // 200 adds minus the one removal leaves 199 records.
    EXPECT_EQ(saved.size(), runs.size() - 1);
    for (int i = 1; i < runs.size(); ++i)
        EXPECT_TRUE(ids.contains(runs[i].id)) << i;
    // Only runs[1] was updated, so every other record must still have isUndone false.
    for (const RunRecord& r : saved)
        EXPECT_EQ(r.isUndone, r.id == runs[1].id);
}

// Dropping the last 20 bytes leaves the first two records whole and the third cut short.
TEST_F(HistoryWriterTest, ADamagedFileIsKeptAsideOnceBeforeTheFirstSaveOverIt) {
    const QByteArray good = HistoryStore::encode(snapshot(3));
    // Cut off inside the last record, as a torn write leaves it.
    const QByteArray torn = good.left(good.size() - 20);
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(torn);
    }
    HistoryWriter writer(path());
    const RunRecord added = run(99);
    writer.schedule(HistoryChange::add(added));
    writer.flush();
    writer.schedule(HistoryChange::add(run(100)));
    writer.flush();

    // Two saves ran, but only one copy exists. The second save found the file already rewritten
    // and readable.
    const QStringList copies = QDir(dir.path()).entryList({"history.damaged-*.json"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << copies.join(", ").toStdString();
    // The copy is named after the time it was set aside, with eight date digits and six time
    // digits.
    EXPECT_TRUE(QRegularExpression("^history\\.damaged-\\d{8}-\\d{6}\\.json$").match(copies[0]).hasMatch());
    EXPECT_EQ(contents(dir.filePath(copies[0])), torn);
    const QList<RunRecord> saved = HistoryStore::load(path());
    ASSERT_EQ(saved.size(), 4) << "the two complete records survive beside the two new ones";
    // run(100) was added last, so it sits at index 0 and the earlier add at index 1.
    EXPECT_EQ(saved[1], added);

    // There is one outcome per flushed save, and only the first names the copy it kept aside.
    const QList<HistoryWriter::Outcome> outcomes = writer.takeOutcomes();
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].keptAside, dir.filePath(copies[0]));
    EXPECT_TRUE(outcomes[1].keptAside.isEmpty());
}

TEST_F(HistoryWriterTest, AnEarlierCopyIsNeverOverwritten) {
    QString error;
    const QDateTime now(QDate(2026, 3, 4), QTime(9, 8, 7));
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("first");
    f.close();
    // The name carries the given time, eight date digits then six time digits.
    ASSERT_EQ(storage::keepDamagedCopy(path(), now, &error),
              dir.filePath("history.damaged-20260304-090807.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("second");
    f.close();
    // Same time again: the existing copy stays, and the new one takes a "-2" suffix.
    ASSERT_EQ(storage::keepDamagedCopy(path(), now, &error),
              dir.filePath("history.damaged-20260304-090807-2.json"));
    EXPECT_EQ(contents(dir.filePath("history.damaged-20260304-090807.json")), "first");
}

TEST_F(HistoryWriterTest, AFileThatCannotBeReadIsNotSavedOver) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("history.json")); // reading a folder fails, even for root
    HistoryWriter writer(path());
    writer.schedule(HistoryChange::add(run(1)));
    writer.flush();
    const QList<HistoryWriter::Outcome> outcomes = writer.takeOutcomes();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].error.startsWith("could not read history.json"))
        << outcomes[0].error.toStdString();
    // Because the read failed, the writer did not write over the path, so saved stays false.
    EXPECT_FALSE(outcomes[0].saved);
}

TEST_F(HistoryWriterTest, AFailedSaveIsReportedAndItsChangesGoWithTheNextOne) {
    HistoryWriter writer(path());
    const RunRecord first = run(1);
    const RunRecord second = run(2);

    // A file size limit makes the write fail half-way, even for root.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The lock file fits under 160 bytes, but a record does not, so the history write fails
    // part-way.
    small.rlim_cur = 160; // room for the lock file, not for a record
    // SIGXFSZ is ignored so that exceeding the limit makes the write return an error instead of
    // ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writer.schedule(HistoryChange::add(first));
    writer.flush();
    // The limit and handler are restored before any assertion can return early, so later writes
    // are not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QList<HistoryWriter::Outcome> outcomes = writer.takeOutcomes();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].error.startsWith("could not write history.json ("))
        << outcomes[0].error.toStdString();
    // A failed write leaves no file at the path, not even a partial one.
    EXPECT_FALSE(QFile::exists(path())) << outcomes[0].saved << " " << QFileInfo(path()).size();

    writer.schedule(HistoryChange::add(second));
    writer.flush();
    outcomes = writer.takeOutcomes();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].saved);
    // The change from the failed save went with the next one: both records are present, with
    // second newest and so first.
    EXPECT_EQ(HistoryStore::load(path()), (QList<RunRecord>{second, first}));
}

TEST_F(HistoryWriterTest, ALockLeftByADeadProgramIsTakenOver) {
    // A process that has ended leaves its number behind in the lock file.
    QProcess gone;
    gone.start("sleep", {"0.05"});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    {
        QFile lock(path() + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The lock file holds the process id, a line reading true and the host name, each on its
        // own line. The id belongs to a process that has already ended.
        lock.write(QByteArray::number(deadPid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    HistoryWriter writer(path());
    writer.schedule(HistoryChange::add(run(1)));
    writer.flush();
    const QList<HistoryWriter::Outcome> outcomes = writer.takeOutcomes();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].saved) << outcomes[0].error.toStdString();
}

} // namespace
