/*
 * Turns one period of a complex baseband signal into spectrum analyser traces and measurements.
 * Setup derives the window length, FFT length, bin spacing and bins per half span from RBW, span
 * and sample step, and builds the window; ResetAccumulators then sizes the detector sums.
 * ComputeTrace, or a SpecAnTracePlan from MakeTracePlan that keeps its own copies, windows a
 * stretch of the repeating signal, transforms it and adds its bin powers, with drawn phase noise
 * where a profile is set, to max-hold or average sums. GetSpectrum turns those sums into linear or
 * dB values across the span and calls Measure for bandwidth, peak or adjacent-channel figures.
 */
#include "linksim/specan/fft_spectrum_analyser.h"

#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/numbers/range.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// A spectrum trace: scaled at every pass, frequency ticks in plain numbers.
constexpr int kFlagSpectrumPlot = kPlotXNoMultipliers | kPlotAutoscaleAlways | kPlotAutoscaleOnAttach;

// Marks a result as holding data (its state set) or not.
void SetHasData(NQRealResult* result, bool has) {
    // A null result is ignored, so callers may pass a measurement result they did not find.
    if (result) result->m_state = has ? 1 : 0;
}

// Walks the companion chain for the real-valued measurement result; null when the spectrum has
// none.
NQRealResult* FindMeasResult(NQRealResult* spectrum) {
    for (NQResult* c = spectrum->m_pNextCompanion; c; c = c->m_pNextCompanion)
        if (c->m_index == FFTSpectrumAnalyser::kMeasResultOption && c->GetResultType() == kResultReal)
            return static_cast<NQRealResult*>(c);
    return nullptr;
}

// Plain loops over distinct arrays, so that the compiler vectorises them.
void MaxHoldPowers(const float* __restrict x, float* __restrict acc, int n) {
    for (int k = 0; k < n; ++k) {
        const float p = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
        acc[k] = acc[k] > p ? acc[k] : p;
    }
}

void AddPowers(const float* __restrict x, float* __restrict acc, int n) {
    for (int k = 0; k < n; ++k)
        acc[k] += x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
}

// The power beyond one edge of the span, in the unit of one point's power:
// the spectrum's outer fifth (the points from `edge` inward, `inward` = +1 or
// -1) is fitted as a power law of the offset from the carrier, p ~ |f|^-n,
// which the skirts of a modulated carrier and of phase noise follow, and the
// law is integrated from the edge to the signal's Nyquist offset. The points
// hold dB. Infinite when the fit has too few points to go by.
double TailPower(const double* v, const NQRange& range, int edge, int inward, double step, double nyquist) {
    const double fe = std::abs(range.ValueAt(edge));
    // Zero when the edge sits at the carrier or the Nyquist offset lies no further out than the
    // edge: no band lies beyond it.
    if (!(fe > 0) || !(nyquist > fe)) return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    // Walks inward from the edge while the offset stays at or above 0.8 of the edge offset, so
    // only the outer fifth on that side enters the fit.
    for (int k = edge; k >= 0 && k < range.GetCount(); k += inward) {
        const double f = std::abs(range.ValueAt(k));
        if (f < 0.8 * fe || !(f > 0)) break;
        const double x = std::log(f / fe);
        const double y = 0.1 * std::log(10.0) * v[k]; // ln of the power
        sx += x, sy += y, sxx += x * x, sxy += x * y, ++m;
    }
    // A least-squares line of ln power against ln(f / fe) gives the power-law exponent as its
    // slope.
    const double det = m * sxx - sx * sx;
    // An infinite result means the fit cannot be trusted; Measure treats it as a span that cuts
    // off the signal.
    if (m < 3 || !(det > 0)) return HUGE_VAL;
    const double slope = (m * sxy - sx * sy) / det;    // -n
    // The intercept is taken at ln(f / fe) = 0, so this is the fitted power at the edge itself.
    const double pe = std::exp((sy - slope * sx) / m); // the fitted power at the edge
    const double ratio = nyquist / fe;
    // The integral of (f / fe)^slope over [fe, nyquist], in points.
    const double a = slope + 1;
    // The integral is fe·(ratio^a − 1)/a, with the log form at a = 0 (slope −1). Slope −3 and
    // ratio 10 give fe·(0.01 − 1)/(−2) = 0.495·fe; dividing by the step turns this width into a
    // count of points.
    const double width = std::abs(a) < 1e-9 ? fe * std::log(ratio) : fe * (std::pow(ratio, a) - 1) / a;
    return pe * width / step;
}

// out[t] = g[t]·scale·(wr + i·wi)·s[t] for run complex samples.
void WindowRun(float* __restrict out, const float* __restrict s, const float* __restrict g, float scale,
               float wr, float wi, int run) {
    // Before the window first wraps the carrier phase is 1, so this real-only path serves most
    // runs without the complex product.
    if (wi == 0.0f) {
        const float c0 = scale * wr;
        for (int t = 0; t < run; ++t) {
            const float c = g[t] * c0;
            out[2 * t] = c * s[2 * t];
            out[2 * t + 1] = c * s[2 * t + 1];
        }
        return;
    }
    for (int t = 0; t < run; ++t) {
        const float c = g[t] * scale;
        const float cr = c * wr;
        const float ci = c * wi;
        out[2 * t] = cr * s[2 * t] - ci * s[2 * t + 1];
        out[2 * t + 1] = cr * s[2 * t + 1] + ci * s[2 * t];
    }
}

} // namespace

// The three figures for each window; unknown types get all ones. For the cosine windows the first
// figure matches the constant term that MakeWindow uses, and it is 1 for the rectangular window.
FFTSpectrumAnalyser::WindowInfo FFTSpectrumAnalyser::InfoOf(int type) {
    switch (type) {
    case kWindowRectangular:
        return {1.0, 0.88, 1.0};
    case kWindowHamming:
        return {0.54, 1.3, 1.36};
    case kWindowHann:
        return {0.5, 1.44, 1.5};
    case kWindowBlackmanHarris:
        return {0.35875, 1.9, 2.0};
    case kWindowGaussian:
        return {0.357923, 1.79, 1.9};
    default:
        return {1.0, 1.0, 1.0};
    }
}

double FFTSpectrumAnalyser::GetWindowBandwidth() const {
    return InfoOf(m_windowType).bandwidth3dB;
}
double FFTSpectrumAnalyser::GetNoiseBandwidthFactor() const {
    return InfoOf(m_windowType).noiseBandwidth;
}
double FFTSpectrumAnalyser::GetCoherentGain() const {
    return InfoOf(m_windowType).coherentGain;
}

void FFTSpectrumAnalyser::SetMeasurement(int kind, double parameter, double channelSpacing,
                                         double channelWidth) {
    m_measKind = kind;
    m_measParameter = parameter;
    m_channelSpacing = channelSpacing;
    m_channelWidth = channelWidth;
}

void FFTSpectrumAnalyser::SetDisplay(int kind, double reference) {
    m_displayKind = kind;
    m_reference = reference;
}

void FFTSpectrumAnalyser::SetAxis(const std::string& label, const std::string& unit) {
    m_axisLabel = label;
    m_axisUnit = unit;
}

// The previous display kind is copied too, so the next GetSpectrum here sets the reattach flag
// exactly when the other analyser's next call would have.
void FFTSpectrumAnalyser::TakeShownSettings(const FFTSpectrumAnalyser& other) {
    SetMeasurement(other.m_measKind, other.m_measParameter, other.m_channelSpacing, other.m_channelWidth);
    SetDisplay(other.m_displayKind, other.m_reference);
    SetAxis(other.m_axisLabel, other.m_axisUnit);
    m_previousDisplayKind = other.m_previousDisplayKind;
}

void FFTSpectrumAnalyser::ComputeNoiseBandwidth() {
    const WindowInfo info = InfoOf(m_windowType);
    // The same ratio of noise figure to 3 dB figure, times RBW, gives the channel scale in the
    // adjacent-channel measurement.
    m_noiseBandwidth = info.noiseBandwidth / info.bandwidth3dB * m_rbw;
}

// Example with a window whose bandwidth figure is 1: dt = 1 µs, RBW = 1 kHz gives L = 1000; span
// 100 kHz gives M = 320; N0 = 1000, so n = 10, N = 1024, bin spacing ≈ 976.6 Hz and h =
// floor(51.2) = 51.
bool FFTSpectrumAnalyser::Setup(int* windowLength, int* halfBins, double dt, double* binSpacing) {
    // The finiteness check on the product also rejects infinite or overflowing inputs before any
    // length is derived.
    if (!(dt > 0) || !(m_rbw > 0) || !(m_span > 0) || !std::isfinite(dt * m_rbw * m_span)) {
        m_setupError = "RBW, span and sample step must be positive";
        return false;
    }
    const double lengthExact = GetWindowBandwidth() / (m_rbw * dt);
    // Beyond 2^21 samples the transform could not hold the window anyway.
    if (!(lengthExact < 4194304.0)) {
        m_setupError = "RBW too small for the sample rate: more than 2^20 FFT points needed";
        return false;
    }
    int L = static_cast<int>(std::floor(lengthExact));
    // An odd floor is raised by one, so the window length is always even.
    if (L % 2) ++L;
    if (L < 2) {
        m_setupError = "RBW too large for the sample rate: the window would hold fewer than 2 samples";
        return false;
    }
    // M makes the bin spacing at most span / 32, so at least 32 bins fall across the span whatever
    // the RBW.
    const double mExact = 32.0 / (m_span * dt);
    const int M = mExact < 4194304.0 ? static_cast<int>(mExact) : 4194304;
    const int N0 = M > L ? M : L;
    // The logarithm in single precision: an exact power of two mostly lands
    // just above its exponent and takes the next length.
    const int n =
        static_cast<int>(std::ceil(static_cast<double>(static_cast<float>(std::log(N0))) / std::log(2.0)));
    if (n > kMaxFftOrder) {
        m_setupError =
            "Span too small or RBW too small for the sample rate: more than 2^20 FFT points needed";
        return false;
    }
    // Nothing in the engine changes until every check has passed, so a failed Setup leaves the
    // previous set-up and sets only the error text.
    m_setupError.clear();
    m_dt = dt;
    m_N = 1 << n;
    m_binSpacing = 1.0 / (m_N * dt);
    m_L = L;
    m_h = static_cast<int>(std::floor(0.5 * m_span / m_binSpacing));
    if (windowLength) *windowLength = L;
    // The bin spacing and half-bin count are written only when both pointers are given.
    if (binSpacing && halfBins) {
        *binSpacing = m_binSpacing;
        *halfBins = m_h;
    }
    // The window is rebuilt only when its type or length has changed since it was last made.
    if (!(m_windowMadeFor == m_windowType && m_window.count == L && L != 0)) MakeWindow(L);
    return true;
}

void FFTSpectrumAnalyser::MakeWindow(int length) {
    const WindowInfo info = InfoOf(m_windowType);
    m_windowBandwidth = info.bandwidth3dB;
    // An unknown window type records its bandwidth but leaves the old window in place;
    // ComputeTrace then refuses to run while the window's length differs from L.
    if (m_windowType < kWindowRectangular || m_windowType > kWindowGaussian || length < 0) return;
    m_window.dimension(length);
    const double twoPi = 8.0 * std::atan(1.0);
    for (int i = 0; i < length; ++i) {
        // The cosine windows use 2πi/L rather than 2πi/(L − 1), so the last sample does not repeat
        // the first.
        const double x = twoPi * i / length;
        double w = 1.0;
        switch (m_windowType) {
        case kWindowRectangular:
            w = 1.0;
            break;
        case kWindowHamming:
            w = 0.54 - 0.46 * std::cos(x);
            break;
        case kWindowHann:
            w = 0.5 - 0.5 * std::cos(x);
            break;
        case kWindowBlackmanHarris:
            w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            break;
        case kWindowGaussian: {
            const float d = static_cast<float>(i - length / 2);
            // At the window's ends, d = L/2, this gives exp(−24.5/4) ≈ 0.0022 of the centre value.
            w = std::exp(-24.5 * static_cast<double>(d * d) / (static_cast<double>(length) * length));
            break;
        }
        default:
            break;
        }
        m_window[i] = static_cast<float>(w);
    }
    m_windowNoiseFactor = info.noiseBandwidth;
    m_windowMadeFor = m_windowType;
}

// Stores amplitudes as the square root of each power, with negative entries clamped to 0; entry k
// − 1 later feeds bins k and N − k.
void FFTSpectrumAnalyser::SetNoiseProfile(const Vector<float>& phaseNoise) {
    m_noiseAmplitude.dimension(phaseNoise.count);
    for (int i = 0; i < phaseNoise.count; ++i)
        m_noiseAmplitude[i] = static_cast<float>(std::sqrt(std::max(0.0f, phaseNoise[i])));
}

// Only the accumulators of the selected detectors are allocated, at the current N and zeroed; the
// others are emptied, and the trace count restarts. Call it after each Setup that changes N.
bool FFTSpectrumAnalyser::ResetAccumulators() {
    for (auto [bit, acc] :
         {std::pair{kDetectorMaxHold, &m_sum.maxHold}, std::pair{kDetectorAverage, &m_sum.average}}) {
        if (m_detector & bit) {
            acc->dimension(m_N);
            std::fill(acc->begin(), acc->end(), 0.0f);
        } else {
            acc->dimension(0);
        }
    }
    m_sum.traces = 0;
    return true;
}

namespace {

// What one trace reads: the engine's own set-up, or a plan's copy of it.
struct TraceInputs {
    const Vector<std::complex<float>>& signal;
    std::complex<float> phaseStep;
    int N;
    int L;
    int h;
    int detector;
    const Vector<float>& window;
    const FftTransform& fft;
    const Vector<float>& noiseAmplitude;
    double noiseBandwidth;
};

bool Accumulates(int detector) {
    return (detector & (FFTSpectrumAnalyser::kDetectorMaxHold | FFTSpectrumAnalyser::kDetectorAverage)) != 0;
}

// Whether a trace at offset can be cut and added to sum's accumulators.
bool TraceFits(const TraceInputs& in, int offset, const SpecAnTraceSum& sum) {
    if (in.N < FFTSpectrumAnalyser::kMinFftLength || in.N > FFTSpectrumAnalyser::kMaxFftLength) return false;
    const int P = in.signal.count;
    if (P <= 0 || offset < 0 || offset >= P) return false;
    if (in.window.count != in.L || in.L > in.N || in.fft.Length() != in.N) return false;
    return !(((in.detector & FFTSpectrumAnalyser::kDetectorMaxHold) && sum.maxHold.count != in.N) ||
             ((in.detector & FFTSpectrumAnalyser::kDetectorAverage) && sum.average.count != in.N));
}

// Cuts the trace at offset into the scratch block, windowed and
// transformed, and draws its phase noise where the set-up has a profile.
void TransformTrace(const TraceInputs& in, int offset, SpecAnTraceScratch& s) {
    const int P = in.signal.count;
    const int N = in.N;
    const int L = in.L;
    // The window may span several repetitions of the period; each repetition
    // continues the carrier phase by the phase step. The forward scale is
    // folded into the window here, the transform itself runs unscaled.
    s.block.Resize(N);
    float* out = s.block.Floats();
    const float* signal = reinterpret_cast<const float*>(in.signal.items);
    const float* win = in.window.items;
    const float scale = in.fft.ForwardScale();
    float wr = 1.0f;
    float wi = 0.0f;
    int b = offset;
    int j = 0;
    // The window is filled run by run: each run stops at the window's end or at the period's end,
    // and at the period's end the read position wraps to 0 and the carrier phase turns by one
    // phase step. With P = 300, L = 1000 and offset 250, the runs are 50, 300, 300, 300 and 50,
    // with four turns.
    while (j < L) {
        const int run = std::min(L - j, P - b);
        WindowRun(out + 2 * j, signal + 2 * b, win + j, scale, wr, wi, run);
        j += run;
        b += run;
        if (b >= P) {
            const float nr = wr * in.phaseStep.real() - wi * in.phaseStep.imag();
            const float ni = wr * in.phaseStep.imag() + wi * in.phaseStep.real();
            wr = nr;
            wi = ni;
            b = 0;
        }
    }
    // Points from L to N are zero padding.
    std::memset(static_cast<void*>(out + 2 * static_cast<std::size_t>(L)), 0,
                sizeof(float) * 2 * static_cast<std::size_t>(N - L));
    in.fft.ForwardUnscaled(s.block);

    // Noise is drawn only when a sum will take it and a profile is set; the scale passed to the
    // draws is √(noise bandwidth / 2).
    if (!Accumulates(in.detector) || in.noiseAmplitude.count == 0) return;
    if (!s.noise) s.noise = std::make_unique<GaussianStream>(1);
    s.draws.dimension(2 * in.noiseAmplitude.count);
    s.noise->Fill(s.draws.items, s.draws.count, static_cast<float>(std::sqrt(in.noiseBandwidth / 2.0)));
}

// Adds the powers of the transformed trace in the scratch block, with its
// phase noise, to sum's accumulators (made for this transform length).
void AccumulateTrace(const TraceInputs& in, const SpecAnTraceScratch& s, SpecAnTraceSum& sum) {
    const float* x = s.block.Floats();
    const int N = in.N;
    const bool maxHold = (in.detector & FFTSpectrumAnalyser::kDetectorMaxHold) != 0;
    const bool average = (in.detector & FFTSpectrumAnalyser::kDetectorAverage) != 0;
    if (in.noiseAmplitude.count == 0) {
        if (maxHold) MaxHoldPowers(x, sum.maxHold.items, N);
        if (average) AddPowers(x, sum.average.items, N);
        return;
    }
    auto add = [&](int k, float p) {
        if (maxHold && p > sum.maxHold[k]) sum.maxHold[k] = p;
        if (average) sum.average[k] += p;
    };
    // The carrier bin takes no noise.
    add(0, x[0] * x[0] + x[1] * x[1]);
    // Only the bins inside the span carry noise (and are accumulated); the
    // positive and negative halves must not meet.
    const int h = std::min({in.h, in.noiseAmplitude.count, (N - 1) / 2});
    const float* g = s.draws.items;
    for (int k = 1; k <= h; ++k) {
        const float a = in.noiseAmplitude[k - 1];
        // One complex draw goes to bin k and its conjugate to the mirror bin N − k.
        const float nr = a * g[2 * k - 2];
        const float ni = a * g[2 * k - 1];
        const float ur = x[2 * k] + nr;
        const float ui = x[2 * k + 1] + ni;
        add(k, ur * ur + ui * ui);
        const int m = N - k;
        const float lr = x[2 * m] + nr;
        const float li = x[2 * m + 1] - ni;
        add(m, lr * lr + li * li);
    }
}

} // namespace

// The transform is planned again only when N, the window type or L has changed; otherwise the
// cached transform is reused.
void FFTSpectrumAnalyser::PrepareTransform() {
    if (m_N == m_fftLength && m_windowType == m_fftWindowType && m_L == m_fftWindowLength) return;
    // The forward scale puts a carrier that fills one bin at power 1.
    m_fft.Prepare(m_N, static_cast<float>(1.0 / (GetCoherentGain() * m_L)));
    m_fftLength = m_N;
    m_fftWindowType = m_windowType;
    m_fftWindowLength = m_L;
}

// Returns false when the set-up or the sums do not fit. With no accumulating detector the trace is
// still transformed and true is returned, but the count does not move.
bool FFTSpectrumAnalyser::ComputeTrace(const Vector<std::complex<float>>& signal,
                                       std::complex<float> phaseStep, int offset) {
    if (m_N < kMinFftLength || m_N > kMaxFftLength || m_window.count != m_L || m_L > m_N) return false;
    PrepareTransform();
    const TraceInputs in{signal,           phaseStep,       m_N, m_L, m_h, m_detector, m_window, m_fft,
                         m_noiseAmplitude, m_noiseBandwidth};
    if (!TraceFits(in, offset, m_sum)) return false;
    TransformTrace(in, offset, m_scratch);
    if (!Accumulates(m_detector)) return true;
    AccumulateTrace(in, m_scratch, m_sum);
    ++m_sum.traces;
    return true;
}

// The plan holds copies of the signal, window, transform and noise profile, so later changes to
// the engine's set-up do not reach it. Null when the set-up is inconsistent or the signal is
// empty.
std::shared_ptr<const SpecAnTracePlan>
FFTSpectrumAnalyser::MakeTracePlan(const Vector<std::complex<float>>& signal, std::complex<float> phaseStep) {
    if (m_N < kMinFftLength || m_N > kMaxFftLength || m_window.count != m_L || m_L > m_N || signal.count <= 0)
        return nullptr;
    PrepareTransform();
    auto plan = std::make_shared<SpecAnTracePlan>();
    plan->m_period = signal;
    plan->m_phaseStep = phaseStep;
    plan->m_N = m_N;
    plan->m_L = m_L;
    plan->m_h = m_h;
    plan->m_detector = m_detector;
    plan->m_window = m_window;
    plan->m_fft = m_fft;
    plan->m_noiseAmplitude = m_noiseAmplitude;
    plan->m_noiseBandwidth = m_noiseBandwidth;
    return plan;
}

// Never changes the given sum: the result is a new sum, or null when the trace does not fit. Every
// trace that fits is counted, whether or not a detector accumulates.
std::shared_ptr<const SpecAnTraceSum> SpecAnTracePlan::AddTrace(const SpecAnTraceSum& sum, int offset,
                                                                SpecAnTraceScratch& scratch) const {
    const TraceInputs in{m_period,         m_phaseStep,     m_N, m_L, m_h, m_detector, m_window, m_fft,
                         m_noiseAmplitude, m_noiseBandwidth};
    // The first trace starts from accumulators of zeros.
    auto next = std::make_shared<SpecAnTraceSum>(sum);
    if (sum.traces == 0)
        for (auto [bit, acc] : {std::pair{FFTSpectrumAnalyser::kDetectorMaxHold, &next->maxHold},
                                std::pair{FFTSpectrumAnalyser::kDetectorAverage, &next->average}})
            if ((m_detector & bit) && acc->count != m_N) {
                acc->dimension(m_N);
                std::fill(acc->begin(), acc->end(), 0.0f);
            }
    if (!TraceFits(in, offset, *next)) return nullptr;
    TransformTrace(in, offset, scratch);
    if (Accumulates(m_detector)) AccumulateTrace(in, scratch, *next);
    ++next->traces;
    return next;
}

// The values run over 2h + 1 points from −h to +h bin spacings; negative offsets read bin N +
// offset, in the transform's order. Only a detector of exactly max hold or exactly average gives
// values; any other setting, or a display kind of 0 or below, leaves zeros.
int FFTSpectrumAnalyser::GetSpectrum(NQRealResult* spectrum, const SpecAnTraceSum& traces) {
    if (!spectrum) return 1;
    m_measValid = 0;
    NQRealResult* meas = FindMeasResult(spectrum);
    if (meas) meas->m_displayFlags |= kPlotTraceHidden;

    // h is capped at (N − 1)/2 so the negative and positive halves never share a bin.
    const int h = std::max(0, std::min(m_h, (m_N - 1) / 2));
    const int count = 2 * h + 1;
    spectrum->SetRange(new NQLinearRange(-h * m_binSpacing, h * m_binSpacing, count));
    const bool useMax = m_detector == kDetectorMaxHold;
    const bool useAvg = m_detector == kDetectorAverage;
    const Vector<float>& acc = useMax ? traces.maxHold : traces.average;
    // Nothing to show before a trace is accumulated into the current
    // detector's accumulator.
    if ((useMax || useAvg) && (traces.traces <= 0 || acc.count != m_N || m_N <= 0)) {
        spectrum->m_values.dimension(0);
        SetHasData(spectrum, false);
    } else {
        spectrum->m_values.dimension(count);
        std::fill(spectrum->m_values.begin(), spectrum->m_values.end(), 0.0);
        if (m_displayKind > 0 && (useMax || useAvg)) {
            const double t = traces.traces;
            const double ref = m_reference;
            for (int i = 0; i < count; ++i) {
                const int offset = i - h;
                const int bin = offset < 0 ? m_N + offset : offset;
                const double p = acc[bin];
                double v = 0;
                // Linear shows ref·√p, for the average ref·√(p/t), the root of the mean power. In
                // dB an average of four traces summing to p = 4 shows 0 dB plus ref.
                if (m_displayKind == kDisplayLinear)
                    v = useMax ? static_cast<float>(std::sqrt(static_cast<float>(p))) * ref
                               : std::sqrt(p * ref * ref / t);
                else
                    v = useMax ? 10.0 * std::log10(p + 1e-30) + ref : 10.0 * std::log10(p / t + 1e-30) + ref;
                spectrum->m_values[i] = v;
            }
            // Measurements run only on values that were filled.
            if (m_measKind != kMeasNone) Measure(meas, spectrum->m_range.get(), spectrum->m_values);
        }
    }

    spectrum->m_displayFlags |= kFlagSpectrumPlot;
    if (m_displayKind == kDisplayLinear)
        spectrum->m_displayFlags |= kPlotYLogarithmic;
    else
        spectrum->m_displayFlags &= ~kPlotYLogarithmic;
    // The plot is reattached whenever the display kind differs from the last call's, and the new
    // kind is remembered.
    if (m_displayKind != m_previousDisplayKind)
        spectrum->m_displayFlags |= kPlotReattach;
    else
        spectrum->m_displayFlags &= ~kPlotReattach;
    m_previousDisplayKind = m_displayKind;
    spectrum->m_xLabel = "Frequency";
    spectrum->m_yLabel = m_axisLabel;
    spectrum->m_xUnit = "Hz";
    spectrum->m_yUnit = m_axisUnit;
    return 1;
}

// Clears validity and message first, so a failed measurement shows its message and no stale
// figures. The measurement trace is unhidden but marked empty until a figure is found.
void FFTSpectrumAnalyser::Measure(NQRealResult* meas, NQRange* range, const Vector<double>& values) {
    m_measValid = 0;
    m_measMessage.clear();
    if (meas) {
        meas->m_displayFlags &= ~kPlotTraceHidden;
        meas->m_displayFlags |= kPlotSpecialDisplay;
        SetHasData(meas, false);
    }
    const int n = values.count;
    if (!range || n <= 0 || range->GetCount() != n) return;
    const double* v = values.items;
    double s = 0;
    range->GetLinearStep(&s);
    const double E = *std::max_element(v, v + n);
    const double P = m_measParameter;
    const bool db = m_displayKind == kDisplayDb;
    // D, 5 % of the span, is the length of the marker whiskers beyond each edge.
    const double D = 0.05 * (range->GetStop() - range->GetStart());
    auto x = [&](int k) { return range->ValueAt(k); };
    auto markers = [&](double xl, double ll, double bar, double xr, double lr) {
        if (!meas) return;
        meas->m_values.dimension(7);
        // The seven marker values: left whisker start, left level, left edge, bar level, right
        // edge, right level, right whisker end.
        const double m[7] = {xl - D, ll, xl, bar, xr, lr, xr + D};
        for (int i = 0; i < 7; ++i)
            meas->m_values[i] = m[i];
        meas->m_plotParameter = 2;
        SetHasData(meas, true);
    };

    switch (m_measKind) {
    case kMeasRelativeBandwidth:
    case kMeasAbsoluteBandwidth: {
        double T = 0;
        double bar = 0;
        if (m_measKind == kMeasRelativeBandwidth) {
            // P is a level relative to the peak: in dB, peak −10 with P = −20 gives T = −30 and
            // bar = T + min(20, 3) = −27.
            T = db ? E + P : std::pow(10.0, 0.05 * P) * E;
            bar = db ? T + std::min(-P, 3.0) : std::min(E, 1.414 * T);
        } else {
            T = P;
            bar = db ? P + 3.0 : 1.414 * P;
        }
        bool haveLeft = false;
        bool haveRight = false;
        double xl = 0;
        double xr = 0;
        // The left edge is searched only when the first point lies below the level; it is the
        // first rise above T from the left, interpolated linearly. With v[k−1] = −32, v[k] = −28
        // and T = −30, xl = x(k−1) + 0.5·s.
        if (v[0] < T && T < E) {
            for (int k = 1; k < n; ++k)
                if (T < v[k]) {
                    xl = x(k - 1) + (T - v[k - 1]) / (v[k] - v[k - 1]) * s;
                    haveLeft = true;
                    break;
                }
        }
        // The right edge is the first rise above T met coming inward from the last point.
        if (v[n - 1] < T && T < E) {
            for (int k = n - 2; k >= 0; --k)
                if (T < v[k]) {
                    xr = x(k) + (T - v[k]) / (v[k + 1] - v[k]) * s;
                    haveRight = true;
                    break;
                }
        }
        if (haveLeft && haveRight) {
            m_measResults[0] = xr - xl;
            m_measValid = 1;
            markers(xl, T, bar, xr, T);
        } else if (!(T < E)) {
            // No point rises above the level: no span holds an edge. A level
            // relative to the peak must lie below it; an absolute one below
            // the peak the signal reaches. Two lines: the reason, the remedy.
            m_measMessage = m_measKind == kMeasRelativeBandwidth
                                ? "%s: level above the peak\nSet Rel. Level below 0 dB"
                                : "%s: level above the peak\nLower Signal Level or raise the power";
        } else {
            // The spectrum at the span's edge still stands above the level.
            m_measMessage = "Increase Span to measure %s";
        }
        break;
    }
    case kMeasOccupiedBandwidth: {
        // The summed shares need powers, so only the dB display is accepted.
        if (!db) {
            m_measMessage = "Use Conducted Pwr for %s";
            break;
        }
        Vector<float> r(n);
        float total = 0.0f;
        for (int k = 0; k < n; ++k) {
            r[k] = static_cast<float>(std::pow(10.0, 0.1 * v[k]));
            total += r[k];
        }
        // The edges where the power outside them is the tail share on each
        // side, with the given powers beyond the span's edges added.
        struct Edges {
            bool found = false;
            double xl = 0, ll = 0, xr = 0, lr = 0;
        };
        auto edges = [&](float beyondLeft, float beyondRight) {
            Edges e;
            // T is half the excluded share: at P = 99 each side may hold 0.5 % of the total.
            const float T = static_cast<float>((total + beyondLeft + beyondRight) * (1.0 - 0.01 * P) * 0.5);
            bool haveLeft = false;
            bool haveRight = false;
            if (beyondLeft + r[0] < T) {
                float c = beyondLeft + r[0];
                for (int k = 1; k < n; ++k) {
                    c += r[k];
                    if (T < c) {
                        // f is the fraction of point k's power beyond the threshold; the edge
                        // moves back from x(k) by f steps and its level is interpolated toward the
                        // neighbour.
                        const double f = (c - T) / r[k];
                        e.xl = x(k) - s * f;
                        e.ll = (1 - f) * v[k] + f * v[k - 1];
                        haveLeft = true;
                        break;
                    }
                }
            }
            if (beyondRight + r[n - 1] < T) {
                float c = beyondRight + r[n - 1];
                for (int k = n - 2; k >= 1; --k) {
                    c += r[k];
                    if (T < c) {
                        const double f = (c - T) / r[k];
                        e.xr = x(k) + s * f;
                        e.lr = (1 - f) * v[k] + f * v[k + 1];
                        haveRight = true;
                        break;
                    }
                }
            }
            e.found = haveLeft && haveRight;
            return e;
        };
        // The first pass counts only the power inside the span.
        const Edges e = edges(0.0f, 0.0f);
        if (!e.found) {
            m_measMessage = "Decrease RBW to measure %s";
            break;
        }
        const float bandwidth = static_cast<float>(e.xr - e.xl);
        // The power beyond the span counts towards the total as well: where
        // it could move the figure by more than half its last shown digit
        // (three significant digits), the span is too narrow to measure it.
        const double nyquist = m_dt > 0 ? 0.5 / m_dt : 0.0;
        const double left = TailPower(v, *range, 0, +1, s, nyquist);
        const double right = TailPower(v, *range, n - 1, -1, s, nyquist);
        // For a bandwidth of 12,345 Hz this is 0.5·10^(4 − 2) = 50 Hz, half the last of the three
        // digits shown.
        const double halfDigit = 0.5 * std::pow(10.0, std::floor(std::log10(std::abs(bandwidth))) - 2);
        // A tail that cannot be fitted counts as a span that cuts the signal.
        bool spanCuts = !(left < HUGE_VAL && right < HUGE_VAL);
        if (!spanCuts) {
            // Repeated with the fitted tails added; if the edges vanish or the width moves by more
            // than the half digit, the span is too narrow.
            const Edges wide = edges(static_cast<float>(left), static_cast<float>(right));
            spanCuts = !wide.found || !(std::abs((wide.xr - wide.xl) - bandwidth) <= halfDigit);
        }
        if (spanCuts) {
            m_measMessage = "Increase Span to measure %s";
            break;
        }
        m_measResults[0] = bandwidth;
        m_measValid = 1;
        // The bar sits 3 dB above the mean of the two edge levels.
        markers(e.xl, e.ll, (e.ll + e.lr) * 0.5 + 3.0, e.xr, e.lr);
        break;
    }
    // The peak is the highest value shown, in the display's unit.
    case kMeasPeak:
        m_measResults[0] = E;
        m_measValid = 1;
        break;
    case kMeasAdjacentChannel: {
        const double c = m_channelSpacing;
        const double w = m_channelWidth;
        // Edges of the lower, main and upper channels, in ascending order; they go into the
        // measurement trace for drawing even when no figure can be given.
        const double e[6] = {-c - w / 2, -c + w / 2, -w / 2, w / 2, c - w / 2, c + w / 2};
        if (meas) {
            meas->m_plotParameter = 3;
            meas->m_values.dimension(6);
            for (int i = 0; i < 6; ++i)
                meas->m_values[i] = e[i];
        }
        // All three channels must lie inside the span.
        if (range->GetStart() > e[0] || range->GetStop() < e[5]) {
            m_measMessage = "Increase span to measure %s";
            break;
        }
        if (!db) {
            m_measMessage = "Use Conducted Pwr for %s";
            break;
        }
        double sums[3] = {0, 0, 0};
        int counts[3] = {0, 0, 0};
        int k = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const double lo = e[2 * ch];
            const double hi = e[2 * ch + 1];
            // k carries on from channel to channel, so each point counts at most once: points
            // above the lower edge and up to the upper edge.
            while (k < n && x(k) <= lo)
                ++k;
            while (k < n && x(k) <= hi) {
                sums[ch] += std::pow(10.0, 0.1 * v[k]);
                ++counts[ch];
                ++k;
            }
            // A channel narrower than a point takes the first point beyond it.
            if (sums[ch] == 0 && k < n) {
                sums[ch] = std::pow(10.0, 0.1 * v[k]);
                counts[ch] = 1;
            }
        }
        // F is the channel width over the noise bandwidth: a 100 kHz channel at a 1 kHz noise
        // bandwidth gives F = 100, so a mean bin power of −60 dB shows as −40 dB.
        const double F = w / (GetNoiseBandwidthFactor() / GetWindowBandwidth() * m_rbw);
        // Lower, main and upper channel: the mean bin power over the
        // channel, scaled from the noise bandwidth to the channel width.
        for (int ch = 0; ch < 3; ++ch) {
            const double mean = counts[ch] > 0 ? sums[ch] / counts[ch] : 0.0;
            // The small addend floors each figure at −100 dB.
            m_measResults[ch] = 10.0 * std::log10(std::fabs(F * mean) + 1e-10);
        }
        m_measValid = 1;
        SetHasData(meas, true);
        break;
    }
    default:
        break;
    }
}

// The window is zero-padded to 8·N points and transformed with the trace scale, giving its
// response in dB at an eighth of the bin spacing. The result is cached until the RBW, span, window
// type or window length changes.
int FFTSpectrumAnalyser::ComputeWindowResponse(NQRealResult* result) {
    if (!result || m_N <= 0 || m_window.count < 1) return 1;
    const int size = 8 * m_N;
    if (!(m_responseCache.count == size && m_responseRbw == m_rbw && m_responseSpan == m_span &&
          m_responseWindowType == m_windowType && m_responseWindowLength == m_L)) {
        FftBuffer data(size);
        const int L = std::min(m_window.count, size);
        for (int i = 0; i < L; ++i)
            data[i] = m_window[i];
        FftTransform fft;
        fft.Prepare(size, static_cast<float>(1.0 / (GetCoherentGain() * m_L)));
        fft.Forward(data);
        m_responseCache.dimension(size);
        for (int k = 0; k < size; ++k)
            m_responseCache[k] = static_cast<float>(20.0 * std::log10(std::abs(data[k]) + 1e-30));
        m_responseRbw = m_rbw;
        m_responseSpan = m_span;
        m_responseWindowType = m_windowType;
        m_responseWindowLength = m_L;
    }
    // m fine points of an eighth of the bin spacing each cover half the span, so the plot runs
    // from −span/2 to +span/2, capped at half the padded length.
    int m = static_cast<int>(std::floor(4.0 * m_span / m_binSpacing));
    m = std::clamp(m, 0, size / 2 - 1);
    result->SetRange(new NQLinearRange(-m * m_binSpacing / 8, m * m_binSpacing / 8, 2 * m + 1));
    result->m_values.dimension(2 * m + 1);
    for (int i = 0; i < 2 * m + 1; ++i) {
        const int offset = i - m;
        // Negative offsets read from the top of the padded transform, as in GetSpectrum.
        result->m_values[i] = m_responseCache[offset < 0 ? size + offset : offset];
    }
    result->m_displayFlags |= kFlagSpectrumPlot;
    result->m_xLabel = "Frequency";
    result->m_yLabel = "Power";
    result->m_xUnit = "Hz";
    result->m_yUnit = "dB";
    return 1;
}
