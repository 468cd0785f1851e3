// The trace worker's hand-shake with a fake trace source: starting, stopping
// and destroying while traces run, the counters read under the lock, the
// refresh cadence and the random start offsets.

#include "linksim/specan/specan_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A trace source that counts its traces (as the engine counts its
// accumulation), optionally takes time, and can refuse after a number.
class FakeTraces : public ISpecAnTraceSource {
public:
    int GetPeriodLength() override { return period; }
    bool ComputeTrace(int offset) override {
        inTrace.store(true);
        if (refuseAfter >= 0 && accumulated >= refuseAfter) {
            inTrace.store(false);
            return false;
        }
        offsets.push_back(offset);
        if (onTrace) onTrace();
        if (duration > 0ms) std::this_thread::sleep_for(duration);
        ++accumulated;
        inTrace.store(false);
        finished.fetch_add(1);
        return true;
    }

    int period = 1000;
    std::chrono::milliseconds duration{0};
    int refuseAfter = -1;
    std::function<void()> onTrace;
    // Written under the worker's lock.
    int accumulated = 0;
    std::vector<int> offsets;
    std::atomic<bool> inTrace{false};
    std::atomic<int> finished{0};
};

// Records the traces done at each refresh (read by the refresh itself: the
// worker's counter is written under the lock, which the refresh takes).
struct RefreshLog {
    std::mutex mutex;
    std::vector<int> doneAtPost;
    int Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(doneAtPost.size());
    }
};

// Sets the counters as the analyser's recalculation does after its first trace.
void Arm(SpecAnWorker& w, FakeTraces& traces, int target) {
    std::lock_guard<std::mutex> lock(w.Mutex());
    traces.accumulated = 1;
    w.SetTracesDone(1);
    w.SetTraceTarget(target);
}

int Done(SpecAnWorker& w) {
    std::lock_guard<std::mutex> lock(w.Mutex());
    return w.TracesDone();
}

TEST(SpecAnWorkerThreads, ThousandStartStopDestroyCyclesLeaveNoThreadBehind) {
    for (int i = 0; i < 1000; ++i) {
        FakeTraces traces;
        traces.period = 64;
        std::atomic<int> posts{0};
        {
            SpecAnWorker w(traces, [&] { posts.fetch_add(1); });
            w.Start();
            ASSERT_TRUE(w.Stop());
            Arm(w, traces, 4);
            w.Resume();
            if (i % 2) w.Stop();
        }
        // Destroyed: the counters never ran past the target.
        EXPECT_LE(traces.accumulated, 4);
        EXPECT_FALSE(traces.inTrace.load());
    }
}

TEST(SpecAnWorkerThreads, DestroyWaitsForTheTraceThatRuns) {
    FakeTraces traces;
    traces.duration = 100ms;
    std::atomic<bool> started{false};
    traces.onTrace = [&] { started.store(true); };
    {
        SpecAnWorker w(traces, [] {});
        w.Start();
        w.Stop();
        Arm(w, traces, 1000);
        w.Resume();
        while (!started.load())
            std::this_thread::sleep_for(1ms);
    }
    // The engine may go now: no trace is half done.
    EXPECT_FALSE(traces.inTrace.load());
    EXPECT_EQ(traces.finished.load(), traces.accumulated - 1);
}

TEST(SpecAnWorkerThreads, DestroyingANeverStartedWorkerDoesNotWait) {
    FakeTraces traces;
    const auto t0 = std::chrono::steady_clock::now();
    {
        SpecAnWorker w(traces, [] {});
    }
    {
        SpecAnWorker w(traces, [] {});
        EXPECT_TRUE(w.Stop()); // no thread: idle at once
    }
    // Well below the stop's time-out, which a wait would run into, and well
    // above what a busy machine adds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, SpecAnWorker::kStopTimeout / 2);
}

TEST(SpecAnWorkerThreads, OneTraceTargetIsReachedByTheFirstTraceAndPostsNothing) {
    FakeTraces traces;
    std::atomic<int> posts{0};
    SpecAnWorker w(traces, [&] { posts.fetch_add(1); });
    w.Start();
    w.Stop();
    Arm(w, traces, 1);
    w.Resume();
    ASSERT_TRUE(w.WaitForRuns(1, 5s));
    EXPECT_EQ(posts.load(), 0);
    EXPECT_EQ(Done(w), 1);
    EXPECT_EQ(traces.accumulated, 1);
}

TEST(SpecAnWorkerThreads, AChangeMidRunRestartsTheAccumulationAtOneTrace) {
    FakeTraces traces;
    traces.duration = 2ms;
    std::atomic<int> posts{0};
    SpecAnWorker w(traces, [&] { posts.fetch_add(1); });
    w.Start();
    w.Stop();
    Arm(w, traces, 200);
    w.Resume();
    while (Done(w) < 5)
        std::this_thread::sleep_for(1ms);
    // The recalculation: stop, rebuild under the lock, restart.
    ASSERT_TRUE(w.Stop());
    EXPECT_FALSE(traces.inTrace.load());
    {
        std::lock_guard<std::mutex> lock(w.Mutex());
        EXPECT_EQ(w.TracesDone(), traces.accumulated);
        traces.accumulated = 1;
        w.SetTracesDone(1);
        w.SetTraceTarget(20);
    }
    const int runsBefore = w.CompletedRuns();
    w.Resume();
    ASSERT_TRUE(w.WaitForRuns(runsBefore + 1, 10s));
    std::lock_guard<std::mutex> lock(w.Mutex());
    EXPECT_EQ(w.TracesDone(), 20);
    EXPECT_EQ(traces.accumulated, 20);
}

TEST(SpecAnWorkerThreads, AStopThatTimesOutLeavesTheNextStopWaitingForRealIdle) {
    FakeTraces traces;
    traces.duration = 300ms;
    std::atomic<bool> started{false};
    traces.onTrace = [&] { started.store(true); };
    SpecAnWorker w(traces, [] {});
    w.Start();
    w.Stop();
    Arm(w, traces, 100);
    w.Resume();
    while (!started.load())
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(w.Stop(10ms));
    EXPECT_TRUE(w.Stop(5s));
    EXPECT_FALSE(traces.inTrace.load());
    EXPECT_EQ(w.GetState(), SpecAnWorker::State::kIdle);
}

TEST(SpecAnWorkerThreads, ARefusedTraceIsNotCountedAndEndsTheRun) {
    FakeTraces traces;
    traces.refuseAfter = 5;
    std::atomic<int> posts{0};
    SpecAnWorker w(traces, [&] { posts.fetch_add(1); });
    w.Start();
    w.Stop();
    Arm(w, traces, 1024);
    w.Resume();
    ASSERT_TRUE(w.WaitForRuns(1, 5s));
    EXPECT_EQ(Done(w), 5);
    EXPECT_EQ(traces.accumulated, 5);
}

TEST(SpecAnWorkerThreads, FakeClockRefreshesAtEachStepPastHalfASecondAndOnceAtTheEnd) {
    FakeTraces traces;
    std::atomic<std::int64_t> now{0};
    // Every trace takes 100 ms of the fake clock: a refresh is due after six.
    traces.onTrace = [&] { now.fetch_add(100); };
    RefreshLog log;
    SpecAnWorker* worker = nullptr;
    SpecAnWorker w(traces, [&] {
        std::lock_guard<std::mutex> counters(worker->Mutex());
        std::lock_guard<std::mutex> lock(log.mutex);
        log.doneAtPost.push_back(worker->TracesDone());
    });
    worker = &w;
    w.SetClock([&] { return now.load(); });
    w.Start();
    w.Stop();
    Arm(w, traces, 1024);
    w.Resume();
    ASSERT_TRUE(w.WaitForRuns(1, 30s));
    std::lock_guard<std::mutex> lock(log.mutex);
    // 1023 worker traces: one refresh per six (170), then the final one.
    ASSERT_EQ(log.doneAtPost.size(), 171u);
    for (std::size_t i = 0; i + 1 < log.doneAtPost.size(); ++i)
        EXPECT_EQ(log.doneAtPost[i], 1 + 6 * static_cast<int>(i + 1));
    EXPECT_EQ(log.doneAtPost.back(), 1024);
}

TEST(SpecAnWorkerThreads, RealClockRefreshesAtMostTwiceASecondPlusTheFinal) {
    FakeTraces traces;
    traces.duration = 1ms;
    std::atomic<int> posts{0};
    SpecAnWorker w(traces, [&] { posts.fetch_add(1); });
    w.Start();
    w.Stop();
    Arm(w, traces, 1024);
    const auto t0 = std::chrono::steady_clock::now();
    w.Resume();
    ASSERT_TRUE(w.WaitForRuns(1, 60s));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(posts.load(), 1);
    EXPECT_LE(posts.load(), ms.count() / 500 + 1);
}

TEST(SpecAnWorkerThreads, GeneratorAtItsTopGivesOffsetZero) {
    for (int P : {1, 7, 511, 1000, 523264})
        EXPECT_EQ(TraceOffset(RunTimeRandom::kMax, P), 0) << P;
    EXPECT_EQ(TraceOffset(0, 1000), 0);
    EXPECT_EQ(TraceOffset(16384, 1000), 500); // 16384000 / 32767 = 500.02
    EXPECT_EQ(TraceOffset(32766, 1000), 999);

    FakeTraces traces;
    SpecAnWorker w(traces, [] {});
    w.SetRandom([] { return RunTimeRandom::kMax; });
    w.Start();
    w.Stop();
    Arm(w, traces, 4);
    w.Resume();
    ASSERT_TRUE(w.WaitForRuns(1, 5s));
    std::lock_guard<std::mutex> lock(w.Mutex());
    EXPECT_EQ(traces.offsets, (std::vector<int>{0, 0, 0}));
}

TEST(SpecAnWorkerThreads, RunTimeGeneratorStartsFromTheLibrarysDefaultSeed) {
    // The first numbers of the classic run-time generator seeded with 1.
    RunTimeRandom r;
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
}

} // namespace
