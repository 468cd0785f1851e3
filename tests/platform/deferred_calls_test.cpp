/*
 * Checks DeferredCalls, a queue of calls keyed by an owner address and a number. A key already
 * waiting is not queued again, nothing runs before Flush, and the wake callback fires when the
 * queue turns non-empty. Flush runs the waiting calls in posting order, including those posted
 * while it runs, and returns how many ran.
 */
#include "platform/deferred_calls.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Queue : ::testing::Test {
    std::vector<std::string> ran;
    int wakes = 0;
    // wakes counts the callback, so tests can see each time the queue asks for a flush.
    DeferredCalls calls{[this] { ++wakes; }};
    const int a = 0, b = 0; // two owners

    std::function<void()> Record(std::string name) {
        return [this, name] { ran.push_back(name); };
    }
};

} // namespace

TEST_F(Queue, ACallPostedAgainWhileItWaitsRunsOnceAtItsFirstPlace) {
    EXPECT_TRUE(calls.Post({&a, 1}, Record("a1")));
    EXPECT_TRUE(calls.Post({&b, 1}, Record("b1")));
    // The key {&a, 1} is still waiting, so Post returns false and "a1 again" never runs.
    EXPECT_FALSE(calls.Post({&a, 1}, Record("a1 again")));
    EXPECT_TRUE(calls.Post({&a, 2}, Record("a2")));
    EXPECT_TRUE(ran.empty()) << "nothing runs before the flush";
    EXPECT_EQ(calls.WaitingCount(), 3u);
    EXPECT_EQ(calls.Flush(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "a2"}));
    // Once it ran, the same call may be posted and run again.
    EXPECT_TRUE(calls.Post({&a, 1}, Record("a1")));
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(calls.Flush(), 0);
}

TEST_F(Queue, WakesOnceForEachTurnFromEmpty) {
    calls.Post({&a, 1}, Record("a1"));
    calls.Post({&b, 1}, Record("b1"));
    EXPECT_EQ(wakes, 1);
    calls.Flush();
    calls.Post({&a, 1}, Record("a1"));
    EXPECT_EQ(wakes, 2);
}

TEST_F(Queue, CallsPostedWhileFlushingRunInTheSameFlushBehindTheWaitingOnes) {
    // A pass that changes a source asks for the next pass, as the recalculation does.
    calls.Post({&a, 1}, [this] {
        ran.push_back("first pass");
        // This reuses the key of the running call, which no longer waits, so it is queued behind
        // b1.
        calls.Post({&a, 1}, Record("second pass"));
    });
    calls.Post({&b, 1}, Record("b1"));
    EXPECT_EQ(calls.Flush(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first pass", "b1", "second pass"}));
    EXPECT_EQ(calls.WaitingCount(), 0u);
}

TEST_F(Queue, AFlushInsideACallGoesOnWithTheNext) {
    // An event loop run inside a call (a progress dialog) flushes too.
    calls.Post({&a, 1}, [this] {
        ran.push_back("a1");
        // The inner Flush runs b1, so the outer one finds nothing left once a1 returns.
        calls.Flush();
        ran.push_back("a1 done");
    });
    calls.Post({&b, 1}, Record("b1"));
    calls.Flush();
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "a1 done"}));
}

TEST_F(Queue, WithdrawDropsOnlyTheOwnersCalls) {
    calls.Post({&a, 1}, Record("a1"));
    calls.Post({&b, 1}, Record("b1"));
    calls.Post({&a, 2}, Record("a2"));
    calls.Withdraw(&a);
    EXPECT_FALSE(calls.IsWaiting({&a, 1}));
    EXPECT_TRUE(calls.IsWaiting({&b, 1}));
    calls.Flush();
    EXPECT_EQ(ran, (std::vector<std::string>{"b1"}));
}

TEST_F(Queue, ACallThatThrowsLeavesTheOthersWaitingAndAsksForAnotherTurn) {
    calls.Post({&a, 1}, [] { throw std::runtime_error("bad"); });
    calls.Post({&b, 1}, Record("b1"));
    ASSERT_EQ(wakes, 1);
    // The throwing call is already off the queue when it throws. b1 stays waiting, and a second
    // wake asks for the flush that runs it.
    EXPECT_THROW(calls.Flush(), std::runtime_error);
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(calls.IsWaiting({&a, 1}));
    EXPECT_TRUE(calls.IsWaiting({&b, 1}));
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(calls.Flush(), 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"b1"}));
}
