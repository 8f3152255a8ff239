/*
 * Exercises the coroutine Task type and its helpers: values and exceptions passing up through
 * nested co_await, laziness until started, TaskScope cancellation and context-bound callbacks, and
 * the two ways of running a job on a worker thread, onWorkerThread and WorkerJob. Each test drives
 * its task with waitFor and a five-second deadline. Where a test checks that something did not
 * happen, it awaits a separate sleeping pause task that lasts longer than any pending sleep or
 * job, so a stray resumption would have had time to run.
 */
#include "async/Task.h"
#include "async/Awaiters.h"
#include "async/TaskScope.h"
#include "async/WaitFor.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

Task<int> leaf(int v) {
    co_await sleepFor(1ms);
    co_return v * 2;
}

// With v = 3, leaf(3) gives 6 and leaf(6) gives 12, so the result is 18, as the first test
// expects.
Task<int> middle(int v) {
    int a = co_await leaf(v);
    int b = co_await leaf(a);
    co_return a + b;
}

Task<int> failingLeaf() {
    co_await sleepFor(1ms);
    throw std::runtime_error("leaf failed");
}

// The throw in failingLeaf surfaces at this co_await, so the addition never runs.
Task<int> passesFailureUp() {
    int v = co_await failingLeaf();
    co_return v + 1;
}

// The exception crosses two frames before it is caught here and turned into the returned text.
Task<QString> catchesNested() {
    try {
        co_await passesFailureUp();
    } catch (const std::runtime_error& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

struct Probe : QObject {
    int touched = 0;
};

// Touches the object after a suspension; the scope must make sure it never
// runs once the owner is gone.
Task<void> touchLater(Probe* probe, int* resumed) {
    co_await sleepFor(20ms);
    ++*resumed;
    ++probe->touched;
}

} // namespace

TEST(Task, ValuePassesThroughNestedAwaits) {
    auto task = middle(3);
    ASSERT_TRUE(waitFor(task, 5s));
    EXPECT_EQ(task.result(), 6 + 12);
}

TEST(Task, ExceptionPassesThroughNestedAwaits) {
    auto task = passesFailureUp();
    ASSERT_TRUE(waitFor(task, 5s));
    EXPECT_THROW(task.result(), std::runtime_error);

    auto caught = catchesNested();
    ASSERT_TRUE(waitFor(caught, 5s));
    EXPECT_EQ(caught.result(), QStringLiteral("leaf failed"));
}

TEST(Task, IsLazyUntilStarted) {
    int resumed = 0;
    Probe probe;
    {
        auto task = touchLater(&probe, &resumed);
        // The coroutine has not run even to its first await, and destroying it at the closing
        // brace means the body never executes.
        EXPECT_FALSE(task.isStarted());
    } // destroyed before it ever ran
    EXPECT_EQ(resumed, 0);
}

TEST(TaskScope, DestroyedScopeNeverResumesItsTasks) {
    int resumed = 0;
    auto probe = std::make_unique<Probe>();
    auto scope = std::make_unique<TaskScope>();
    scope->spawn(touchLater(probe.get(), &resumed));
    EXPECT_EQ(scope->activeCount(), 1);
    // The owner goes away while the task is suspended in its sleep.
    scope.reset();
    // The probe is deleted after the scope, so a resumed task would write into freed memory; the
    // 60 ms pause outlasts the 20 ms sleep, so resumed must still be 0.
    probe.reset();
    auto pause = []() -> Task<void> {
        co_await sleepFor(60ms);
    }();
    ASSERT_TRUE(waitFor(pause, 5s));
    EXPECT_EQ(resumed, 0);
}

TEST(TaskScope, CallbackIsDroppedWhenItsContextIsGone) {
    TaskScope scope;
    int delivered = 0;
    auto context = std::make_unique<QObject>();
    scope.spawn(leaf(1), context.get(), [&](int) { ++delivered; });
    // The context dies while leaf(1) is still in its 1 ms sleep, so that callback must be dropped;
    // the second spawn delivers 5 * 2 = 10.
    context.reset();
    auto live = std::make_unique<QObject>();
    int value = 0;
    scope.spawn(leaf(5), live.get(), [&](int v) { value = v; });
    auto pause = []() -> Task<void> {
        co_await sleepFor(50ms);
    }();
    ASSERT_TRUE(waitFor(pause, 5s));
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(value, 10);
    // Both tasks count as finished, including the one whose callback was dropped.
    EXPECT_EQ(scope.activeCount(), 0);
}

TEST(TaskScope, CancelDestroysASuspendedTask) {
    TaskScope scope;
    int resumed = 0;
    Probe probe;
    const auto id = scope.spawn(touchLater(&probe, &resumed));
    EXPECT_TRUE(scope.isActive(id));
    // Cancelling before the 20 ms sleep ends destroys the frame, so the id is inactive at once and
    // the pause shows nothing resumed.
    scope.cancel(id);
    EXPECT_FALSE(scope.isActive(id));
    auto pause = []() -> Task<void> {
        co_await sleepFor(60ms);
    }();
    ASSERT_TRUE(waitFor(pause, 5s));
    EXPECT_EQ(resumed, 0);
}

namespace {
Task<std::pair<QThread*, QThread*>> hopToWorker() {
    auto job = [] {
        return QThread::currentThread();
    };
    QThread* worker = co_await onWorkerThread(job);
    // The first pointer is taken inside the job and the second after resuming; the test compares
    // both with the thread that awaited.
    co_return std::make_pair(worker, QThread::currentThread());
}

Task<int> workerThrows() {
    auto job = []() -> int {
        throw std::runtime_error("worker failed");
    };
    co_return co_await onWorkerThread(job);
}
} // namespace

TEST(OnWorkerThread, RunsOffTheCallingThreadAndResumesOnIt) {
    auto task = hopToWorker();
    ASSERT_TRUE(waitFor(task, 5s));
    auto [worker, resumedOn] = task.result();
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(OnWorkerThread, CarriesTheWorkersExceptionBack) {
    auto task = workerThrows();
    ASSERT_TRUE(waitFor(task, 5s));
    EXPECT_THROW(task.result(), std::runtime_error);
}

namespace {
using SlowJob = std::function<int()>;

// Starts the body with a job that sleeps 50 ms, destroys the body's frame
// while the job still runs, and reports whether anything after its await ran.
template <typename Body> void expectDestroyedFrameNeverResumes(Body makeBody) {
    // Atomic because the worker thread writes it and the test thread later reads it.
    std::atomic<bool> finished{false};
    int resumed = 0;
    {
        SlowJob slow = [&finished] {
            QThread::msleep(50);
            finished = true;
            return 1;
        };
        Task<void> body = makeBody(slow, &resumed);
        // Started so that the job is running on a worker when the closing brace destroys body.
        body.start();
    } // frame destroyed while the worker still runs
    auto pause = []() -> Task<void> {
        co_await sleepFor(150ms);
    }();
    ASSERT_TRUE(waitFor(pause, 5s));
    // The 150 ms pause outlasts the 50 ms job, so the job has finished, and any stray resumption
    // would have incremented resumed.
    EXPECT_TRUE(finished);
    EXPECT_EQ(resumed, 0);
}
} // namespace

TEST(OnWorkerThread, DestroyedWhileWorkingNeverResumes) {
    expectDestroyedFrameNeverResumes([](SlowJob job, int* count) -> Task<void> {
        co_await onWorkerThread(std::move(job));
        ++*count;
    });
}

namespace {
// The job runs while the task waits on something else; awaiting it after it
// finished must not suspend, awaiting it before must.
Task<std::pair<int, int>> jobBesideATimer(std::chrono::milliseconds jobTakes) {
    auto slow = [jobTakes] {
        QThread::msleep(unsigned(jobTakes.count()));
        return 7;
    };
    // Begins running here, while the coroutine goes on to its 40 ms sleep.
    WorkerJob<int> first(slow);
    co_await sleepFor(40ms);
    // A 1 ms job is already done, so this await does not suspend; a 120 ms job is still running,
    // so the await suspends.
    const int a = co_await first;
    WorkerJob<int> second(slow);
    const int b = co_await second;
    co_return std::make_pair(a, b);
}

Task<int> jobThrows() {
    auto job = []() -> int {
        throw std::runtime_error("worker failed");
    };
    WorkerJob<int> failing(job);
    co_await sleepFor(20ms);
    // The job fails during the 20 ms sleep; its exception reaches this co_await and from there
    // task.result().
    co_return co_await failing;
}
} // namespace

TEST(WorkerJob, GivesItsResultWhetherAwaitedBeforeOrAfterItFinished) {
    for (auto jobTakes : {1ms, 120ms}) {
        auto task = jobBesideATimer(jobTakes);
        ASSERT_TRUE(waitFor(task, 5s));
        EXPECT_EQ(task.result(), std::make_pair(7, 7)) << jobTakes.count();
    }
}

TEST(WorkerJob, CarriesTheWorkersExceptionBack) {
    auto task = jobThrows();
    ASSERT_TRUE(waitFor(task, 5s));
    EXPECT_THROW(task.result(), std::runtime_error);
}

TEST(WorkerJob, DestroyedWhileAwaitedNeverResumes) {
    expectDestroyedFrameNeverResumes([](SlowJob job, int* count) -> Task<void> {
        WorkerJob<int> running(std::move(job));
        co_await running;
        ++*count;
    });
}
