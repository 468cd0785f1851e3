/*
 * Builds the simulated transmitted signal and prepares the trace engine for it. Prepare checks the
 * symbol rate, picks the samples per symbol, configures the modulation simulator and the engine,
 * and samples the loop response and phase-noise profile. Build then makes the modulated signal,
 * takes its carrier period and asks the engine for the trace plan and first trace. Build relies on
 * what Prepare stored, so Prepare must succeed first; each refused step calls Clear, leaving no
 * plan or first trace.
 */
#include "linksim/specan/specan_simulation.h"

#include "chipdata/design_settings.h"

#include <algorithm>
#include <cmath>

// dt is the finer of the two steps; e.g. Rs = 10 kHz, RBW = 1 kHz, span = 100 kHz gives dt =
// 1/150000 s, ratio 15, n = 4 and so 64, while a ratio of exactly 64 gives n = 7 and 128.
int SpecAnSamplesPerSymbol(double Rs, double rbw, double span) {
    const double dt = std::min(1.8 / (16.0 * rbw), 1.0 / (1.5 * span));
    const double ratio = 1.0 / (Rs * dt);
    // A zero RBW or span makes dt zero and the ratio infinite; that case, like NaN, falls back to
    // the maximum.
    if (!(ratio > 0) || !std::isfinite(ratio)) return ModSim::kMaxSamplesPerSymbol;
    // The small addition sends an exact power of two to the next one.
    const double n = std::ceil(std::log(ratio) / std::log(2.0) + 0.00001);
    if (n <= 6) return 64;
    if (n >= 10) return ModSim::kMaxSamplesPerSymbol;
    return 1 << static_cast<int>(n);
}

// Leaves the sampled response and noise profile in place; only the accumulations, the period and
// the plan go, so Plan() reads null.
void SpecAnSimulation::Clear() {
    m_engine.ResetAccumulators();
    m_period.dimension(0);
    m_phaseStep = {1.0f, 0.0f};
    m_plan.reset();
    m_firstTrace.reset();
}

bool SpecAnSimulation::Rebuild(const SpecAnSignalSpec& spec, const ResponseSampler& response,
                               const NoiseSampler& noise, std::string& error) {
    if (!Prepare(spec, response, noise, error)) return false;
    Build(spec);
    return true;
}

bool SpecAnSimulation::Prepare(const SpecAnSignalSpec& spec, const ResponseSampler& response,
                               const NoiseSampler& noise, std::string& error) {
    error.clear();
    m_engine.SetWindowType(FFTSpectrumAnalyser::kWindowGaussian);
    m_engine.ComputeNoiseBandwidth();
    m_engine.SetRBW(spec.rbw);
    m_engine.ComputeNoiseBandwidth();
    m_engine.SetSpan(spec.span);
    m_engine.ComputeNoiseBandwidth();
    m_engine.SetDetector(spec.detector);

    const double Rs = spec.symbolRate;
    // Catches zero, negative, NaN and infinite rates before they reach the sample-count and step
    // arithmetic.
    if (!(Rs > 0) || !std::isfinite(Rs)) {
        error = "The symbol rate is not above 0 Hz";
        Clear();
        return false;
    }
    const int sps = SpecAnSamplesPerSymbol(Rs, spec.rbw, spec.span);
    // The block's transform and buffer are made by Build.
    if (!m_modSim.Configure(spec.bitsPerSymbol, Rs, sps, spec.coded)) {
        error = "The modulation simulator cannot be set up for this symbol rate";
        Clear();
        return false;
    }
    m_samplesPerSymbol = sps;
    m_symbolRate = Rs;
    const int N = m_modSim.GetN();
    const double dt = 1.0 / (sps * Rs);
    // N/sps is the number of symbols in one block, so df is the block transform's bin spacing;
    // e.g. 1024 symbols per block makes df = Rs/1024.
    const double df = Rs / (N / sps);
    m_responseStep = df;

    int windowLength = 0;
    int h = 0;
    double spacing = 0;
    if (!m_engine.Setup(&windowLength, &h, dt, &spacing)) {
        error = m_engine.GetSetupError();
        // An engine that gives no reason still gets a message, so a false return from Prepare
        // always carries one.
        if (error.empty()) error = "The trace engine cannot be set up for this RBW and span";
        Clear();
        return false;
    }
    m_binSpacing = spacing;
    m_halfBins = h;

    // H[k] belongs to bin k of the block spectrum, k·df: 0 Hz is passed
    // whole, the rest sampled from the loop.
    m_response.dimension(N / 2 + 1);
    m_response[0] = {1.0f, 0.0f};
    // Without a response sampler every bin is passed whole, i.e. no loop shaping.
    if (response)
        response(m_response.items + 1, N / 2, df);
    else
        std::fill(m_response.begin() + 1, m_response.end(), std::complex<float>(1.0f, 0.0f));
    // The noise of trace bin k (k = 1 .. h) is the density at k·Δ.
    m_profile.dimension(h);
    // With no noise sampler, or no half bins, the profile is all zeros.
    if (noise && h > 0)
        noise(m_profile.items, h, spacing);
    else
        std::fill(m_profile.begin(), m_profile.end(), 0.0f);
    m_engine.SetNoiseProfile(m_profile);
    // Nothing to cut traces from until the signal is built.
    Clear();
    return true;
}

void SpecAnSimulation::Build(const SpecAnSignalSpec& spec) {
    // Reset first so a modulation that builds nothing reports a scale of 0.
    m_deviationScale = 0;
    m_modSim.Allocate();
    BuildModulation(spec);

    m_modSim.GetCarrierPeriod(m_period, m_phaseStep);
    m_plan = m_engine.MakeTracePlan(m_period, m_phaseStep);
    m_firstTrace = TraceAgain();
}

std::shared_ptr<const SpecAnTraceSum> SpecAnSimulation::TraceAgain() {
    // Starts from an empty sum at offset 0, in this simulation's own scratch buffers.
    return m_plan ? m_plan->AddTrace(SpecAnTraceSum(), 0, m_scratch) : nullptr;
}

void SpecAnSimulation::AskTail(const SpecAnSignalSpec& spec) {
    m_modSim.ApplyPulseShape();
    m_modSim.GetRealPart(m_data);
    const double p = spec.askPulling;
    if (spec.simulationFlags & ModSim::kAskPulling)
        m_modSim.ApplyFrequencyPulling(m_response, m_deviation, p);
    // The scale is |pulling| whether or not the pulling flag is set.
    m_deviationScale = std::fabs(p);
}

void SpecAnSimulation::FskTail(const SpecAnSignalSpec& spec) {
    m_modSim.ApplyPulseShape();
    // m_data is read before the loop response is applied and m_deviation after it, so this order
    // decides which shaping each holds.
    m_modSim.GetRealPart(m_data);
    m_modSim.ApplyClosedLoopResponse(m_response);
    m_modSim.GetRealPart(m_deviation);
    m_deviationScale = spec.deviation;
    m_modSim.FrequencyModulate(m_deviationScale);
}

void SpecAnSimulation::BuildModulation(const SpecAnSignalSpec& spec) {
    const int flags = spec.simulationFlags;
    bool built = true;
    switch (spec.modulation) {
    case MOD_ASK:
    case MOD_OOK:
        // OOK always uses full depth; ASK uses the design's depth.
        m_modSim.MakeAskSequence(flags, spec.modulation == MOD_OOK ? 1.0 : spec.depth, 1.0);
        m_modSim.MakeSincPulse();
        AskTail(spec);
        break;
    case MOD_GOOK:
        m_modSim.MakeAskSequence(flags, 1.0, 1.0);
        m_modSim.ApplyGaussian(spec.bt);
        AskTail(spec);
        break;
    case MOD_FSK:
        m_modSim.MakeFskSequence(flags, 1.0);
        if (spec.sincPulse)
            m_modSim.MakeSincPulse();
        else
            m_modSim.MakeRectangularPulse();
        FskTail(spec);
        break;
    case MOD_GFSK:
        m_modSim.MakeFskSequence(flags, 1.0);
        m_modSim.ApplyGaussian(spec.bt);
        FskTail(spec);
        break;
    case MOD_RCFSK:
        m_modSim.MakeFskSequence(flags, 1.0);
        m_modSim.MakeRaisedCosine(spec.alpha);
        FskTail(spec);
        break;
    case MOD_4FSK:
        // Four levels: neither the pulling nor the alternating pattern applies.
        m_modSim.MakeFskSequence(0, 3.0);
        m_modSim.MakeSincPulse();
        FskTail(spec);
        break;
    case MOD_4RCFSK:
        m_modSim.MakeFskSequence(0, 3.0);
        m_modSim.MakeRaisedCosine(spec.alpha);
        FskTail(spec);
        break;
    default:
        // The three-level kinds and 4GFSK have no simulation: the simulator
        // keeps the signal it holds.
        built = false;
        break;
    }
    // A modulation that builds nothing keeps the previous sample interval.
    if (built) m_sampleInterval = 1.0 / (m_samplesPerSymbol * m_symbolRate);
}
