// The document and its network belong to the user-interface thread; a worker
// reaches them only through the view's posted calls.

#include "core/network/workbook_doc.h"

#include "platform/recorders.h"
#include "platform/worker.h"
#include "tests/core/network/data_flow_nodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

class CallTarget : public NQWorkbookDocObject {
public:
    explicit CallTarget(CNQWorkbookDoc* doc) : NQWorkbookDocObject(doc) {}
    void OnPostedCall(std::intptr_t arg) override { args.push_back(arg); }
    std::vector<std::intptr_t> args;
};

} // namespace

// The worker only posts through the poster. Dispatch runs on the test thread after Join and
// UnregisterWorker, so all 100 calls arrive there in the order posted.
TEST(WorkbookThreads, WorkerCallsRunOnTheUserInterfaceThreadThroughTheView) {
    CNQWorkbookDoc doc;
    RecordingViewPoster view;
    doc.SetViewPoster(&view);
    CallTarget target(&doc);
    const auto index = static_cast<std::uintptr_t>(doc.RegisterPostTarget(&target));
    WorkerThread worker;
    doc.RegisterWorker(&worker);
    // Taken before Start; the worker uses only this pointer and never the document.
    IViewPoster* poster = doc.GetViewPoster();
    worker.Start([&](WorkerThread&) {
        for (std::intptr_t i = 1; i <= 100; ++i)
            poster->PostToView(WM_APP_POSTED_CALL, index, i);
    });
    worker.Join();
    doc.UnregisterWorker(&worker);
    for (const auto& post : view.TakePosts())
        doc.DispatchViewMessage(post.message, post.wParam, post.lParam);
    ASSERT_EQ(target.args.size(), 100u);
    EXPECT_EQ(target.args.front(), 1);
    EXPECT_EQ(target.args.back(), 100);
}

#ifndef NDEBUG
TEST(WorkbookThreadsDeathTest, QueueingASourceFromAnotherThreadIsCaught) {
    // The threadsafe style re-runs the test in a fresh process, so the child starts with no worker
    // threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A MarkChanged from the worker must stop on the debug check naming the owning thread.
    EXPECT_DEATH(
        {
            CNQWorkbookDoc doc;
            TestSource s(&doc, "S");
            WorkerThread worker;
            worker.Start([&](WorkerThread&) { s.MarkChanged(1); });
            worker.Join();
        },
        "thread other than the one that owns");
}

TEST(WorkbookThreadsDeathTest, ViewPosterCannotGoWhileARegisteredWorkerRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Clearing the poster while a registered worker is still running must abort.
    EXPECT_DEATH(
        {
            CNQWorkbookDoc doc;
            RecordingViewPoster view;
            doc.SetViewPoster(&view);
            WorkerThread worker;
            doc.RegisterWorker(&worker);
            worker.Start([](WorkerThread& self) {
                // Keeps the worker running until the process dies.
                while (self.WaitForWork()) {
                }
            });
            doc.SetViewPoster(nullptr);
        },
        "worker thread that posts to it still runs");
}
#endif

namespace {

// A view that counts the posts it receives and notes any after it was closed.
class ClosingView : public IViewPoster {
public:
    // Called on the worker thread while the test thread reads the counters, hence the atomics.
    int PostToView(unsigned, std::uintptr_t, std::intptr_t) override {
        if (closed.load()) lateCalls.fetch_add(1);
        posts.fetch_add(1);
        return 1;
    }
    std::atomic<bool> closed{false};
    std::atomic<int> posts{0};
    std::atomic<int> lateCalls{0};
};

} // namespace

// Over 50 rounds, a worker posts through doc in a loop while the test clears the poster and then
// marks the view closed. No post may arrive late, the post count must not move, and every
// successful PostToView must match a post the view saw.
TEST(WorkbookThreads, AViewDetachedWhileAWorkerPostsIsNeverCalledAgain) {
    for (int round = 0; round < 50; ++round) {
        CNQWorkbookDoc doc;
        ClosingView view;
        doc.SetViewPoster(&view);
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::thread worker([&] {
            while (!stop.load())
                answered.fetch_add(doc.PostToView(WM_APP_POSTED_CALL, 0, 1));
        });
        // Waits until the worker is posting, so clearing the poster races with live posts.
        while (view.posts.load() < 10)
            std::this_thread::yield();
        doc.SetViewPoster(nullptr);
        view.closed.store(true);
        const int before = view.posts.load();
        // Leaves the worker time to post after the clearing, if it still could.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop.store(true);
        worker.join();
        EXPECT_EQ(view.lateCalls.load(), 0);
        EXPECT_EQ(view.posts.load(), before);
        EXPECT_EQ(answered.load(), before);
    }
}
