// A study on its worker threads: it reports to the thread that started it,
// stops when cancelled, and leaves the document it was copied from as it
// was, with nothing of it left running or waiting; its pool of workers
// gives the same samples whatever their number, and a stop keeps the
// samples done up to the first one not done.

#include "design/design_batch.h"
#include "design/study_run.h"
#include "tests/common/temp_folder.h"
#include "tests/design/study_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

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
    EXPECT_EQ(run.SamplesDone(), 6) << run.Outcome().refusal;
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
    // never comes; so does one of several workers.
    bool came = false;
    for (int workers : {1, 3}) {
        StudyRun run(before, Boards(1000000), workers);
        run.Start([&] { came = true; });
        ASSERT_TRUE(FlushUntil(design.calls, [&] { return run.SamplesDone() >= 1; }));
    }
    design.calls.Flush();
    EXPECT_FALSE(came);
    EXPECT_EQ(design.calls.WaitingCount(), 0u);
}

// The table --sweep writes of the study on the design with that many workers.
std::string SweepTable(const std::vector<BYTE>& bytes, const std::string& study, int workers) {
    TempFolder folder;
    const std::string file = (folder.path / "study.txt").string();
    std::ofstream(file) << study;
    OpenedDesign design(bytes);
    std::ostringstream out, err;
    StreamMessageBox box(err);
    BatchRequest request;
    request.sweep = file;
    request.jobs = workers;
    EXPECT_EQ(RunBatchOnDesign(design.doc, design.calls, design.log, box, request, nullptr, out, err),
              kBatchAllWell)
        << err.str();
    return out.str();
}

// Each sample's draws come from the seed and its number alone, and each
// worker's copy computes a sample from its inputs alone (after whatever
// samples it ran before, refused draws among them): one, two and five
// workers write the same table byte for byte.
TEST(StudyRunThreads, EveryNumberOfWorkersWritesTheSameTable) {
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    const std::string boards = "kind tolerance\nseed 20261217\nsamples 12\nparts at tolerance\n"
                               "input RADIO_LINK.Req'd Range = normal 60 %\n"
                               "chip vco gain = normal 5 %\nchip charge pump current = uniform 10 %\n"
                               "chip crystal = normal 10 ppm\nfigure LF_CPP_3C.Loop Bandwidth\n"
                               "figure RADIO_LINK.Link Margin\nfigure Report.Lock Time to 1.0kHz\n"
                               "limit LF_CPP_3C.Phase Margin >= 44\n";
    const std::string sweep = "kind sweep\ninput LF_CPP_3C.Loop Bandwidth = linear 20000 40000 3\n"
                              "input RADIO_LINK.Req'd Range = list 50 400\nfigure LF_CPP_3C.Phase Margin\n"
                              "figure RADIO_LINK.Link Margin\nfigure Report.Lock Time to 1.0kHz\n";
    for (const auto& [study, rows] : {std::pair{boards, 12}, std::pair{sweep, 6}}) {
        const std::string one = SweepTable(bytes, study, 1);
        EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), rows + 1) << one;
        // A spread wide enough that a draw is refused (a range below 0).
        if (rows == 12) {
            EXPECT_NE(one.find(",402\n"), std::string::npos) << one;
        }
        for (int workers : {2, 5})
            EXPECT_EQ(SweepTable(bytes, study, workers), one) << workers << " workers";
    }
}

// The threads of the process now.
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// One worker is no pool: the calling thread computes the samples itself,
// in order, and starts no thread; a stop ends the run after the sample
// that asked for it.
TEST(StudyRunThreads, OneWorkerComputesOnTheCallingThread) {
    ScopedTemplateManager templates(&ShippedTemplates());
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    std::atomic<bool> stop{false};
    int most = 0;
    std::vector<int> handed;
    StudyRunWatch watch;
    watch.workers = 1;
    watch.stop = &stop;
    watch.row = [&](const StudySample&, int number) {
        most = std::max(most, ThreadCount());
        handed.push_back(number);
        if (number == 2) stop.store(true);
        return true;
    };
    const StudyOutcome outcome = StudyRun::RunHere(bytes, Boards(10), watch);
    ASSERT_TRUE(outcome.refusal.empty()) << outcome.refusal;
    EXPECT_EQ(most, before);
    EXPECT_EQ(handed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(outcome.completed, 3);
    EXPECT_TRUE(outcome.cancelled);
}

// Stopped while it runs, a run of three workers keeps the samples done up to
// the first one not done: the first K samples of the whole run, handed on
// in order, with the yield of those K.
TEST(StudyRunThreads, AStopKeepsTheSamplesDoneUpToTheFirstNotDone) {
    ScopedTemplateManager templates(&ShippedTemplates());
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    DesignStudy study = Boards(60);
    study.figures = {"LF_CPP_3C.Loop Bandwidth", "LF_CPP_3C.Phase Margin"};
    const StudyOutcome whole = StudyRun::RunHere(bytes, study, nullptr);
    ASSERT_EQ(whole.samples.size(), 60u) << whole.refusal;
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.completed, 60);

    std::atomic<bool> stop{false};
    std::vector<int> handed;
    StudyRunWatch watch;
    watch.workers = 3;
    watch.stop = &stop;
    watch.row = [&](const StudySample&, int number) {
        handed.push_back(number);
        if (number == 4) stop.store(true);
        return true;
    };
    const StudyOutcome cut = StudyRun::RunHere(bytes, study, watch);
    ASSERT_TRUE(cut.refusal.empty()) << cut.refusal;
    EXPECT_TRUE(cut.cancelled);
    EXPECT_EQ(cut.total, 60);
    const int k = cut.completed;
    EXPECT_GE(k, 5);
    EXPECT_LT(k, 60);
    ASSERT_EQ(cut.samples.size(), static_cast<std::size_t>(k));
    ASSERT_EQ(handed.size(), static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        EXPECT_EQ(handed[i], i);
        EXPECT_EQ(cut.samples[i].inputs, whole.samples[i].inputs) << i;
        EXPECT_EQ(cut.samples[i].figures.size(), whole.samples[i].figures.size());
        for (std::size_t f = 0; f < cut.samples[i].figures.size(); ++f)
            EXPECT_TRUE(SameBits(cut.samples[i].figures[f], whole.samples[i].figures[f])) << i;
    }
    const std::vector<StudySample> first(whole.samples.begin(), whole.samples.begin() + k);
    EXPECT_EQ(cut.yield.total, k);
    EXPECT_EQ(cut.yield.inside, StudyYield(whole.study, first).inside);
}

// The ids of the process's threads.
std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec))
        ids.insert(it->path().filename().string());
    return ids;
}

// Whether the thread blocks every signal that stops a run, as the system
// tells its blocked signals; nothing once it has ended.
std::optional<bool> BlocksStopSignals(const std::string& id) {
    std::ifstream status("/proc/self/task/" + id + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
        return std::all_of(std::begin(kStudyStopSignals), std::end(kStudyStopSignals),
                           [blocked](int signal) { return (blocked >> (signal - 1)) & 1; });
    }
    return std::nullopt;
}

// The workers keep the signals that stop a run blocked (and so does every
// thread they start), so that Ctrl+C or SIGTERM reaches the thread that
// writes the table, whose wait on an output it must interrupt; that thread
// takes them as before.
TEST(StudyRunThreads, TheWorkersKeepTheSignalsThatStopARunBlocked) {
    ScopedTemplateManager templates(&ShippedTemplates());
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    const std::set<std::string> before = ThreadIds();
    const std::string self = std::to_string(::syscall(SYS_gettid));
    std::set<std::string> workers, unblocked;
    StudyRunWatch watch;
    watch.workers = 3;
    watch.row = [&](const StudySample&, int) {
        for (const std::string& id : ThreadIds()) {
            if (before.count(id) || id == self) continue;
            const std::optional<bool> blocks = BlocksStopSignals(id);
            if (!blocks) continue;
            workers.insert(id);
            if (!*blocks) unblocked.insert(id);
        }
        return true;
    };
    const StudyOutcome outcome = StudyRun::RunHere(bytes, Boards(12), watch);
    ASSERT_TRUE(outcome.refusal.empty()) << outcome.refusal;
    EXPECT_FALSE(workers.empty());
    EXPECT_TRUE(unblocked.empty()) << unblocked.size() << " of " << workers.size() << " threads take them";
    EXPECT_EQ(BlocksStopSignals(self), false);
}

} // namespace
