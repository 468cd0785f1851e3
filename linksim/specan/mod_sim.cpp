/*
 * Builds a transmitter's complex baseband test signal in one block of N = samples per symbol ·
 * 1024 points. A sequence maker puts one weighted impulse per symbol (two when coded) into the
 * block in the time domain. A pulse filter, built in either domain, is then applied as a
 * bin-by-bin product, followed by the loop response and either FM integration or the ASK pull, and
 * the readers bring the block back to the time domain. m_domain (0 none, 1 time, 2 frequency) and
 * m_filterDomain record where each buffer stands, so transforms run only when needed, and the
 * pulling train, while in use, moves with the signal. Configure or Setup must succeed first.
 */
#include "linksim/specan/mod_sim.h"

#include "linksim/specan/bit_sources.h"

#include <cmath>
#include <memory>

namespace {

// π from atan(1) = π/4; every angle below is built from it.
const double kPi = 4.0 * std::atan(1.0);

// a·b of two complex floats as plain arithmetic (std::complex's operator*
// takes a slow path that checks for NaN and infinity).
inline void MultiplyInto(float* a, float br, float bi) {
    // a[0] is overwritten first, so both old parts are saved; the imaginary part still needs the
    // old real part.
    const float ar = a[0];
    const float ai = a[1];
    a[0] = ar * br - ai * bi;
    a[1] = ar * bi + ai * br;
}

} // namespace

bool ModSim::Setup(int bitsPerSymbol, double Rs, int samplesPerSymbol, bool coded) {
    if (!Configure(bitsPerSymbol, Rs, samplesPerSymbol, coded)) return false;
    Allocate();
    return true;
}

void ModSim::Allocate() {
    if (m_N <= 0) return;
    // Planned only when the length changes, with the 1/N scale that the pulse heights assume;
    // repeating Setup with the same sizes costs nothing here.
    if (m_fft.Length() != m_N) m_fft.Prepare(m_N, static_cast<float>(1.0 / m_N));
    // A block of a new size starts empty; one of the same size is kept.
    if (m_signal.Size() != m_N) m_signal.Zero(m_N);
}

bool ModSim::Configure(int bitsPerSymbol, double Rs, int samplesPerSymbol, bool coded) {
    // Rs is compared so that NaN is refused too.
    if (samplesPerSymbol > kMaxSamplesPerSymbol || samplesPerSymbol < 1 || !(Rs > 0)) return false;
    m_symbolRate = Rs;
    m_bitsPerSymbol = bitsPerSymbol;
    m_samplesPerSymbol = samplesPerSymbol;
    m_coded = coded ? 1 : 0;
    // The PRBS order is fixed at 9, so a pseudo-random sequence repeats every 2^9 − 1 = 511 bits.
    m_prbsOrder = 9;
    m_symbols = kSymbols;
    const int n = samplesPerSymbol * kSymbols;
    // Same N: buffers, filter and domain flags are kept; a new N drops the filter and the pulling
    // train and marks the signal as holding nothing.
    if (n == m_N) return true;
    m_N = n;
    m_domain = 0;
    m_filter.Release();
    m_filterDomain = 0;
    m_pulling.Release();
    m_pullingOn = false;
    // A signal of the old size no longer exists: nothing to cut a period from.
    m_period = 0;
    return true;
}

// Symbol s of M = 2^bits levels becomes an impulse of weight c − s·a at its symbol start,
// spreading the levels evenly from +c down to −c. Example: 2 bits, x = 3 and 8 samples per symbol
// give a = 16, c = 24 and weights 24, 8, −8, −24. Coding halves both and adds the complement at
// mid-symbol.
bool ModSim::MakeFskSequence(int flags, double x) {
    if (m_bitsPerSymbol < 1 || m_bitsPerSymbol > 1024 || m_N <= 0) return false;
    std::unique_ptr<BinaryDataSource> source;
    // The alternating source is used only for one bit per symbol; m_period is the sequence length
    // in bits that GetCarrierPeriod later cuts out.
    if ((flags & kAlternatingBits) && m_bitsPerSymbol == 1) {
        source = std::make_unique<clockDataSource>();
        m_period = 512;
    } else {
        source = std::make_unique<prbsDataSource>(m_prbsOrder);
        m_period = (1 << m_prbsOrder) - 1;
    }
    source->SetBitsPerSymbol(m_bitsPerSymbol);
    // FSK never pulls the carrier; dropping the buffer makes the transforms and filters skip it.
    m_pullingOn = false;
    m_pulling.Release();

    const double levels = std::pow(2.0, m_bitsPerSymbol);
    double a = 2.0 * x * m_samplesPerSymbol / (levels - 1.0);
    double c = x * m_samplesPerSymbol;
    if (m_coded) {
        a *= 0.5;
        c *= 0.5;
    }
    m_signal.Zero(m_N);
    const int half = m_samplesPerSymbol / 2;
    for (int i = 0; i < kSymbols; ++i) {
        const int s = source->NextSymbol();
        m_signal[i * m_samplesPerSymbol] = std::complex<float>(static_cast<float>(c - s * a), 0.0f);
        // The complement of symbol s among M levels is M − 1 − s, so that the
        // second half of a coded symbol stays within the outer levels.
        if (m_coded)
            m_signal[i * m_samplesPerSymbol + half] =
                std::complex<float>(static_cast<float>(c - (levels - 1.0 - s) * a), 0.0f);
    }
    m_domain = 1;
    return true;
}

// Each bit becomes an impulse of hi for 1 and lo for 0 at its symbol start; 8 samples per symbol,
// depth 0.5 and b = 1 give hi = 8, lo = 4, and depth 1 gives lo = 0. Coded, the second half
// carries the opposite level. With pulling on, a parallel train puts weight sps wherever the level
// is low.
bool ModSim::MakeAskSequence(int flags, double depth, double b) {
    if (m_N <= 0) return false;
    m_pullingOn = (flags & kAskPulling) != 0;
    std::unique_ptr<BinaryDataSource> source;
    if (flags & kAlternatingBits) {
        source = std::make_unique<clockDataSource>();
        m_period = 512;
    } else {
        source = std::make_unique<prbsDataSource>(m_prbsOrder);
        m_period = (1 << m_prbsOrder) - 1;
    }
    m_signal.Zero(m_N);
    float hi = static_cast<float>(m_samplesPerSymbol * b);
    float lo = static_cast<float>(m_samplesPerSymbol * (1.0 - depth) * b);
    if (m_coded) {
        hi *= 0.5f;
        lo *= 0.5f;
    }
    if (m_pullingOn)
        m_pulling.Zero(m_N);
    else
        m_pulling.Release();
    // The carrier is pulled while the amplifier runs at the low level.
    const float pullWeight = static_cast<float>(m_samplesPerSymbol);
    const int half = m_samplesPerSymbol / 2;
    for (int i = 0; i < kSymbols; ++i) {
        const int bit = source->NextBit();
        const int at = i * m_samplesPerSymbol;
        m_signal[at] = bit ? hi : lo;
        if (m_pullingOn) m_pulling[at] = bit ? 0.0f : pullWeight;
        if (m_coded) {
            m_signal[at + half] = bit ? lo : hi;
            if (m_pullingOn) m_pulling[at + half] = bit ? pullWeight : 0.0f;
        }
    }
    m_domain = 1;
    return true;
}

// A flat run of PulseLength samples from sample 0, in the time domain. With 8 samples per symbol
// the area is 8 · 1024 = 8192 = N uncoded and 4 · 2048 = 8192 coded, so both give gain 1 at 0 Hz.
bool ModSim::MakeRectangularPulse() {
    m_filter.Zero(m_N);
    const int length = PulseLength();
    // Area N in the time domain: the forward transform (scale 1/N) is 1 at 0 Hz.
    const float height = m_coded ? 2048.0f : 1024.0f;
    for (int i = 0; i < length && i < m_N; ++i)
        m_filter[i] = height;
    m_filterDomain = 1;
    return true;
}

// Built directly as a spectrum: the sin θ/θ response of a rectangle of PulseLength samples, θ =
// π·k·length/N, with phase −θ for a delay of half the pulse. With 8 samples per symbol uncoded, θ
// = π·k/1024 and the first null falls at bin 1024, the symbol rate. Bin N − k gets the conjugate
// so the pulse stays real.
bool ModSim::MakeSincPulse() {
    m_filter.Zero(m_N);
    if (m_N < 2) return true;
    const int length = PulseLength();
    m_filter[0] = 1.0f;
    for (int k = 1; k < m_N / 2; ++k) {
        const float theta = static_cast<float>(k * kPi * length / m_N);
        const float amp = std::sin(theta) / theta;
        const std::complex<float> h(amp * std::cos(theta), -amp * std::sin(theta));
        m_filter[k] = h;
        m_filter[m_N - k] = std::conj(h);
    }
    m_filter[m_N / 2] = 0.0f;
    m_filterDomain = 2;
    return true;
}

// The rectangle's spectrum is multiplied by 2^(−f²/(2·(BT·R)²)), which is 1/√2 (−3 dB) at f =
// BT·R; BT = 0.5 and Rs = 100 kHz put that point at 50 kHz. Coding doubles R. Bin 0 keeps gain 1,
// and bin N/2, its own mirror, is scaled once.
bool ModSim::ApplyGaussian(double BT) {
    MakeRectangularPulse();
    if (m_N < 2) return true;
    m_fft.Forward(m_filter);
    m_filterDomain = 2;
    const double R = m_coded ? 2.0 * m_symbolRate : m_symbolRate;
    const double df = BinStep();
    const double denominator = 2.0 * BT * BT * R * R;
    const double ln2 = std::log(2.0);
    for (int k = 1; k <= m_N / 2; ++k) {
        const double f = k * df;
        const float g = static_cast<float>(std::exp(-ln2 * f * f / denominator));
        m_filter[k] *= g;
        if (k < m_N / 2) m_filter[m_N - k] *= g;
    }
    return true;
}

// A zero-phase raised cosine around fN: gain 1 up to (1 − α)·fN, a half-cosine roll-off to (1 +
// α)·fN, 0 beyond. With df = Rs/1024, fN is bin 512 uncoded; α = 0.5 gives K1 = 256, K2 = 769 and
// gain 0.5 at bin 512. With α = 0, K2 − 1 equals K1, so the roll-off loop is empty.
bool ModSim::MakeRaisedCosine(double alpha) {
    m_filter.Zero(m_N);
    m_filterDomain = 2;
    if (m_N < 2) return true;
    const double fN = m_coded ? m_symbolRate : 0.5 * m_symbolRate;
    const double df = BinStep();
    m_filter[0] = 1.0f;
    const int K1 = static_cast<int>((fN - alpha * fN) / df);
    const int K2 = static_cast<int>((fN + alpha * fN) / df) + 1;
    // Bins beyond N/2 would fold onto the negative frequencies.
    for (int k = 1; k <= K1 && k <= m_N / 2; ++k) {
        m_filter[k] = 1.0f;
        m_filter[m_N - k] = 1.0f;
    }
    for (int k = K1 + 1; k <= K2 - 1 && k <= m_N / 2; ++k) {
        const float h = static_cast<float>(0.5 * (1.0 - std::sin(kPi / (2.0 * alpha) * (k * df / fN - 1.0))));
        m_filter[k] = h;
        m_filter[m_N - k] = h;
    }
    return true;
}

void ModSim::ToFrequencyDomain() {
    if (m_domain != 1) return;
    m_fft.Forward(m_signal);
    if (m_pullingOn && m_pulling.Size() == m_N) m_fft.Forward(m_pulling);
    m_domain = 2;
}

void ModSim::ToTimeDomain() {
    if (m_domain != 2) return;
    m_fft.Backward(m_signal);
    if (m_pullingOn && m_pulling.Size() == m_N) m_fft.Backward(m_pulling);
    m_domain = 1;
}

// Does nothing until a filter of this size exists. The filter moves to the spectrum once and stays
// there; every bin multiplies the signal and the pulling train, which are left in the frequency
// domain.
void ModSim::ApplyPulseShape() {
    if (m_N <= 0 || m_filter.Size() != m_N) return;
    ToFrequencyDomain();
    if (m_filterDomain != 2) {
        m_fft.Forward(m_filter);
        m_filterDomain = 2;
    }
    const float* h = m_filter.Floats();
    float* s = m_signal.Floats();
    for (int k = 0; k < m_N; ++k)
        MultiplyInto(s + 2 * k, h[2 * k], h[2 * k + 1]);
    if (m_pullingOn && m_pulling.Size() == m_N) {
        float* p = m_pulling.Floats();
        for (int k = 0; k < m_N; ++k)
            MultiplyInto(p + 2 * k, h[2 * k], h[2 * k + 1]);
    }
}

// H covers bins 0..N/2; bin N − k takes the conjugate of H[k] so a real signal stays real. s + m_N
// is bin N/2, whose response sits at floats m_N and m_N + 1 of H.
bool ModSim::ApplyClosedLoopResponse(const Vector<std::complex<float>>& H) {
    if (m_N < 2 || H.count != m_N / 2 + 1) return false;
    ToFrequencyDomain();
    float* s = m_signal.Floats();
    const float* h = reinterpret_cast<const float*>(H.items);
    MultiplyInto(s, h[0], h[1]);
    MultiplyInto(s + m_N, h[m_N], h[m_N + 1]);
    for (int k = 1; k < m_N / 2; ++k) {
        MultiplyInto(s + 2 * k, h[2 * k], h[2 * k + 1]);
        MultiplyInto(s + 2 * (m_N - k), h[2 * k], -h[2 * k + 1]);
    }
    return true;
}

// The shaped signal, read as instantaneous frequency, becomes the unit carrier e^(iφ); with a 100
// Hz bin step and deviation 10 kHz, bin 1 gains 100 and bin 10 gains 10. Bin 0 would divide by
// zero and is cleared, dropping any mean offset; the imaginary part of the phase is discarded.
void ModSim::FrequencyModulate(double deviation) {
    if (m_N < 2) return;
    ToFrequencyDomain();
    // Integrating e^(2πi·f·t) divides by 2πi·f; times 2π·Δf that is −i·Δf/f.
    const double df = BinStep();
    float* s = m_signal.Floats();
    for (int k = 1; k < m_N / 2; ++k) {
        const float g = static_cast<float>(deviation / (k * df));
        MultiplyInto(s + 2 * k, 0.0f, -g);
        MultiplyInto(s + 2 * (m_N - k), 0.0f, g);
    }
    m_signal[m_N / 2] = 0.0f;
    m_signal[0] = 0.0f;
    ToTimeDomain();
    for (int n = 0; n < m_N; ++n) {
        const float phi = s[2 * n];
        s[2 * n] = std::cos(phi);
        s[2 * n + 1] = std::sin(phi);
    }
}

// The pulling train is high-passed by 1 − H with its mean zeroed, copied to residual, integrated
// to a phase as in FrequencyModulate, and applied to the signal as e^(i·phase). Each transform
// here moves the signal too, which ends in the time domain as the last product needs.
bool ModSim::ApplyFrequencyPulling(const Vector<std::complex<float>>& H, Vector<float>& residual,
                                   double pull) {
    if (!m_pullingOn || m_pulling.Size() != m_N) return true;
    if (m_N < 2 || H.count != m_N / 2 + 1) return false;
    ToFrequencyDomain();
    float* p = m_pulling.Floats();
    const float* h = reinterpret_cast<const float*>(H.items);
    p[0] = 0.0f;
    p[1] = 0.0f;
    // The synthesizer loop removes the slow part of the pull.
    for (int k = 1; k < m_N / 2; ++k) {
        const float re = 1.0f - h[2 * k];
        const float im = -h[2 * k + 1];
        MultiplyInto(p + 2 * k, re, im);
        MultiplyInto(p + 2 * (m_N - k), re, -im);
    }
    ToTimeDomain();
    residual.dimension(m_N);
    for (int n = 0; n < m_N; ++n)
        residual[n] = p[2 * n];
    ToFrequencyDomain();
    const double df = BinStep();
    for (int k = 1; k < m_N / 2; ++k) {
        const float g = static_cast<float>(pull / (k * df));
        MultiplyInto(p + 2 * k, 0.0f, -g);
        MultiplyInto(p + 2 * (m_N - k), 0.0f, g);
    }
    ToTimeDomain();
    float* s = m_signal.Floats();
    for (int n = 0; n < m_N; ++n)
        MultiplyInto(s + 2 * n, std::cos(p[2 * n]), std::sin(p[2 * n]));
    return true;
}

void ModSim::GetRealPart(Vector<float>& out) {
    ToTimeDomain();
    out.dimension(m_N);
    const float* s = m_signal.Floats();
    for (int n = 0; n < m_N; ++n)
        out[n] = s[2 * n];
}

// P = period bits · samples per symbol are copied from P/2 on; the step is b·conj(a)/|a|² = b/a
// for samples one period apart. PRBS at 8 samples per symbol: P = 4088, start 2044, N = 8192, and
// references may lie in the first 8192 − 2044 − 4088 = 2060 samples.
void ModSim::GetCarrierPeriod(Vector<std::complex<float>>& period, std::complex<float>& phaseStep) {
    ToTimeDomain();
    phaseStep = std::complex<float>(1.0f, 0.0f);
    const long P = static_cast<long>(m_period) * (m_samplesPerSymbol > 0 ? m_samplesPerSymbol : 0);
    const long m = P / 2;
    // Nothing is cut with no sequence built, outside the time domain, or when start plus period
    // reaches the block's end.
    if (P <= 0 || m_domain != 1 || m_signal.Size() != m_N || m + P >= m_N) {
        period.dimension(0);
        return;
    }
    const int count = static_cast<int>(P);
    const int start = static_cast<int>(m);
    period.dimension(count);
    // A reference sample needs its partner one period later inside the block.
    const int searchable = m_N - start - count;
    float largest = 0.0f;
    int at = 0;
    for (int t = 0; t < count; ++t) {
        const std::complex<float> v = m_signal[start + t];
        period[t] = v;
        const float a = std::norm(v);
        if (t < searchable && a > largest) {
            largest = a;
            at = t;
        }
    }
    // The step is the ratio of two samples one period apart; a sample near
    // zero (an OOK gap) would make that ratio meaningless, so such a period
    // takes the ratio at its largest sample instead.
    const std::complex<float> first = m_signal[start];
    // A searchable stretch that is all zero leaves the step at 1.
    if (largest <= 0.0f) return;
    // A first sample below a millionth of the largest power counts as zero.
    const int ref = std::norm(first) < 1e-6f * largest ? start + at : start;
    const std::complex<float> a = m_signal[ref];
    const std::complex<float> b = m_signal[ref + count];
    const float d = std::norm(a);
    phaseStep = std::complex<float>((b.real() * a.real() + b.imag() * a.imag()) / d,
                                    (b.imag() * a.real() - b.real() * a.imag()) / d);
}
