#pragma once
// The transmitter's complex baseband signal for the simulated spectrum
// analyser: 1024 symbols of a test bit stream as FSK frequency steps or ASK
// amplitude steps, shaped by a pulse filter, passed through the synthesizer's
// closed-loop response, frequency-modulated (FSK) or given the carrier pull
// of ASK, and cut to one sequence period with the phase step per period.
// Every filter is a multiplication of whole-block spectra (N = samples per
// symbol · 1024 points, single precision).

#include "core/containers.h"
#include "linksim/specan/fft.h"

#include <complex>
#include <string>

class ModSim {
public:
    // Flags of the sequence makers.
    static constexpr int kAskPulling = 1;      // ASK only: simulate the carrier pull
    static constexpr int kAlternatingBits = 2; // 1010... instead of the PRBS
    static constexpr int kSymbols = 1024;
    static constexpr int kMaxSamplesPerSymbol = 1024;

    ModSim() = default;
    ModSim(const ModSim&) = delete;
    ModSim& operator=(const ModSim&) = delete;
    virtual ~ModSim() = default;

    // False for sps outside 1..1024 or Rs <= 0; the previous size then stays.
    // Setup is Configure, which checks and takes the sizes, then Allocate,
    // which plans the block's transform and makes its buffer: a simulation
    // prepared on one thread and built on another leaves the costly half to
    // the building.
    bool Setup(int bitsPerSymbol, double Rs, int samplesPerSymbol, bool coded);
    bool Configure(int bitsPerSymbol, double Rs, int samplesPerSymbol, bool coded);
    void Allocate();
    // x = 1 for two levels, 3 for four. False for bits per symbol outside 1..1024
    // or before a successful set-up.
    bool MakeFskSequence(int flags, double x);
    // depth as a fraction (1 = on-off keying), b = 1.
    bool MakeAskSequence(int flags, double depth, double b);

    bool MakeRectangularPulse();
    bool MakeSincPulse();
    bool ApplyGaussian(double BT);
    bool MakeRaisedCosine(double alpha);

    void ApplyPulseShape();
    // H: N/2 + 1 points of the closed-loop response at steps of Rs/1024 from 0.
    // A response of another size is refused (false) and changes nothing.
    bool ApplyClosedLoopResponse(const Vector<std::complex<float>>& H);
    void FrequencyModulate(double deviation);
    // The ASK carrier pull left by the loop (1 − H) of a pulling weight per
    // sample, in Hz per unit; residual gets the pull in the time domain. Does
    // nothing while pulling is off; refuses (false) a response of another size.
    bool ApplyFrequencyPulling(const Vector<std::complex<float>>& H, Vector<float>& residual, double pull);

    // The real parts of the signal in the time domain (N points).
    void GetRealPart(Vector<float>& out);
    // One sequence period (period bits · sps samples) from the middle of the
    // block and the complex factor that carries the carrier from one period to
    // the next. Before a sequence is built the period is empty and the step 1.
    void GetCarrierPeriod(Vector<std::complex<float>>& period, std::complex<float>& phaseStep);

    int GetSamplesPerSymbol() const { return m_samplesPerSymbol; }
    double GetSymbolRate() const { return m_symbolRate; }
    int GetN() const { return m_N; }
    int GetPeriodBits() const { return m_period; }
    // The signal as it stands (in the domain GetDomain says: 1 time, 2 frequency).
    const FftBuffer& GetSignal() const { return m_signal; }
    int GetDomain() const { return m_domain; }
    const FftBuffer& GetFilter() const { return m_filter; }
    int GetFilterDomain() const { return m_filterDomain; }

private:
    void ToFrequencyDomain();
    void ToTimeDomain();
    // Samples of the pulse (sps, or half of it when coded).
    int PulseLength() const { return m_coded ? m_samplesPerSymbol / 2 : m_samplesPerSymbol; }
    double BinStep() const { return m_symbolRate / kSymbols; }

    FftBuffer m_signal;
    int m_domain = 0;
    FftBuffer m_pulling;
    FftBuffer m_filter;
    int m_filterDomain = 0;
    int m_coded = 0;
    int m_samplesPerSymbol = -1;
    int m_symbols = 0;
    int m_prbsOrder = 9;
    int m_period = 0; // bits of the sequence last built; 0 while none is built
    int m_bitsPerSymbol = 1;
    double m_symbolRate = 0;
    int m_N = 0;
    bool m_pullingOn = false;
    FftTransform m_fft;
};
