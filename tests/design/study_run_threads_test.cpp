// A study on its worker thread: it reports to the thread that started it,
// stops when cancelled, and leaves the document it was copied from as it
// was, with nothing of it left running or waiting.

#include "design/study_run.h"
#include "tests/design/study_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Flushes the calling thread's queue until the condition holds; false after
// the deadline.
bool FlushUntil(DeferredCalls& calls, const std::function<bool()>& condition,
                std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        calls.Flush();
        std::this_thread::yield();
    }
    return true;
}

DesignStudy Boards(int samples) {
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = samples;
    study.seed = 5;
    study.partTolerances = true;
    study.chip.vcoGain = {StudySpread::kNormal, true, 4};
    study.figures = {"LF_CPP_3C.Loop Bandwidth", "LF_CPP_3C.Phase Margin", "Report.Lock Time to 1.0kHz"};
    study.limits = {{"LF_CPP_3C.Phase Margin", ">", 40}};
    return study;
}

TEST(StudyRunThreads, FinishesOnTheStartingThreadAsTheSameRunHere) {
    OpenedDesign design(GoldenBytes("lxq3683_fsk_transceiver.qel"));
    const std::vector<BYTE> bytes = design.doc.StoreBytes();
    const DesignStudy study = Boards(6);
    bool finished = false;
    StudyRun run(bytes, study);
    EXPECT_EQ(run.SamplesTotal(), 6);
    const std::thread::id self = std::this_thread::get_id();
    run.Start([&] {
        EXPECT_EQ(std::this_thread::get_id(), self);
        finished = true;
    });
    ASSERT_TRUE(FlushUntil(design.calls, [&] { return finished; }));
    EXPECT_TRUE(run.IsFinished());
    EXPECT_EQ(run.SamplesDone(), 6);
    const StudyOutcome here = StudyRun::RunHere(bytes, study, nullptr);
    const StudyOutcome& there = run.Outcome();
    EXPECT_FALSE(there.cancelled);
    ASSERT_EQ(there.samples.size(), here.samples.size());
    for (std::size_t i = 0; i < here.samples.size(); ++i) {
        EXPECT_EQ(there.samples[i].inputs, here.samples[i].inputs);
        EXPECT_EQ(there.samples[i].figures, here.samples[i].figures);
    }
    EXPECT_EQ(there.yield.inside, here.yield.inside);
}

TEST(StudyRunThreads, CancelHalfwayLeavesTheDesignAndNothingRunning) {
    OpenedDesign design(GoldenBytes("lxq3683_fsk_transceiver.qel"));
    const std::vector<BYTE> before = design.doc.StoreBytes();
    const std::optional<double> margin = design.Figure("LF_CPP_3C.Phase Margin");
    bool finished = false;
    {
        StudyRun run(before, Boards(1000000));
        run.Start([&] { finished = true; });
        ASSERT_TRUE(FlushUntil(design.calls, [&] { return run.SamplesDone() >= 3; }));
        run.Cancel();
        ASSERT_TRUE(FlushUntil(design.calls, [&] { return finished; }));
        const StudyOutcome& outcome = run.Outcome();
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_GE(outcome.samples.size(), 3u);
        EXPECT_LT(outcome.samples.size(), 1000000u);
        EXPECT_EQ(outcome.yield.total, static_cast<int>(outcome.samples.size()));
    }
    // The document the copy was made from: the same bytes, not modified,
    // the same figures; its queue holds nothing of the run.
    EXPECT_EQ(design.doc.StoreBytes(), before);
    EXPECT_EQ(design.doc.IsModified(), 0);
    EXPECT_EQ(design.Figure("LF_CPP_3C.Phase Margin"), margin);
    EXPECT_EQ(design.calls.WaitingCount(), 0u);

    // A run that goes while it computes stops and joins, and its finish
    // never comes.
    bool came = false;
    {
        StudyRun run(before, Boards(1000000));
        run.Start([&] { came = true; });
        ASSERT_TRUE(FlushUntil(design.calls, [&] { return run.SamplesDone() >= 1; }));
    }
    design.calls.Flush();
    EXPECT_FALSE(came);
    EXPECT_EQ(design.calls.WaitingCount(), 0u);
}

} // namespace
