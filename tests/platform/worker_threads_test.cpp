/*
 * Tests the threading helpers: an AutoResetEvent that keeps at most one Set and lets one waiter
 * through per Set; a WorkerThread that runs a body on its own thread, woken by Wake and ended by
 * StopAndJoin or its destructor; the worker's lowered priority on Linux; and ThreadOwner's check
 * of the thread that made it.
 */
#include "platform/thread_owner.h"
#include "platform/worker.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(AutoResetEvent, ASetWithNobodyWaitingIsKeptForTheNextWaitOnly) {
    AutoResetEvent event;
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    event.Set(); // several Sets before a Wait count as one
    EXPECT_TRUE(event.WaitFor(0ms));
    // The Set kept from before was used up by the previous wait, so this 10 ms wait finds nothing.
    EXPECT_FALSE(event.WaitFor(10ms));
}

TEST(AutoResetEvent, EachSetReleasesOneWaiter) {
    AutoResetEvent event;
    AutoResetEvent back;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.Wait();
            ++released;
            // Each released waiter signals back, so the main thread knows one waiter got through
            // before it checks the count.
            back.Set();
        });
    for (int i = 1; i <= 3; ++i) {
        event.Set();
        ASSERT_TRUE(back.WaitFor(5s));
        // The event reset itself: no second waiter passes on the same Set.
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(released.load(), i);
    }
    for (std::thread& t : waiters)
        t.join();
}

TEST(WorkerThread, RunsItsBodyOnAnotherThreadUntilStopped) {
    WorkerThread worker;
    std::atomic<int> rounds{0};
    std::thread::id workerId;
    AutoResetEvent done;
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_TRUE(worker.Start([&](WorkerThread& self) {
        workerId = std::this_thread::get_id();
        // WaitForWork returns false once a stop is requested, so the loop ends without counting a
        // round; the final count of three depends on this.
        while (self.WaitForWork()) {
            ++rounds;
            done.Set();
        }
    }));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start([](WorkerThread&) {})) << "a second body while the first runs";
    for (int i = 1; i <= 3; ++i) {
        worker.Wake();
        ASSERT_TRUE(done.WaitFor(5s));
        EXPECT_EQ(rounds.load(), i);
    }
    worker.StopAndJoin();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.StopRequested());
    EXPECT_NE(workerId, std::this_thread::get_id());
    EXPECT_EQ(rounds.load(), 3) << "a stop is not a round of work";
}

TEST(WorkerThread, StopsABusyBodyAndCanStartAgainAfterTheJoin) {
    WorkerThread worker;
    std::atomic<long> spins{0};
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(worker.Start(
            [&](WorkerThread& self) {
                // This body never waits, so StopAndJoin can end it only through StopRequested; the
                // second pass shows that Start works again after a join.
                while (!self.StopRequested())
                    ++spins;
            },
            WorkerPriority::kNormal));
        EXPECT_FALSE(worker.StopRequested()) << "a new start clears the stop";
        worker.StopAndJoin();
        EXPECT_FALSE(worker.IsRunning());
    }
}

TEST(WorkerThread, TheDestructorStopsAndJoins) {
    std::atomic<bool> returned{false};
    {
        WorkerThread worker;
        // The body returns only when WaitForWork reports a stop, so returned is true afterwards
        // only if the destructor stopped the worker and joined it.
        worker.Start([&](WorkerThread& self) {
            while (self.WaitForWork()) {
            }
            returned = true;
        });
    }
    EXPECT_TRUE(returned.load());
}

TEST(WorkerThread, JoinWithoutStartAndTwiceIsHarmless) {
    WorkerThread worker;
    worker.Join();
    worker.Start([](WorkerThread&) {});
    worker.Join();
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
}

#if defined(__linux__)
// Below normal, not the lowest: five steps of the nice value below the
// thread that starts it, and no further than the lowest.
TEST(WorkerThread, ALowerWorkerRunsFiveNiceStepsBelowItsStarter) {
    // Gives a fresh thread the nice value starter, then returns the nice value that the worker it
    // starts reads on its own thread id; Join makes sure seen is written before it is read.
    auto niceOfWorker = [](int starter) {
        int seen = -100;
        std::thread([&] {
            const auto self = static_cast<id_t>(::syscall(SYS_gettid));
            ::setpriority(PRIO_PROCESS, self, starter);
            WorkerThread worker;
            worker.Start([&](WorkerThread&) {
                seen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
            });
            worker.Join();
        }).join();
        return seen;
    };
    const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    // Above nice 14, own + 5 would pass 19, the lowest priority, where the worker is held, so the
    // first check could not hold; at nice 0, for example, the check expects 5.
    if (own > 14) GTEST_SKIP() << "the tests run at nice " << own;
    EXPECT_EQ(niceOfWorker(own), own + 5);
    // From nice 17 the worker stops at 19 rather than going to 22.
    EXPECT_EQ(niceOfWorker(17), 19);
}
#endif

TEST(ThreadOwner, KnowsTheThreadThatMadeIt) {
    ThreadOwner owner;
    // The owner was made on this thread; the same object asked from another thread answers false.
    EXPECT_TRUE(owner.IsCurrentThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = owner.IsCurrentThread(); }).join();
    EXPECT_FALSE(elsewhere);
}
