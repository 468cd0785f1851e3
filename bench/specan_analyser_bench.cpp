// What the user waits for after a change to the spectrum analyser: the
// rebuild of the simulated signal and the first trace inside the
// recalculation, at the largest block the simulation makes (1024 samples
// per symbol, N = 2^20), and the time until the worker has accumulated 64
// traces.

#include "chipdata/design_settings.h"
#include "linksim/specan/specan_simulation.h"
#include "linksim/specan/specan_worker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// 2FSK at 1000 bit/s seen over 3 MHz with a 100 Hz RBW: 1024 samples per symbol.
SpecAnSignalSpec LargestBlock() {
    SpecAnSignalSpec signal;
    signal.modulation = MOD_FSK;
    signal.symbolRate = 1000;
    signal.rbw = 100;
    signal.span = 3e6;
    signal.deviation = 1000;
    return signal;
}

// A common design: 2FSK at 9600 bit/s, 1 kHz RBW over 100 kHz.
SpecAnSignalSpec TypicalDesign() {
    SpecAnSignalSpec signal;
    signal.modulation = MOD_GFSK;
    signal.symbolRate = 9600;
    signal.rbw = 1000;
    signal.span = 100e3;
    signal.deviation = 4800;
    return signal;
}

void Rebuild(benchmark::State& state, const SpecAnSignalSpec& signal) {
    SpecAnSimulation sim;
    std::string error;
    for (auto _ : state) {
        if (!sim.Rebuild(signal, nullptr, nullptr, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::ClobberMemory();
    }
    state.counters["N"] = sim.Simulator().GetN();
}

// Rebuild and first trace on the user-interface side, then the worker's run
// to 64 traces, as after an edit.
void SixtyFourTraces(benchmark::State& state, const SpecAnSignalSpec& signal) {
    SpecAnSimulation sim;
    SpecAnWorker worker([] {});
    worker.Start();
    worker.SetTarget(64);
    std::string error;
    int runs = 0;
    for (auto _ : state) {
        worker.Stop();
        if (!sim.Rebuild(signal, nullptr, nullptr, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        worker.SetRun({sim.Plan(), sim.FirstTrace()});
        worker.Resume();
        if (!worker.WaitForRuns(++runs, std::chrono::minutes(5))) {
            state.SkipWithError("the worker did not finish");
            return;
        }
    }
    state.counters["N"] = sim.Simulator().GetN();
}

void BM_RebuildLargestBlock(benchmark::State& state) {
    Rebuild(state, LargestBlock());
}
void BM_RebuildTypicalDesign(benchmark::State& state) {
    Rebuild(state, TypicalDesign());
}
void BM_SixtyFourTracesLargestBlock(benchmark::State& state) {
    SixtyFourTraces(state, LargestBlock());
}
void BM_SixtyFourTracesTypicalDesign(benchmark::State& state) {
    SixtyFourTraces(state, TypicalDesign());
}

BENCHMARK(BM_RebuildLargestBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildTypicalDesign)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixtyFourTracesLargestBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixtyFourTracesTypicalDesign)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
