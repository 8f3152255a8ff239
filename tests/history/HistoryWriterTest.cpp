#include "history/HistoryStore.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace quillon;

namespace {

QList<RunRecord> snapshot(int runs) {
    QList<RunRecord> list;
    for (int i = 0; i < runs; ++i) {
        RunRecord r;
        r.id = QUuid::createUuid();
        r.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc()).addSecs(i);
        r.sourceFile = "Custom keywords";
        r.totalUnsuspended = i;
        r.matchedCardIDs = {1700000000000 + i};
        list.append(r);
    }
    return list;
}

// A save function whose first write waits until the test opens the gate, so
// the test decides what is scheduled while a write is in flight.
struct GatedSaves {
    std::mutex mutex;
    std::condition_variable changed;
    bool firstStarted = false;
    bool open = false;
    QList<qsizetype> written; // snapshot sizes, in write order

    HistoryWriter::SaveFunction function() {
        return [this](const QString&, const QList<RunRecord>& history) {
            std::unique_lock lock(mutex);
            if (!firstStarted) {
                firstStarted = true;
                changed.notify_all();
                changed.wait(lock, [this] { return open; });
            }
            written.append(history.size());
            return true;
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

TEST(HistoryWriter, SavesScheduledDuringAWriteMergeIntoTheNewest) {
    GatedSaves saves;
    HistoryWriter writer("unused", saves.function());

    writer.scheduleSave(snapshot(1));
    saves.waitForFirst();
    writer.scheduleSave(snapshot(2));
    writer.scheduleSave(snapshot(3));
    writer.scheduleSave(snapshot(4));
    saves.release();
    writer.flush();

    EXPECT_EQ(saves.written, (QList<qsizetype>{1, 4}));
}

TEST(HistoryWriter, FlushAndDestructionLeaveTheNewestSnapshotOnDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("history.json");
    const QList<RunRecord> twenty = snapshot(20);
    const QList<RunRecord> five = snapshot(5);
    {
        HistoryWriter writer(path);
        for (int runs = 1; runs < 20; ++runs)
            writer.scheduleSave(snapshot(runs));
        writer.scheduleSave(twenty);
        writer.flush();
        EXPECT_EQ(HistoryStore::load(path), twenty);

        writer.scheduleSave(five);
    }
    EXPECT_EQ(HistoryStore::load(path), five);
}

} // namespace
