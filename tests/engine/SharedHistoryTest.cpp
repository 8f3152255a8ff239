// Two programs on one data folder (the desktop program and the command line,
// or two windows) change the history at the same moment.

#include "EngineFixture.h"

#include "history/HistoryStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

using namespace quillon;
using namespace quillon::test;

namespace {

// Runs the event loop until pred holds or timeout passes; true if it held.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool holds(const RunEngine& engine, const QUuid& id) {
    for (const RunRecord& r : engine.history())
        if (r.id == id)
            return true;
    return false;
}

} // namespace

class SharedHistoryTest : public EngineTest {
protected:
    // Starts a run on engine and returns a flag that turns true when it ends.
    std::shared_ptr<bool> startRun(RunEngine& engine, const QString& text) {
        engine.setCustomKeywordsText(text);
        auto done = std::make_shared<bool>(false);
        engine.startRun(&engine, [done] { *done = true; });
        return done;
    }
    std::shared_ptr<bool> startUndo(RunEngine& engine, const QUuid& id) {
        auto done = std::make_shared<bool>(false);
        engine.startUndo(id, UndoMode::allMatched, &engine, [done] { *done = true; });
        return done;
    }
    void waitFor(const QList<std::shared_ptr<bool>>& flags) {
        ASSERT_TRUE(waitUntil(
            [&] { return std::all_of(flags.begin(), flags.end(), [](const auto& f) { return *f; }); },
            std::chrono::seconds(20)));
    }
};

TEST_F(SharedHistoryTest, RunsDeletesAndUndoesAtTheSameMomentLoseNothing) {
    RunEngine& a = e();
    RunEngine b(config());
    QList<QUuid> kept;
    QList<QUuid> undone;
    QUuid previousOfA;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Both run at once.
        waitFor({startRun(a, "heart failure"), startRun(b, "loop")});
        const QUuid ofA = a.lastRecordedRunId();
        const QUuid ofB = b.lastRecordedRunId();
        // A sees B's run without doing anything itself.
        ASSERT_TRUE(waitUntil([&] { return holds(a, ofB); }, std::chrono::seconds(1)));

        // A undoes B's run while B runs again and deletes A's previous run.
        const auto undoing = startUndo(a, ofB);
        const auto running = startRun(b, "nephrotic");
        if (!previousOfA.isNull())
            b.deleteRun(previousOfA);
        waitFor({undoing, running});
        ASSERT_EQ(a.lastError(), QString());
        kept << ofB << b.lastRecordedRunId();
        undone << ofB;
        previousOfA = ofA;
    }
    kept << previousOfA;
    a.flushHistory();
    b.flushHistory();

    const QList<RunRecord> file = HistoryStore::load(a.historyURL());
    QSet<QUuid> inFile;
    for (const RunRecord& r : file) {
        inFile.insert(r.id);
        EXPECT_EQ(r.isUndone, undone.contains(r.id)) << canonicalUuid(r.id).toStdString();
    }
    EXPECT_EQ(file.size(), kept.size());
    for (const QUuid& id : kept)
        EXPECT_TRUE(inFile.contains(id)) << canonicalUuid(id).toStdString();
    // Both programs end up showing exactly the file.
    EXPECT_TRUE(
        waitUntil([&] { return a.history() == file && b.history() == file; }, std::chrono::seconds(2)));
}

TEST_F(SharedHistoryTest, AnotherProgramsChangesShowWithinASecond) {
    RunEngine& window = e();
    RunEngine commandLine(config());
    QSignalSpy changed(&window, &RunEngine::historyChanged);
    commandLine.setCustomKeywordsText("heart failure");
    await(commandLine.runCustomKeywords());
    commandLine.flushHistory();
    const QUuid id = commandLine.lastRecordedRunId();
    EXPECT_TRUE(waitUntil([&] { return holds(window, id); }, std::chrono::seconds(1)));
    EXPECT_GE(changed.count(), 1);

    // A run of the window made afterwards keeps the other program's record.
    window.setCustomKeywordsText("loop");
    await(window.runCustomKeywords());
    window.flushHistory();
    EXPECT_EQ(HistoryStore::load(window.historyURL()).size(), 2);

    commandLine.deleteRun(id);
    commandLine.flushHistory();
    EXPECT_TRUE(waitUntil([&] { return !holds(window, id); }, std::chrono::seconds(1)));
}

TEST_F(SharedHistoryTest, OperationsBeforeTheHistoryIsReadSeeItAndLoseNothing) {
    RunEngine& first = e();
    waitFor({startRun(first, "heart failure")});
    const QUuid heart = first.lastRecordedRunId();
    waitFor({startRun(first, "loop")});
    const QUuid loop = first.lastRecordedRunId();
    engine.reset();

    // Nothing has been taken in before this thread's event loop turns, so both
    // happen before the load finishes.
    RunEngine later(config());
    ASSERT_FALSE(later.isHistoryLoaded());
    ASSERT_TRUE(later.history().isEmpty());
    const auto undoing = startUndo(later, heart);
    later.deleteRun(loop);
    waitFor({undoing});

    EXPECT_TRUE(later.isHistoryLoaded());
    EXPECT_EQ(later.lastError(), QString());
    ASSERT_EQ(later.history().size(), 1);
    EXPECT_EQ(later.history().first().id, heart);
    EXPECT_TRUE(later.history().first().isUndone) << "the undo found the record read from the file";
    later.flushHistory();
    EXPECT_EQ(HistoryStore::load(later.historyURL()), later.history())
        << "the delete made before the load is kept";
}
