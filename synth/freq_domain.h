#pragma once
// The frequency-domain analysis of the linearised loop ("FREQ_DOMAIN"). It
// sweeps a logarithmic range, forms the loop product
//
//   P(f) = Kpd Z(f) j Kv / f,   G(f) = -P(f) / N,   H(f) = G / (1 + G),
//
// with Z the loop filter's transimpedance (ohms), Kpd the phase-detector gain
// (A/rad), Kv the VCO sensitivity at the design frequency (Hz/V) and N the
// design frequency over the PD frequency, and keeps the vectors from which
// its results are drawn on demand: open-loop gain, closed-loop gain and the
// modulation (FM) response, each with its phase as a companion.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "core/containers.h"
#include "core/numbers/range.h"
#include "core/parameters/el_double.h"
#include "synth/loop_filter.h"
#include "synth/vco.h"

#include <complex>
#include <cstdint>
#include <string>

class NQRealResult;
class PLLReport;

// One row of the phase-noise table: the offset (Hz), then the total and the
// VCO, reference, chip and loop-filter parts at the output (dBc/Hz; 0 when
// that source is absent).
struct PhaseNoiseEntry {
    double offset = 0.0;
    double total = 0.0;
    double vco = 0.0;
    double reference = 0.0;
    double chip = 0.0;
    double loopFilter = 0.0;
};

// Status bits of the band integrals.
constexpr int kBandClippedBelow = 1; // the band starts below the sweep; clipped to its first point
constexpr int kBandAboveSweep = 2;   // the band's upper end lies outside the sweep
constexpr int kBandOutside = 4;      // the band misses the sweep; the result is 0

// Integral over [lo, hi] of a noise density given at the points of a
// logarithmic sweep (power law between points), weighted by f^2 when
// fmWeight is set, plus the spur powers at k fpd (k = 1 .. spurs.count) that
// fall in the band, weighted likewise. Linear power relative to the carrier
// (or Hz^2 with the weight). status receives the band's bits.
double IntegrateNoiseBand(const NQRange& range, const Vector<double>& density, int count,
                          const Vector<double>& spurs, double fpd, double lo, double hi, bool fmWeight,
                          int* status);

// Offset of the first fractional spur, Hz: fpd / (M V c) with c = 1, doubled
// for an even modulus M, tripled for one divisible by 3; 0 without a modulus.
double FractionalSpurOffset(double fpd, int modulus, double vcoDivider);

class ELOFreqDomain : public ELObject {
public:
    enum Item : int { kFmin = 1, kFmax = 2, kPointsPerDecade = 3 };
    enum Option : int {
        kLoopGain = 0,
        kVCOToOutput = 1,
        kRefToOutput = 2,
        kOutputPhaseNoise = 3,
        kReferenceSpurs = 4,
        kModulationResponse = 5,
        kOptionCount = 6,
        // Companions of "OutputPhaseNoise".
        kNoiseVCO = 6,
        kNoiseRef = 7,
        kNoiseChip = 8,
        kNoiseLoopFilter = 9,
        kNoisePrescaler = 10,
    };
    // Harmonics of the PD frequency whose leakage spurs are computed.
    static constexpr int kSpurCount = 10;
    // Most points the sweep may span, as log10(Fmax / Fmin) x points per decade.
    static constexpr double kMaxSweepSpan = 400.0;

    explicit ELOFreqDomain(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    int ComputeResult(NQResult* result, int arg) override;
    // Drops the analysis, as a design opened afresh has none.
    void OnPassFailed(const std::string& failure) override;

    // The analysis range of the last recalculation (start, stop, count, ratio).
    void GetAnalysisRange(NQLogarithmicRange& out) const;
    // Points of the last successful recalculation; 0 before the first.
    int PointCount() const { return m_count; }
    // Open-loop gain G and closed-loop gain H at point i of the analysis range.
    std::complex<double> OpenLoopGain(int i) const { return -m_loopProduct[i] / m_n; }
    std::complex<double> ClosedLoopGain(int i) const;

    // Fills the total and the parts of a row whose offset is set; the
    // reference part, which the design has no input for, stays 0.
    void PhaseNoiseAtOffset(PhaseNoiseEntry& row) const;
    // Leakage spur power of harmonic k (1..kSpurCount) of the PD frequency,
    // relative to the carrier (linear).
    double SpurPower(int k) const { return k >= 1 && k <= m_spurPower.count ? m_spurPower[k - 1] : 0.0; }
    // Total output phase noise at point i, linear per Hz relative to the carrier.
    double TotalNoise(int i) const { return m_total[i]; }
    // The closed-loop gain H(f) and the total phase noise L(f) at
    // f = df, 2 df, ... count df. Below the sweep H runs straight to 1 at 0 Hz
    // and L follows a power law; above it both follow power laws. Before a
    // completed analysis H is 1 and L is 0.
    void SampleClosedLoopResponse(std::complex<float>* buffer, int count, double df) const;
    void SamplePhaseNoise(float* buffer, int count, double df) const;
    // Changes with every completed analysis, so that a user of the two
    // samplers knows whether what it sampled last may have changed.
    std::uint64_t AnalysisStamp() const { return m_analysisStamp; }

    // Band integrals of the last analysis: the total noise with the spurs in
    // the band (linear power), and the residual FM, sqrt(2 int f^2 L(f) df),
    // in Hz. Both set the status bits.
    double IntegratePhaseNoise(double lo, double hi, int* status) const;
    double IntegrateResidualFM(double lo, double hi, int* status) const;
    // Rms phase error (rad) left behind a second-order carrier-recovery loop
    // of the given noise bandwidth (Hz) and damping, with the noise weighted
    // by a low-pass of the given order and cutoff (Hz). The status bits come
    // from the band bandwidth / 4 .. 1.25 cutoff; the noise part runs over
    // the whole sweep, the spurs count within that band.
    double IntegrateCarrierRecoveryError(int order, double bandwidth, double damping, double cutoff,
                                         int* status) const;

    ELDouble m_fmin;
    ELDouble m_fmax;
    ELDouble m_pointsPerDecade;

    // Inputs of the last recalculation.
    double m_kv = 0.0;  // Hz/V
    double m_kpd = 0.0; // A/rad
    double m_icp = 0.0; // A
    double m_fpd = 0.0; // Hz
    double m_n = 1.0;   // design frequency / PD frequency

protected:
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;
    // The analysis range after the parameters; loading rebuilds it from them.
    void SerializeTrailingFields(Archive& ar, WORD version) override;

private:
    // Sets the analysis range from the parameters; throws XRecalc on a sweep
    // that is not finite, not increasing, below two points or too dense.
    void SetSweep();
    // No analysis: no points (m_count 0), no vectors, no extrapolation, and
    // none of the report's figures that come from it.
    void DropAnalysis();
    void ClearReportFigures();
    NQRange* NewResultRange() const;
    std::string FrequencyText() const;
    int FillPhaseNoise(NQRealResult& result) const;
    int FillSpurs(NQRealResult& result) const;
    // Writes the design frequency, the phase-noise table, the band figures,
    // the spurs and the fractional-spur offset into the PLL report.
    void WriteReportFigures(double frequency);

    // The loop it analyses, the channel it is analysed at, and the report
    // it writes its figures into.
    DesignInput<ELO_LoopFilter> m_filter{*this, "Loop Filter"};
    DesignInput<ELO_VCO> m_vco{*this, "VCO"};
    DesignInput<IPLLDesign> m_pll{*this, "PLL"};
    DesignInput<IChannelFrequencyDesign> m_channel{*this, "Channel Frequency"};
    // Made in the constructor, where the report's class is known.
    DesignOutput<PLLReport> m_report;

    NQLogarithmicRange m_range;
    int m_count = 0;
    Vector<std::complex<double>> m_loopProduct; // P(f)
    Vector<std::complex<double>> m_vcoTerm;     // j Kv / f
    Vector<double> m_d;                         // |1 + G(f)|^2
    // Parts of the output phase noise, linear per Hz relative to the carrier.
    Vector<double> m_noiseVco, m_noiseRef, m_noiseChip, m_noiseLoopFilter, m_total;
    Vector<double> m_spurPower; // by harmonic of the PD frequency
    double m_chipFloor = 0.0;   // 10^(FOM/10) Fpd
    double m_leakage = 0.0;     // A, |I_lf| + |I_pll|, whence the spurs
    // Power laws beyond the sweep: total noise a0 / f^b0 below, a1 / f^b1
    // above; closed-loop gain ch / f^bh above.
    double m_a0 = 0.0, m_b0 = 0.0, m_a1 = 0.0, m_b1 = 0.0, m_bh = 0.0;
    std::complex<double> m_ch;
    std::uint64_t m_analysisStamp = 0;
};
