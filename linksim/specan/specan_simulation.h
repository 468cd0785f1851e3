#pragma once
// The signal side of the simulated spectrum analyser: from the design's
// modulation it builds the transmitted baseband (through the synthesizer's
// closed-loop response, with its phase noise), sets up the trace engine for
// the RBW and span and keeps the one signal period the traces are cut from,
// with the trace plan of that signal and its first trace. A simulation is
// used by one thread at a time; the plan and the accumulations it gives out
// are shared with the threads that add traces.

#include "core/containers.h"
#include "linksim/specan/fft_spectrum_analyser.h"
#include "linksim/specan/mod_sim.h"

#include <complex>
#include <functional>
#include <memory>
#include <string>

// The samples per symbol of the simulated signal for symbol rate Rs (Hz):
// the sample step must resolve the RBW's window (1.8/(16·RBW)) and 1.5 times
// the span; the count is the next power of two above 1/(Rs·dt), from 64 to
// 1024. An exact power of two goes to the next one.
int SpecAnSamplesPerSymbol(double Rs, double rbw, double span);

// What the design asks of one rebuild.
struct SpecAnSignalSpec {
    int modulation = 3;      // the design's modulation index (MOD_*)
    double symbolRate = 0;   // Hz
    int bitsPerSymbol = 1;   // 2 for the four-level kinds
    double rbw = 0;          // Hz
    double span = 0;         // Hz
    int detector = 1;        // engine detector bits
    bool coded = false;      // Manchester: pulses of half a symbol
    int simulationFlags = 0; // ModSim::kAskPulling, ModSim::kAlternatingBits
    bool sincPulse = false;  // FSK with a sinc pulse instead of a rectangle
    double depth = 1.0;      // ASK depth as a fraction
    double askPulling = 0;   // Hz between the two ASK levels
    double bt = 0.5;         // Gaussian filter's BT
    double alpha = 0.5;      // raised-cosine roll-off
    double deviation = 0;    // FSK deviation, Hz

    // Field by field: the same description builds the same signal.
    bool operator==(const SpecAnSignalSpec&) const = default;
};

class SpecAnSimulation {
public:
    // Samplers of the synthesizer: the closed-loop gain H and the phase-noise
    // density L (1/Hz) at df, 2 df, ... count·df.
    using ResponseSampler = std::function<void(std::complex<float>* out, int count, double df)>;
    using NoiseSampler = std::function<void(float* out, int count, double df)>;

    SpecAnSimulation() = default;
    SpecAnSimulation(const SpecAnSimulation&) = delete;
    SpecAnSimulation& operator=(const SpecAnSimulation&) = delete;

    // Sets up the simulator and the engine, builds the signal and computes
    // the first trace. False with the reason in error (no traces, no period
    // to cut from) when the set-up is refused.
    bool Rebuild(const SpecAnSignalSpec& spec, const ResponseSampler& response, const NoiseSampler& noise,
                 std::string& error);
    // The same in two steps. Prepare sets up the simulator and the engine and
    // samples the loop (the samplers read the design, so it runs where the
    // design lives), refusing a set-up as Rebuild does; nothing is
    // accumulated yet. Build then plans the simulator's block transform,
    // makes the signal and its first trace from what Prepare kept, touching
    // nothing but this simulation, so it may run on the trace worker.
    bool Prepare(const SpecAnSignalSpec& spec, const ResponseSampler& response, const NoiseSampler& noise,
                 std::string& error);
    void Build(const SpecAnSignalSpec& spec);
    // Forgets the traces and the signal after a failed rebuild.
    void Clear();

    // The built signal's traces: their plan, null without a period to cut
    // them from (before Build, after Clear, or for a modulation that builds
    // no signal), and the accumulation of its first trace, at offset 0.
    const std::shared_ptr<const SpecAnTracePlan>& Plan() const { return m_plan; }
    const std::shared_ptr<const SpecAnTraceSum>& FirstTrace() const { return m_firstTrace; }
    // The plan's first trace again, in this simulation's buffers.
    std::shared_ptr<const SpecAnTraceSum> TraceAgain();

    FFTSpectrumAnalyser& Engine() { return m_engine; }
    const FFTSpectrumAnalyser& Engine() const { return m_engine; }
    const ModSim& Simulator() const { return m_modSim; }

    int GetSamplesPerSymbol() const { return m_samplesPerSymbol; }
    double GetSymbolRate() const { return m_symbolRate; }
    double GetSampleInterval() const { return m_sampleInterval; }
    double GetBinSpacing() const { return m_binSpacing; }
    int GetHalfBins() const { return m_halfBins; }
    double GetDeviationScale() const { return m_deviationScale; }
    // The response's spacing, Rs/1024.
    double GetResponseStep() const { return m_responseStep; }
    const Vector<float>& GetDataSamples() const { return m_data; }
    const Vector<float>& GetDeviationSamples() const { return m_deviation; }
    // H at k·Rs/1024 for k = 0 .. N/2 (H(0) = 1).
    const Vector<std::complex<float>>& GetClosedLoopResponse() const { return m_response; }
    // L at (k+1)·Δ for k = 0 .. h − 1, Δ the bin spacing.
    const Vector<float>& GetNoiseProfile() const { return m_profile; }
    const Vector<std::complex<float>>& GetCarrierPeriod() const { return m_period; }

private:
    void BuildModulation(const SpecAnSignalSpec& spec);
    void FskTail(const SpecAnSignalSpec& spec);
    void AskTail(const SpecAnSignalSpec& spec);

    FFTSpectrumAnalyser m_engine;
    ModSim m_modSim;
    int m_samplesPerSymbol = 0;
    double m_symbolRate = 0;
    double m_sampleInterval = 0;
    double m_binSpacing = 0;
    double m_responseStep = 0;
    int m_halfBins = 0;
    double m_deviationScale = 0;
    Vector<float> m_data;
    Vector<float> m_deviation;
    Vector<std::complex<float>> m_response;
    Vector<float> m_profile;
    Vector<std::complex<float>> m_period;
    std::complex<float> m_phaseStep{1.0f, 0.0f};
    std::shared_ptr<const SpecAnTracePlan> m_plan;
    std::shared_ptr<const SpecAnTraceSum> m_firstTrace;
    SpecAnTraceScratch m_scratch;
};
