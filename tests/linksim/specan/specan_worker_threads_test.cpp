// The trace worker's hand-shake with a fake trace source: starting,
// stopping and destroying while traces run (none of which waits for a
// trace), a new run dropping a trace of the old one, the refresh cadence,
// the random start offsets and the traces added on the caller's thread.

#include "linksim/specan/specan_worker.h"

#include "tests/linksim/specan/trace_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A trace source whose traces count (a sum's `traces` is all it keeps),
// optionally take time or wait at a gate, and can refuse from a number on.
class FakeTraces : public ISpecAnTraceSource {
public:
    int GetPeriodLength() const override { return period; }
    std::shared_ptr<const SpecAnTraceSum> AddTrace(const SpecAnTraceSum& sum, int offset,
                                                   SpecAnTraceScratch&) const override {
        started.fetch_add(1);
        if (gate) gate->Pass();
        if (duration > 0ms) std::this_thread::sleep_for(duration);
        if (onTrace) onTrace();
        finished.fetch_add(1);
        if (refuseFrom >= 0 && sum.traces >= refuseFrom) return nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            offsets.push_back(offset);
        }
        auto next = std::make_shared<SpecAnTraceSum>();
        next->traces = sum.traces + 1;
        return next;
    }
    std::vector<int> Offsets() const {
        std::lock_guard<std::mutex> lock(mutex);
        return offsets;
    }

    int period = 1000;
    std::chrono::milliseconds duration{0};
    int refuseFrom = -1;
    std::shared_ptr<Gate> gate;
    std::function<void()> onTrace;
    mutable std::mutex mutex;
    mutable std::vector<int> offsets;
    mutable std::atomic<int> started{0};
    mutable std::atomic<int> finished{0};
};

// The traces as the analyser's recalculation leaves them after its first.
std::shared_ptr<const SpecAnTraceSum> OneTrace() {
    auto sum = std::make_shared<SpecAnTraceSum>();
    sum->traces = 1;
    return sum;
}

// Gives the worker a run of the source from one trace to the target, as a
// recalculation does: stop, the run, resume.
void Arm(SpecAnWorker& w, const std::shared_ptr<FakeTraces>& source, int target) {
    w.Stop();
    w.SetTarget(target);
    w.SetRun({source, OneTrace()});
    w.Resume();
}

TEST(SpecAnWorkerThreads, ThousandStartStopDestroyCyclesCallNothingAfterTheEnd) {
    auto closed = std::make_shared<std::atomic<int>>(0);
    auto late = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 1000; ++i) {
        auto traces = std::make_shared<FakeTraces>();
        traces->period = 64;
        const int cycle = i;
        {
            SpecAnWorker w([closed, late, cycle] {
                if (closed->load() > cycle) late->fetch_add(1);
            });
            w.Start();
            Arm(w, traces, 4);
            if (i % 2) w.Stop();
            EXPECT_LE(w.TracesDone(), 4);
        }
        closed->store(i + 1);
    }
    EXPECT_EQ(late->load(), 0) << "a refresh came after its worker was destroyed";
}

TEST(SpecAnWorkerThreads, NeitherAStopNorTheEndWaitsForTheTraceThatRuns) {
    auto traces = std::make_shared<FakeTraces>();
    traces->gate = std::make_shared<Gate>();
    traces->gate->Close();
    auto refreshes = std::make_shared<std::atomic<int>>(0);
    {
        SpecAnWorker w([refreshes] { refreshes->fetch_add(1); });
        w.Start();
        Arm(w, traces, 1000);
        ASSERT_TRUE(traces->gate->WaitForHeld(30s));
        // Held: the stop takes the lock, which the trace does not hold.
        EXPECT_TRUE(w.Stop());
        EXPECT_EQ(w.TracesDone(), 1);
        EXPECT_EQ(w.GetState(), SpecAnWorker::State::kRunning);
    }
    // Destroyed with the trace still held; it ends when let go and adds
    // nothing, since nothing of its worker is left to add to.
    EXPECT_EQ(traces->finished.load(), 0);
    traces->gate->Open();
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (traces->finished.load() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(traces->finished.load(), 1);
    EXPECT_EQ(traces->started.load(), 1) << "a trace began after the end";
    EXPECT_EQ(refreshes->load(), 0);
}

TEST(SpecAnWorkerThreads, DestroyingANeverStartedWorkerDoesNotWait) {
    {
        SpecAnWorker w([] {});
    }
    SpecAnWorker w([] {});
    EXPECT_TRUE(w.Stop()); // no thread: the lock is free
    EXPECT_FALSE(w.HasThread());
}

TEST(SpecAnWorkerThreads, OneTraceTargetIsReachedByTheFirstTraceAndPostsNothing) {
    auto traces = std::make_shared<FakeTraces>();
    std::atomic<int> posts{0};
    SpecAnWorker w([&] { posts.fetch_add(1); });
    w.Start();
    Arm(w, traces, 1);
    ASSERT_TRUE(w.WaitForRuns(1, 5s));
    EXPECT_EQ(posts.load(), 0);
    EXPECT_EQ(w.TracesDone(), 1);
    EXPECT_EQ(traces->started.load(), 0);
}

// A new run (a new signal, or its traces started afresh) replaces the
// accumulation: the trace of the old one that was running is dropped when it
// ends, and the new run's traces go on to its target.
TEST(SpecAnWorkerThreads, ATraceOfARunReplacedMeanwhileIsDropped) {
    auto old = std::make_shared<FakeTraces>();
    old->gate = std::make_shared<Gate>();
    old->gate->Close();
    std::atomic<int> posts{0};
    SpecAnWorker w([&] { posts.fetch_add(1); });
    w.Start();
    Arm(w, old, 200);
    ASSERT_TRUE(old->gate->WaitForHeld(30s));

    auto fresh = std::make_shared<FakeTraces>();
    Arm(w, fresh, 20);
    EXPECT_EQ(w.TracesDone(), 1);
    const int runs = w.CompletedRuns();
    old->gate->Open();
    ASSERT_TRUE(w.WaitForRuns(runs + 1, 30s));
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (w.TracesDone() < 20 && std::chrono::steady_clock::now() < end)
        w.WaitForRuns(w.CompletedRuns() + 1, 100ms);
    EXPECT_EQ(w.TracesDone(), 20);
    EXPECT_EQ(old->finished.load(), 1);
    EXPECT_EQ(fresh->finished.load(), 19);
}

// A stop only ends the run: the trace that runs is added when its run
// stands (an edit that keeps the traces), and none follows it.
TEST(SpecAnWorkerThreads, AStoppedRunAddsTheTraceThatRanAndStartsNoOther) {
    auto traces = std::make_shared<FakeTraces>();
    traces->gate = std::make_shared<Gate>();
    traces->gate->Close();
    SpecAnWorker w([] {});
    w.Start();
    Arm(w, traces, 100);
    ASSERT_TRUE(traces->gate->WaitForHeld(30s));
    const int runs = w.CompletedRuns();
    EXPECT_TRUE(w.Stop());
    traces->gate->Open();
    ASSERT_TRUE(w.WaitForRuns(runs + 1, 30s));
    EXPECT_EQ(w.TracesDone(), 2);
    EXPECT_EQ(traces->started.load(), 1);
    EXPECT_EQ(w.GetState(), SpecAnWorker::State::kIdle);
}

TEST(SpecAnWorkerThreads, ARefusedTraceIsNotCountedAndEndsTheRun) {
    auto traces = std::make_shared<FakeTraces>();
    traces->refuseFrom = 5;
    SpecAnWorker w([] {});
    w.Start();
    Arm(w, traces, 1024);
    ASSERT_TRUE(w.WaitForRuns(1, 5s));
    EXPECT_EQ(w.TracesDone(), 5);
    EXPECT_FALSE(w.RunPending());
}

// A design without a window starts no thread: whoever settles it adds the
// traces, in the same order of offsets the thread would have taken.
TEST(SpecAnWorkerThreads, TracesAddedHereNeedNoThreadAndTakeTheThreadsOffsets) {
    auto here = std::make_shared<FakeTraces>();
    std::atomic<int> posts{0};
    SpecAnWorker w([&] { posts.fetch_add(1); });
    w.SetTarget(16);
    w.SetRun({here, OneTrace()});
    EXPECT_TRUE(w.RunPending());
    EXPECT_TRUE(w.TraceHere());
    EXPECT_FALSE(w.HasThread());
    EXPECT_EQ(w.TracesDone(), 16);
    EXPECT_FALSE(w.RunPending());
    EXPECT_GE(posts.load(), 1);

    auto there = std::make_shared<FakeTraces>();
    SpecAnWorker t([] {});
    t.Start();
    Arm(t, there, 16);
    ASSERT_TRUE(t.WaitForRuns(1, 30s));
    EXPECT_EQ(here->Offsets(), there->Offsets());

    // Nothing to trace, or a refusal, ends at once.
    SpecAnWorker none([] {});
    none.SetTarget(16);
    EXPECT_TRUE(none.TraceHere());
    auto refusing = std::make_shared<FakeTraces>();
    refusing->refuseFrom = 1;
    none.SetRun({refusing, OneTrace()});
    EXPECT_FALSE(none.TraceHere());
    EXPECT_EQ(none.TracesDone(), 1);
}

TEST(SpecAnWorkerThreads, FakeClockRefreshesAtEachStepPastHalfASecondAndOnceAtTheEnd) {
    auto traces = std::make_shared<FakeTraces>();
    std::atomic<std::int64_t> now{0};
    // Every trace takes 100 ms of the fake clock: a refresh is due after six.
    traces->onTrace = [&] { now.fetch_add(100); };
    std::mutex mutex;
    std::vector<int> doneAtPost;
    SpecAnWorker* worker = nullptr;
    SpecAnWorker w([&] {
        const int done = worker->TracesDone();
        std::lock_guard<std::mutex> lock(mutex);
        doneAtPost.push_back(done);
    });
    worker = &w;
    w.SetClock([&] { return now.load(); });
    w.Start();
    Arm(w, traces, 1024);
    ASSERT_TRUE(w.WaitForRuns(1, 30s));
    std::lock_guard<std::mutex> lock(mutex);
    // 1023 worker traces: one refresh per six (170), then the final one.
    ASSERT_EQ(doneAtPost.size(), 171u);
    for (std::size_t i = 0; i + 1 < doneAtPost.size(); ++i)
        EXPECT_EQ(doneAtPost[i], 1 + 6 * static_cast<int>(i + 1));
    EXPECT_EQ(doneAtPost.back(), 1024);
}

TEST(SpecAnWorkerThreads, RealClockRefreshesAtMostTwiceASecondPlusTheFinal) {
    auto traces = std::make_shared<FakeTraces>();
    traces->duration = 1ms;
    std::atomic<int> posts{0};
    SpecAnWorker w([&] { posts.fetch_add(1); });
    w.Start();
    const auto t0 = std::chrono::steady_clock::now();
    Arm(w, traces, 1024);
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

    auto traces = std::make_shared<FakeTraces>();
    SpecAnWorker w([] {});
    w.SetRandom([] { return RunTimeRandom::kMax; });
    w.Start();
    Arm(w, traces, 4);
    ASSERT_TRUE(w.WaitForRuns(1, 5s));
    EXPECT_EQ(traces->Offsets(), (std::vector<int>{0, 0, 0}));
}

TEST(SpecAnWorkerThreads, RunTimeGeneratorStartsFromTheLibrarysDefaultSeed) {
    // The first numbers of the classic run-time generator seeded with 1.
    RunTimeRandom r;
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
}

} // namespace
