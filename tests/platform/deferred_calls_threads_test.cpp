// Calls posted to the deferred queue from worker threads: they run on the
// queue's own thread, in its flush, once per waiting key, and an owner that
// withdraws leaves none of its calls behind.

#include "platform/deferred_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(QueueThreads, CallsFromWorkersRunInTheOwnersFlushOncePerWaitingKey) {
    std::atomic<int> wakes{0};
    DeferredCalls calls([&] { wakes.fetch_add(1); });
    const int owners[4] = {};
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread> workers;
    for (const int& owner : owners)
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                calls.PostFromAnyThread({&owner, 1}, [&] { ranOn.push_back(std::this_thread::get_id()); });
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_GE(wakes.load(), 1);
    EXPECT_TRUE(ranOn.empty()) << "nothing runs before the flush";
    // Each owner's call waited once, however often it was posted.
    EXPECT_EQ(calls.WaitingCount(), 4u);
    EXPECT_EQ(calls.Flush(), 4);
    ASSERT_EQ(ranOn.size(), 4u);
    for (std::thread::id id : ranOn)
        EXPECT_EQ(id, ui);
    EXPECT_EQ(calls.Flush(), 0);
}

TEST(QueueThreads, AForeignCallJoinsBehindTheWaitingOnesAndAWithdrawnOneNeverRuns) {
    DeferredCalls calls;
    const int a = 0, b = 0;
    std::vector<int> ran;
    calls.Post({&a, 1}, [&] { ran.push_back(1); });
    std::thread([&] {
        calls.PostFromAnyThread({&b, 1}, [&] { ran.push_back(2); });
        calls.PostFromAnyThread({&a, 2}, [&] { ran.push_back(3); });
        // The same key as a call already in the queue: it runs once, at the queue's place.
        calls.PostFromAnyThread({&a, 1}, [&] { ran.push_back(4); });
    }).join();
    EXPECT_TRUE(calls.IsWaiting({&b, 1}));
    calls.Withdraw(&a);
    EXPECT_FALSE(calls.IsWaiting({&a, 2}));
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(ran, (std::vector<int>{2}));

    // A call posted by a worker while the queue runs waits for the next flush.
    calls.Post({&a, 1}, [&] {
        ran.push_back(5);
        std::thread([&] { calls.PostFromAnyThread({&b, 2}, [&] { ran.push_back(6); }); }).join();
    });
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(ran, (std::vector<int>{2, 5}));
    EXPECT_TRUE(calls.IsWaiting({&b, 2}));
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(ran, (std::vector<int>{2, 5, 6}));
}
