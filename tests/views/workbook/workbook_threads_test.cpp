// A worker thread's posts reach their target on the user-interface thread.

#include "views/drawing/font_manager.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Fifty posts are made from a worker thread, and the worker is joined before dispatch, so every
// post is already queued.
TEST(WorkbookPostsTest, WorkerPostsRunOnTheUserInterfaceThread) {
    NQFontManager fonts;
    CNQWorkbookDoc doc;
    WorkbookParts parts(&doc);
    doc.SetHost(&parts);
    CNQWorkbookView view(&doc);
    view.OnInitialUpdate();
    struct Target : NQWorkbookDocObject {
        void OnPostedCall(std::intptr_t arg) override {
            threads.push_back(std::this_thread::get_id());
            args.push_back(arg);
        }
        std::vector<std::thread::id> threads;
        std::vector<std::intptr_t> args;
    } target;
    const int index = doc.RegisterPostTarget(&target);
    IViewPoster* poster = doc.GetViewPoster();
    ASSERT_NE(poster, nullptr);
    // The worker calls only the poster; the target runs later, when the events are dispatched.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            poster->PostToView(WM_APP_POSTED_CALL, static_cast<std::uintptr_t>(index), i);
    });
    worker.join();
    // Dispatch runs on the test's thread, and the results must keep posting order, 0 to 49, with
    // every call on this same thread.
    QCoreApplication::sendPostedEvents(&view);
    ASSERT_EQ(target.args.size(), 50u);
    for (std::size_t i = 0; i < target.args.size(); ++i) {
        EXPECT_EQ(target.args[i], static_cast<std::intptr_t>(i));
        EXPECT_EQ(target.threads[i], std::this_thread::get_id());
    }
    // target is a local, so it is unregistered before it goes out of scope.
    doc.UnregisterPostTarget(&target);
}
