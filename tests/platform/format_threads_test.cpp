#include "platform/format.h"
#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <locale.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A worker thread whose own locale writes decimal commas formats and reads
// numbers while the user-interface thread does the same: each sees "C"
// numbers, and the worker's locale is its own again afterwards.
TEST(FormatThreads, NumbersStayInCLocaleOnEveryThread) {
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (!comma) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    constexpr int kRounds = 2000;
    std::atomic<int> workerMistakes{0};
    std::string workerAfter;
    std::thread worker([&] {
        const locale_t old = uselocale(comma);
        for (int i = 0; i < kRounds; ++i) {
            if (Format("%.2f", 1.5) != "1.50" || StrToDoubleC("2.25", nullptr) != 2.25) ++workerMistakes;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 2.5);
        workerAfter = buf;
        uselocale(old);
    });
    int mainMistakes = 0;
    for (int i = 0; i < kRounds; ++i) {
        if (Format("%.3f", 0.125) != "0.125" || StrToDoubleC("0.5", nullptr) != 0.5) ++mainMistakes;
    }
    worker.join();
    freelocale(comma);
    EXPECT_EQ(workerMistakes.load(), 0);
    EXPECT_EQ(mainMistakes, 0);
    EXPECT_EQ(workerAfter, "2,5") << "Format left the worker in another locale";
}

// The recording poster stands in for the view's queue, which workers post to
// from their own threads: no post may be lost or torn.
TEST(RecordingViewPosterThreads, KeepsEveryPostFromManyThreads) {
    RecordingViewPoster poster;
    constexpr int kThreads = 4;
    constexpr int kPosts = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&poster, t] {
            for (int i = 0; i < kPosts; ++i)
                poster.PostToView(100u + static_cast<unsigned>(t), static_cast<std::uintptr_t>(i), t);
        });
    std::size_t taken = 0;
    while (taken < static_cast<std::size_t>(kThreads * kPosts) / 2)
        taken += poster.TakePosts().size();
    for (std::thread& th : threads)
        th.join();
    taken += poster.TakePosts().size();
    EXPECT_EQ(taken, static_cast<std::size_t>(kThreads * kPosts));
}

} // namespace
