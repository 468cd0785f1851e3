// The spectrum analyser's trace engine against a plain FFTW transform of the
// same length and plan flags: one max-hold trace (window, transform,
// accumulate) should cost little more than the transform itself.

#include "linksim/specan/fft_spectrum_analyser.h"
#include "linksim/specan/mod_sim.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>

namespace {

// Window lengths that make the transform 2^17 and 2^20 points long.
int WindowLengthFor(int order) {
    // Any order but 17 gets the longer window, and Trace skips with an error when the window
    // length Setup derives differs from the value returned here.
    return order == 17 ? 114560 : 572800;
}

void BM_PlainFftwf(benchmark::State& state) {
    // With the arguments 17 and 20, n is 131072 or 1048576 points.
    const int n = 1 << state.range(0);
    auto* data =
        static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(n)));
    // This is an in-place forward transform planned with FFTW_ESTIMATE, which picks a plan without
    // timing trial transforms.
    fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i) {
        data[i][0] = std::cos(0.01f * i);
        data[i][1] = std::sin(0.01f * i);
    }
    for (auto _ : state) {
        // The same buffer is transformed in place again and again, and ClobberMemory keeps the
        // writes to data from being treated as dead.
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data[0][0]);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}

void Trace(benchmark::State& state, bool phaseNoise) {
    const int L = WindowLengthFor(static_cast<int>(state.range(0)));
    FFTSpectrumAnalyser fsa;
    fsa.SetWindowType(FFTSpectrumAnalyser::kWindowGaussian);
    // With a sample spacing of 1 s, the RBW is set from L so that Setup should derive a window of
    // exactly L samples; the check after Setup confirms it.
    fsa.SetRBW(1.79 / (L + 0.5)); // dt = 1 s
    fsa.SetSpan(1e-3);
    fsa.ComputeNoiseBandwidth();
    fsa.SetDetector(FFTSpectrumAnalyser::kDetectorMaxHold);
    fsa.SetDisplay(FFTSpectrumAnalyser::kDisplayDb, 0);
    int length = 0, h = 0;
    double spacing = 0;
    if (!fsa.Setup(&length, &h, 1.0, &spacing) || length != L) {
        state.SkipWithError("set-up failed");
        return;
    }
    // The profile has h values falling as 1e-8/(1+k): k = 0 gives 1e-8, k = 9 gives 1e-9.
    if (phaseNoise) {
        Vector<float> profile(h);
        for (int k = 0; k < h; ++k)
            profile[k] = 1e-8f / (1.0f + k);
        fsa.SetNoiseProfile(profile);
    }
    fsa.ResetAccumulators();
    // A 100000-sample unit-amplitude tone is the input; each iteration starts at a new offset
    // stepped by 7919 modulo P (0, 7919, 15838, ...), always inside the buffer.
    const int P = 100000;
    Vector<std::complex<float>> signal(P);
    for (int i = 0; i < P; ++i)
        signal[i] = std::polar(1.0f, 0.37f * i);
    const std::complex<float> step = std::polar(1.0f, 0.5f);
    int offset = 0;
    for (auto _ : state) {
        fsa.ComputeTrace(signal, step, offset);
        offset = (offset + 7919) % P;
    }
    state.counters["N"] = fsa.GetFftLength();
    state.counters["L"] = L;
}

void BM_MaxHoldTrace(benchmark::State& state) {
    Trace(state, false);
}

void BM_MaxHoldTraceWithPhaseNoise(benchmark::State& state) {
    Trace(state, true);
}

// The whole FSK signal of one recalculation at 1024 samples per symbol
// (2^20 points): sequence, pulse, loop response, FM, the carrier period.
void BM_ModSimFsk(benchmark::State& state) {
    // sps is 2^(arg-10), so the argument 20 gives 1024 samples per symbol, and H has 1024*1024/2+1
    // = 524289 entries, all set to 1.
    const int sps = 1 << (state.range(0) - 10);
    ModSim sim;
    Vector<std::complex<float>> H(sps * 1024 / 2 + 1);
    for (auto& x : H)
        x = 1.0f;
    Vector<float> data;
    Vector<std::complex<float>> period;
    std::complex<float> step;
    // The whole chain is rerun from Setup in each iteration, so every pass times a freshly built
    // signal.
    for (auto _ : state) {
        sim.Setup(1, 9600, sps, false);
        sim.MakeFskSequence(0, 1.0);
        sim.ApplyGaussian(0.5);
        sim.ApplyPulseShape();
        sim.GetRealPart(data);
        sim.ApplyClosedLoopResponse(H);
        sim.GetRealPart(data);
        sim.FrequencyModulate(2400);
        sim.GetCarrierPeriod(period, step);
        benchmark::DoNotOptimize(step);
    }
}

} // namespace

BENCHMARK(BM_PlainFftwf)->Arg(17)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaxHoldTrace)->Arg(17)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaxHoldTraceWithPhaseNoise)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModSimFsk)->Arg(20)->Unit(benchmark::kMillisecond);
