#pragma once
// The numeric heart of the simulated spectrum analyser. Given one period of a
// complex baseband signal and the carrier's phase step per period, a trace
// cuts a window of the signal at a start offset, weights it with the analysis
// window, transforms it (single precision), optionally adds the synthesizer's
// phase noise bin by bin, and accumulates the bin powers by a max-hold or an
// averaging detector. The accumulated powers become a spectrum over the span
// (dBm or V/m) with one of five measurements; the window's own frequency
// response is available for display.
//
// The engine belongs to its owner's thread. A trace for another thread is
// made through a trace plan (SpecAnTracePlan): what a trace reads, copied
// from the engine once per signal, which that thread computes from in
// buffers of its own and adds to an accumulation of its own.

#include "core/containers.h"
#include "linksim/specan/fft.h"
#include "linksim/specan/random.h"
#include "linksim/specan/specan_traces.h"

#include <complex>
#include <memory>
#include <string>

class NQRange;
class NQRealResult;
class SpecAnTracePlan;

class FFTSpectrumAnalyser {
public:
    // Window types.
    static constexpr int kWindowRectangular = 0;
    static constexpr int kWindowHamming = 1;
    static constexpr int kWindowHann = 2;
    static constexpr int kWindowBlackmanHarris = 3;
    static constexpr int kWindowGaussian = 4;
    // Display kinds.
    static constexpr int kDisplayNone = 0;
    static constexpr int kDisplayLinear = 2; // field strength, V/m
    static constexpr int kDisplayDb = 3;     // dBm
    // Detector bits.
    static constexpr int kDetectorMaxHold = 1;
    static constexpr int kDetectorAverage = 2;
    // Measurement kinds.
    static constexpr int kMeasNone = 0;
    static constexpr int kMeasRelativeBandwidth = 2;
    static constexpr int kMeasAbsoluteBandwidth = 3;
    static constexpr int kMeasOccupiedBandwidth = 4;
    static constexpr int kMeasPeak = 5;
    static constexpr int kMeasAdjacentChannel = 6;
    // The option number of the spectrum's marker companion ("Meas").
    static constexpr int kMeasResultOption = 10;
    // Transform lengths a trace accepts.
    static constexpr int kMinFftLength = 32;
    static constexpr int kMaxFftLength = 2000000;
    static constexpr int kMaxFftOrder = 20;

    FFTSpectrumAnalyser() = default;
    FFTSpectrumAnalyser(const FFTSpectrumAnalyser&) = delete;
    FFTSpectrumAnalyser& operator=(const FFTSpectrumAnalyser&) = delete;
    virtual ~FFTSpectrumAnalyser() = default;

    // ---- settings of the owner ----
    void SetWindowType(int type) { m_windowType = type; }
    void SetRBW(double rbw) { m_rbw = rbw; }
    void SetSpan(double span) { m_span = span; }
    void SetDetector(int bits) { m_detector = bits; }
    void SetMeasurement(int kind, double parameter, double channelSpacing, double channelWidth);
    void SetDisplay(int kind, double reference);
    void SetAxis(const std::string& label, const std::string& unit);
    // The measurement, the display and the axis of another engine, as its
    // owner set them.
    void TakeShownSettings(const FFTSpectrumAnalyser& other);
    // Noise bandwidth = (noise-bandwidth factor / 3-dB factor) · RBW of the
    // current window type; after each change of window type, RBW or span.
    void ComputeNoiseBandwidth();

    // Transform length, window length and half-span bins for the sample step
    // dt. False, with the reason in GetSetupError and nothing changed, when
    // the transform would exceed 2^20 points, the window would hold fewer than
    // two samples, or the settings are not positive numbers.
    bool Setup(int* windowLength, int* halfBins, double dt, double* binSpacing);
    void MakeWindow(int length);
    // phaseNoise: the synthesizer's phase-noise power density (1/Hz) at the
    // bins 1..h above the carrier.
    void SetNoiseProfile(const Vector<float>& phaseNoise);
    bool ResetAccumulators();
    // One trace from signal (one period), the phase step per period and the
    // start offset. False and nothing accumulated for a transform length
    // outside 32..2,000,000, an empty signal, an offset outside the signal,
    // or accumulators not made for the current length.
    bool ComputeTrace(const Vector<std::complex<float>>& signal, std::complex<float> phaseStep, int offset);
    // What a trace of signal (one period) and phaseStep reads, copied from
    // the current set-up, for traces computed elsewhere; null where
    // ComputeTrace would refuse every offset.
    std::shared_ptr<const SpecAnTracePlan> MakeTracePlan(const Vector<std::complex<float>>& signal,
                                                         std::complex<float> phaseStep);
    // The accumulated spectrum over the span, with the measurement. Before a
    // trace has been accumulated the spectrum holds no data.
    int GetSpectrum(NQRealResult* spectrum) { return GetSpectrum(spectrum, m_sum); }
    // The same from traces accumulated elsewhere (by a trace plan of the
    // current set-up).
    int GetSpectrum(NQRealResult* spectrum, const SpecAnTraceSum& traces);
    void Measure(NQRealResult* meas, NQRange* range, const Vector<double>& values);
    int ComputeWindowResponse(NQRealResult* result);

    // The window table's columns for the current window type.
    double GetWindowBandwidth() const;
    double GetNoiseBandwidthFactor() const;
    double GetCoherentGain() const;

    // ---- state read by the owner and the tests ----
    int GetFftLength() const { return m_N; }
    int GetWindowLength() const { return m_L; }
    int GetHalfBins() const { return m_h; }
    double GetBinSpacing() const { return m_binSpacing; }
    double GetSampleStep() const { return m_dt; }
    double GetNoiseBandwidth() const { return m_noiseBandwidth; }
    int GetTracesAccumulated() const { return m_sum.traces; }
    const Vector<float>& GetWindow() const { return m_window; }
    const Vector<float>& GetMaxHold() const { return m_sum.maxHold; }
    const Vector<float>& GetAverage() const { return m_sum.average; }
    const std::string& GetSetupError() const { return m_setupError; }
    double GetMeasResult(int i) const { return (i >= 0 && i < 3) ? m_measResults[i] : 0.0; }
    bool IsMeasValid() const { return m_measValid != 0; }
    // The failed measurement's message with one "%s" for its name, a line
    // feed between its lines where it has two; empty when valid.
    const std::string& GetMeasMessage() const { return m_measMessage; }
    const std::string& GetAxisLabel() const { return m_axisLabel; }
    const std::string& GetAxisUnit() const { return m_axisUnit; }

private:
    struct WindowInfo {
        double coherentGain;
        double bandwidth3dB;
        double noiseBandwidth;
    };
    static WindowInfo InfoOf(int type);
    // Prepares the transform for the current length and window.
    void PrepareTransform();

    std::string m_axisLabel;
    std::string m_axisUnit;
    int m_displayKind = kDisplayNone;
    int m_previousDisplayKind = -1;
    double m_reference = 0;
    int m_windowType = kWindowGaussian;

    Vector<float> m_window;
    int m_windowMadeFor = -1;
    double m_windowBandwidth = 1.0;
    double m_windowNoiseFactor = 1.0;

    double m_rbw = 0;
    double m_span = 0;
    double m_dt = 0;
    double m_binSpacing = 0;
    int m_N = 0;
    int m_L = 0;
    int m_h = 0;
    double m_noiseBandwidth = 0;
    std::string m_setupError;

    SpecAnTraceScratch m_scratch;
    FftTransform m_fft;
    int m_fftLength = 0;
    int m_fftWindowType = -1;
    int m_fftWindowLength = -1;

    Vector<float> m_noiseAmplitude;

    int m_detector = kDetectorMaxHold;
    SpecAnTraceSum m_sum;

    int m_measKind = kMeasNone;
    double m_measParameter = 0;
    double m_channelSpacing = 0;
    double m_channelWidth = 0;
    double m_measResults[3] = {0, 0, 0};
    int m_measValid = 0;
    std::string m_measMessage;

    Vector<float> m_responseCache;
    double m_responseRbw = -1;
    double m_responseSpan = -1;
    int m_responseWindowType = -1;
    int m_responseWindowLength = -1;
};

// One signal's traces as the engine's set-up made them when the plan was
// made: the period and its phase step, the transform, the window, the phase
// noise and the detectors. Fixed once made, so any thread computes from it.
class SpecAnTracePlan final : public ISpecAnTraceSource {
public:
    int GetPeriodLength() const override { return m_period.count; }
    std::shared_ptr<const SpecAnTraceSum> AddTrace(const SpecAnTraceSum& sum, int offset,
                                                   SpecAnTraceScratch& scratch) const override;

private:
    friend class FFTSpectrumAnalyser;
    Vector<std::complex<float>> m_period;
    std::complex<float> m_phaseStep{1.0f, 0.0f};
    int m_N = 0;
    int m_L = 0;
    int m_h = 0;
    int m_detector = 0;
    Vector<float> m_window;
    FftTransform m_fft;
    Vector<float> m_noiseAmplitude;
    double m_noiseBandwidth = 0;
};
