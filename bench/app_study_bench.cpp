// Studies against the passes they repeat, on the default design (the
// default template's) with the spectrum analyser switched off:
// - BM_WholeDesignPass: one full pass of the whole design.
// - BM_ToleranceSamples: 10,000 boards of a tolerance run (the loop filter's
//   parts at their tolerance, the chip's gain and current spread), with a
//   full pass timed in the same run beside them; counter sample_per_pass is
//   the cost of a sample over a pass (goal: at most 1.5).
// - BM_ToleranceWorkers/N: the same N boards on one worker and on one worker
//   per core, side by side in one run: counters one_s and all_s (seconds),
//   speedup (one_s over all_s), cores, per_core (speedup over cores; goal
//   at least 0.7 for 10,000 boards and 0.8 for 100,000, on a quiet machine),
//   open_ms (a worker's copy opened and its first board, against a board's
//   own time in board_ms) and load (the one-minute load average as the run
//   starts: the goal holds on a machine whose load is below 1). 20 boards
//   show that opening a copy per worker does not make a short run slower.
// - BM_EventLoopWhileARunGoesOn: a run on its worker thread while the event
//   loop serves a 5 ms timer; counters worst_ms and p95_ms are the timer's
//   lateness (goal: below 50 ms).

#include "app/design_document.h"
#include "bench/app_bench_application.h"
#include "chipdata/design_context.h"
#include "core/network/recalc_manager.h"
#include "core/parameters/el_model.h"
#include "core/parameters/templates.h"
#include "design/design_figures.h"
#include "design/study_run.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<BYTE> DefaultDesign() {
    auto bytes = ReadWholeFile(std::string(QEL_SOURCE_DIR) + "/tests/data/golden/template_default.qel");
    return bytes ? *bytes : std::vector<BYTE>{};
}

// The default design opened as a study opens its copy: no undo, no analyser.
struct PassDesign {
    explicit PassDesign(const std::vector<BYTE>& bytes) : installed(&calls) {
        doc.WithoutUndo();
        doc.LoadBytes(bytes, "default.qel");
        if (auto* on =
                dynamic_cast<ELModel*>(FindDesignParameter(doc.Context(), "SPEC_ANALYSER.Spect. Analyzer")))
            on->SelectId(0);
        doc.OpenDesign();
        calls.Flush();
    }
    void FullPass() {
        doc.GetRecalcManager()->RequestFullPass();
        calls.Flush();
    }
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    QELStudioDoc doc;
};

DesignStudy Boards(int samples) {
    DesignStudy study;
    study.kind = DesignStudy::kTolerance;
    study.samples = samples;
    study.seed = 1;
    study.partTolerances = true;
    study.chip.vcoGain = {StudySpread::kNormal, true, 5};
    study.chip.chargePumpCurrent = {StudySpread::kNormal, true, 5};
    study.figures = {"LF_CPP_3C.Loop Bandwidth", "LF_CPP_3C.Phase Margin", "Report.Lock Time to 1.0kHz",
                     "RADIO_LINK.Link Margin", "POWER_CONS.Battery Life"};
    study.limits = {{"LF_CPP_3C.Phase Margin", ">=", 40}};
    return study;
}

void BM_WholeDesignPass(benchmark::State& state) {
    BenchApplication();
    ScopedTemplateManager templates(&BenchTemplates());
    PassDesign design(DefaultDesign());
    for (auto _ : state)
        design.FullPass();
}
BENCHMARK(BM_WholeDesignPass)->Unit(benchmark::kMicrosecond);

void BM_ToleranceSamples(benchmark::State& state) {
    BenchApplication();
    ScopedTemplateManager templates(&BenchTemplates());
    const std::vector<BYTE> bytes = DefaultDesign();
    const int samples = static_cast<int>(state.range(0));
    double passSeconds = 0, sampleSeconds = 0;
    for (auto _ : state) {
        {
            PassDesign design(bytes);
            const int passes = 500;
            const auto t0 = Clock::now();
            for (int i = 0; i < passes; ++i)
                design.FullPass();
            passSeconds = std::chrono::duration<double>(Clock::now() - t0).count() / passes;
        }
        const auto t0 = Clock::now();
        const StudyOutcome outcome = StudyRun::RunHere(bytes, Boards(samples), nullptr);
        sampleSeconds = std::chrono::duration<double>(Clock::now() - t0).count() / samples;
        if (!outcome.refusal.empty() || static_cast<int>(outcome.samples.size()) != samples)
            state.SkipWithError(outcome.refusal.empty() ? "samples missing" : outcome.refusal.c_str());
    }
    state.counters["pass_us"] = passSeconds * 1e6;
    state.counters["sample_us"] = sampleSeconds * 1e6;
    state.counters["sample_per_pass"] = sampleSeconds / passSeconds;
}
BENCHMARK(BM_ToleranceSamples)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

void BM_ToleranceWorkers(benchmark::State& state) {
    BenchApplication();
    ScopedTemplateManager templates(&BenchTemplates());
    const std::vector<BYTE> bytes = DefaultDesign();
    const int samples = static_cast<int>(state.range(0));
    const int cores = StudyWorkersOfMachine();
    const double load = LoadAverage();
    auto timed = [&](int boards, int workers) {
        StudyRunWatch watch;
        watch.workers = workers;
        watch.keepSamples = false;
        const auto t0 = Clock::now();
        const StudyOutcome outcome = StudyRun::RunHere(bytes, Boards(boards), watch);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!outcome.refusal.empty() || outcome.completed != boards)
            state.SkipWithError(outcome.refusal.empty() ? "samples missing" : outcome.refusal.c_str());
        return seconds;
    };
    double one = 0, all = 0, first = 0;
    for (auto _ : state) {
        first = timed(1, 1);
        one = timed(samples, 1);
        all = timed(samples, 0);
    }
    state.counters["one_s"] = one;
    state.counters["all_s"] = all;
    state.counters["speedup"] = one / all;
    state.counters["cores"] = cores;
    state.counters["per_core"] = one / all / cores;
    state.counters["board_ms"] = one / samples * 1e3;
    state.counters["open_ms"] = first * 1e3;
    state.counters["load"] = load;
}
BENCHMARK(BM_ToleranceWorkers)->Arg(20)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EventLoopWhileARunGoesOn(benchmark::State& state) {
    BenchApplication();
    ScopedTemplateManager templates(&BenchTemplates());
    const std::vector<BYTE> bytes = DefaultDesign();
    std::vector<double> late;
    for (auto _ : state) {
        DeferredCalls* calls = nullptr;
        DeferredCalls queue([&] {
            QMetaObject::invokeMethod(
                qApp, [&] { calls->Flush(); }, Qt::QueuedConnection);
        });
        calls = &queue;
        ScopedDeferredCalls installed(&queue);
        QEventLoop loop;
        StudyRun run(bytes, Boards(static_cast<int>(state.range(0))));
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        auto last = Clock::now();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            late.push_back(
                std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - 5.0));
            last = now;
        });
        timer.start();
        run.Start([&] { loop.quit(); });
        loop.exec();
        timer.stop();
    }
    std::sort(late.begin(), late.end());
    state.counters["ticks"] = static_cast<double>(late.size());
    state.counters["worst_ms"] = late.empty() ? 0 : late.back();
    state.counters["p95_ms"] = late.empty() ? 0 : late[late.size() * 95 / 100];
}
BENCHMARK(BM_EventLoopWhileARunGoesOn)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
