#include "linksim/specan/fft_spectrum_analyser.h"

#include "core/network/result_display.h"
#include "core/network/results.h"
#include "linksim/specan/mod_sim.h"
#include "linksim/specan/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using FSA = FFTSpectrumAnalyser;
const double kPi = 4.0 * std::atan(1.0);

// The spectrum result with its marker companion, as the analyser object makes them.
struct SpectrumResults {
    SpectrumResults() : spectrum(1, "Spectrum", nullptr, 0), meas(new NQRealResult(10, "Meas", nullptr, 0)) {
        spectrum.AddCompanion(meas);
    }
    NQRealResult spectrum;
    NQRealResult* meas;
};

// An analyser set up for a sample step, Gaussian window.
struct Analyser {
    Analyser(double rbw, double span, double dt, int detector = FSA::kDetectorMaxHold,
             int display = FSA::kDisplayDb, double reference = 0.0) {
        fsa.SetWindowType(FSA::kWindowGaussian);
        fsa.SetRBW(rbw);
        fsa.SetSpan(span);
        fsa.ComputeNoiseBandwidth();
        fsa.SetDetector(detector);
        fsa.SetDisplay(display, reference);
        ok = fsa.Setup(&L, &h, dt, &binSpacing);
        fsa.ResetAccumulators();
    }
    FSA fsa;
    int L = 0;
    int h = 0;
    double binSpacing = 0;
    bool ok = false;
};

// A carrier of amplitude a at frequency f, one period of P samples with the
// phase step that continues it.
Vector<std::complex<float>> Carrier(double f, double dt, int P, double a, std::complex<float>& step) {
    Vector<std::complex<float>> s(P);
    for (int n = 0; n < P; ++n)
        s[n] =
            std::polar(static_cast<float>(a), static_cast<float>(std::fmod(2 * kPi * f * n * dt, 2 * kPi)));
    step = std::polar(1.0f, static_cast<float>(std::fmod(2 * kPi * f * P * dt, 2 * kPi)));
    return s;
}

TEST(FFTSpectrumAnalyser, SetupGivesTheWindowTransformAndBinNumbers) {
    const double dt = 1.0 / (512 * 9600);
    Analyser a(1000, 20000, dt);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.L, 8798);
    EXPECT_EQ(a.fsa.GetFftLength(), 16384);
    EXPECT_DOUBLE_EQ(a.binSpacing, 300.0);
    EXPECT_EQ(a.h, 33);
    EXPECT_EQ(a.fsa.GetWindow().count, 8798);
    // M = trunc(32/(span·dt)) = 7864 is below L, so L sets the length.
    EXPECT_EQ(static_cast<int>(32.0 / (20000 * dt)), 7864);
    EXPECT_NEAR(a.fsa.GetNoiseBandwidth(), 1000 * 1.9 / 1.79, 1e-9);
}

TEST(FFTSpectrumAnalyser, SetupLengthsFromPowersOfTwoAndItsLimits) {
    // dt = 1 and span 32/N0 make M = N0 exactly; RBW 0.5 a window of 4 samples.
    struct Case {
        int n0;
        bool ok;
        int N;
    };
    const Case cases[] = {{1024, true, 2048}, {8192, true, 8192}, {1 << 20, false, 0}};
    for (const Case& c : cases) {
        FSA fsa;
        fsa.SetRBW(0.5);
        fsa.SetSpan(32.0 / c.n0);
        int L = 0, h = 0;
        double spacing = 0;
        EXPECT_EQ(fsa.Setup(&L, &h, 1.0, &spacing), c.ok) << c.n0;
        if (c.ok) {
            EXPECT_EQ(fsa.GetFftLength(), c.N) << c.n0;
            EXPECT_TRUE(fsa.GetSetupError().empty());
        } else {
            EXPECT_EQ(fsa.GetFftLength(), 0);
            EXPECT_FALSE(fsa.GetSetupError().empty());
        }
    }
    // A refused set-up keeps everything of the previous one, the sample step too.
    Analyser a(1000, 20000, 1.0 / (512 * 9600));
    const double dt2 = a.fsa.GetSampleStep() * 2;
    a.fsa.SetSpan(32.0 / (1 << 20) / dt2);
    EXPECT_FALSE(a.fsa.Setup(nullptr, nullptr, dt2, nullptr));
    EXPECT_EQ(a.fsa.GetFftLength(), 16384);
    EXPECT_DOUBLE_EQ(a.fsa.GetBinSpacing(), 300.0);
    EXPECT_DOUBLE_EQ(a.fsa.GetSampleStep(), 1.0 / (512 * 9600));
    // An RBW so wide that the window would hold fewer than two samples.
    a.fsa.SetSpan(20000);
    a.fsa.SetRBW(1e9);
    EXPECT_FALSE(a.fsa.Setup(nullptr, nullptr, 1.0 / (512 * 9600), nullptr));
    EXPECT_NE(a.fsa.GetSetupError().find("RBW"), std::string::npos);
}

TEST(FFTSpectrumAnalyser, CarrierOnABinPeaksAtTheReference) {
    const double dt = 1.0 / (512 * 9600);
    struct Case {
        int display;
        double reference;
    };
    for (const Case c : {Case{FSA::kDisplayDb, 13.0}, Case{FSA::kDisplayLinear, 0.02}}) {
        for (int detector : {FSA::kDetectorMaxHold, FSA::kDetectorAverage}) {
            Analyser a(1000, 20000, dt, detector, c.display, c.reference);
            std::complex<float> step;
            const auto s = Carrier(5 * a.binSpacing, dt, a.fsa.GetFftLength(), 1.0, step);
            ASSERT_TRUE(a.fsa.ComputeTrace(s, step, 17));
            ASSERT_TRUE(a.fsa.ComputeTrace(s, step, 300));
            SpectrumResults r;
            EXPECT_EQ(a.fsa.GetSpectrum(&r.spectrum), 1);
            ASSERT_EQ(r.spectrum.m_values.count, 2 * a.h + 1);
            const double peak = r.spectrum.m_values[a.h + 5];
            if (c.display == FSA::kDisplayDb)
                EXPECT_NEAR(peak, c.reference, 0.01);
            else
                EXPECT_NEAR(20 * std::log10(peak / c.reference), 0.0, 0.01);
            EXPECT_EQ(r.spectrum.m_xLabel, "Frequency");
            EXPECT_EQ(r.spectrum.m_displayFlags & kPlotYLogarithmic,
                      c.display == FSA::kDisplayLinear ? kPlotYLogarithmic : 0);
            EXPECT_NE(r.meas->m_displayFlags & kPlotTraceHidden, 0);
        }
    }
}

// Sum over all bins and β of the window as built.
double WindowBeta(const Vector<float>& w) {
    double s1 = 0, s2 = 0;
    for (float x : w) {
        s1 += x;
        s2 += static_cast<double>(x) * x;
    }
    return w.count * s2 / (s1 * s1);
}

TEST(FFTSpectrumAnalyser, BinPowersOfAConstantEnvelopeSumToItsPowerTimesNBetaOverL) {
    const double dt = 1.0 / (512 * 9600);
    Analyser a(1000, 20000, dt, FSA::kDetectorAverage);
    const int N = a.fsa.GetFftLength();
    // A carrier between two bins, amplitude 0.5: power 0.25.
    std::complex<float> step;
    const auto s = Carrier(7.37 * a.binSpacing, dt, 3001, 0.5, step);
    ASSERT_TRUE(a.fsa.ComputeTrace(s, step, 1234)); // the window wraps around the period
    double sum = 0;
    for (float p : a.fsa.GetAverage())
        sum += p;
    const double beta = WindowBeta(a.fsa.GetWindow());
    EXPECT_NEAR(sum / (N * beta / a.L * 0.25), 1.0, 1e-4);
    // The Gaussian window as built is 1.977 bins wide for noise (the table's
    // noise factor says 1.9).
    EXPECT_NEAR(beta, 1.977, 0.002);
}

TEST(FFTSpectrumAnalyser, AdjacentChannelPowerOfACarrierInTheMainChannel) {
    const double dt = 1.0 / (64 * 9600);
    const double rbw = 300, span = 100000, spacing = 25000, width = 20000;
    Analyser a(rbw, span, dt, FSA::kDetectorMaxHold, FSA::kDisplayDb, 10.0);
    a.fsa.SetMeasurement(FSA::kMeasAdjacentChannel, 0, spacing, width);
    std::complex<float> step;
    const auto s = Carrier(3 * a.binSpacing, dt, a.fsa.GetFftLength(), 1.0, step);
    ASSERT_TRUE(a.fsa.ComputeTrace(s, step, 0));
    SpectrumResults r;
    a.fsa.GetSpectrum(&r.spectrum);
    ASSERT_TRUE(a.fsa.IsMeasValid());
    const NQRange& range = *r.spectrum.GetRange();
    int n = 0;
    for (int i = 0; i < range.GetCount(); ++i)
        if (range.ValueAt(i) > -width / 2 && range.ValueAt(i) <= width / 2) ++n;
    const double nbw = rbw * 1.9 / 1.79;
    const double beta = WindowBeta(a.fsa.GetWindow());
    const double expected = 10 + 10 * std::log10(width * a.fsa.GetFftLength() * beta / (nbw * a.L * n));
    EXPECT_NEAR(a.fsa.GetMeasResult(1), expected, 0.01);
    EXPECT_LT(a.fsa.GetMeasResult(0), expected - 60);
    EXPECT_LT(a.fsa.GetMeasResult(2), expected - 60);
    EXPECT_EQ(r.meas->m_plotParameter, 3);
    ASSERT_EQ(r.meas->m_values.count, 6);
    EXPECT_DOUBLE_EQ(r.meas->m_values[0], -spacing - width / 2);

    // Narrower span than 2·spacing + width, and field strength.
    a.fsa.SetMeasurement(FSA::kMeasAdjacentChannel, 0, 60000, width);
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_FALSE(a.fsa.IsMeasValid());
    EXPECT_EQ(a.fsa.GetMeasMessage(), "Increase span to measure %s");
    EXPECT_FALSE(r.meas->HasData());
    a.fsa.SetMeasurement(FSA::kMeasAdjacentChannel, 0, spacing, width);
    a.fsa.SetDisplay(FSA::kDisplayLinear, 1.0);
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_EQ(a.fsa.GetMeasMessage(), "Use Conducted Pwr for %s");
    a.fsa.SetMeasurement(FSA::kMeasOccupiedBandwidth, 99, 0, 0);
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_EQ(a.fsa.GetMeasMessage(), "Use Conducted Pwr for %s");
}

TEST(FFTSpectrumAnalyser, PhaseNoiseAloneShowsItsDensityTimesTheNoiseBandwidth) {
    const double dt = 1.0 / (64 * 9600);
    const double rbw = 1000, S = 1e-9;
    Analyser a(rbw, 50000, dt, FSA::kDetectorAverage, FSA::kDisplayDb, 0.0);
    Vector<float> profile(a.h);
    for (float& p : profile)
        p = static_cast<float>(S);
    a.fsa.SetNoiseProfile(profile);
    a.fsa.ResetAccumulators();
    Vector<std::complex<float>> zero(4096);
    for (int t = 0; t < 256; ++t)
        ASSERT_TRUE(a.fsa.ComputeTrace(zero, 1.0f, (t * 97) % 4096));
    SpectrumResults r;
    a.fsa.GetSpectrum(&r.spectrum);
    const double expected = 10 * std::log10(S * rbw * 1.9 / 1.79);
    double mean = 0;
    for (int i = 0; i < r.spectrum.m_values.count; ++i) {
        if (i == a.h) continue; // the carrier's own bin carries no noise
        EXPECT_NEAR(r.spectrum.m_values[i], expected, 1.5) << i;
        mean += r.spectrum.m_values[i];
    }
    mean /= 2 * a.h;
    EXPECT_NEAR(mean, expected, 0.1);
    EXPECT_LT(r.spectrum.m_values[a.h], -250);
    // Bins outside the span are never accumulated.
    const Vector<float>& avg = a.fsa.GetAverage();
    const int N = a.fsa.GetFftLength();
    EXPECT_EQ(avg[a.h + 1], 0.0f);
    EXPECT_EQ(avg[N - a.h - 1], 0.0f);
    EXPECT_GT(avg[a.h], 0.0f);
    EXPECT_GT(avg[N - a.h], 0.0f);
}

TEST(GaussianStream, MeanAndVarianceOfAMillionNumbers) {
    GaussianStream g(1);
    std::vector<float> x(1000000);
    g.Fill(x.data(), static_cast<int>(x.size()), 2.0f);
    double m = 0, v = 0;
    for (float f : x)
        m += f;
    m /= x.size();
    for (float f : x)
        v += (f - m) * (f - m);
    v /= x.size();
    EXPECT_NEAR(m, 0.0, 0.01 * 2.0);
    EXPECT_NEAR(v / 4.0, 1.0, 0.01);
    // Deterministic from the seed.
    GaussianStream again(1);
    float y[4];
    again.Fill(y, 4, 2.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(y[i], x[static_cast<std::size_t>(i)]);
}

// The 99 % bandwidth through the whole chain: the simulator's FSK signal,
// one period and its phase step, 32 averaged traces.
double OccupiedBandwidth(double BT) {
    const double Rb = 9600, h = 0.5;
    const int sps = 16;
    ModSim sim;
    EXPECT_TRUE(sim.Setup(1, Rb, sps, false));
    sim.MakeFskSequence(0, 1.0);
    if (BT > 0)
        sim.ApplyGaussian(BT);
    else
        sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    Vector<std::complex<float>> H(sim.GetN() / 2 + 1);
    for (auto& x : H)
        x = 1.0f;
    EXPECT_TRUE(sim.ApplyClosedLoopResponse(H));
    sim.FrequencyModulate(h * Rb / 2);
    Vector<std::complex<float>> period;
    std::complex<float> step;
    sim.GetCarrierPeriod(period, step);

    // A span wide enough that the skirts beyond it hold too little power to
    // move the figure's shown digits.
    Analyser a(100, 200000, 1.0 / (sps * Rb), FSA::kDetectorAverage, FSA::kDisplayDb, 0.0);
    a.fsa.SetMeasurement(FSA::kMeasOccupiedBandwidth, 99, 0, 0);
    for (int t = 0; t < 32; ++t)
        EXPECT_TRUE(a.fsa.ComputeTrace(period, step, (t * period.count) / 32));
    SpectrumResults r;
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_TRUE(a.fsa.IsMeasValid()) << a.fsa.GetMeasMessage();
    EXPECT_TRUE(r.meas->HasData());
    return a.fsa.GetMeasResult(0) / Rb;
}

TEST(FFTSpectrumAnalyser, OccupiedBandwidthOfMskAndGfsk) {
    // MSK: 99 % of the power within 1.182·Rb (closed-form MSK spectrum).
    EXPECT_NEAR(OccupiedBandwidth(0) / 1.182, 1.0, 0.01);
    EXPECT_NEAR(OccupiedBandwidth(0.5) / 1.03, 1.0, 0.015);
}

TEST(FFTSpectrumAnalyser, BandwidthMeasurementsAndTheirMessages) {
    const double dt = 1.0 / (64 * 9600);
    Analyser a(1000, 50000, dt, FSA::kDetectorMaxHold, FSA::kDisplayDb, 0.0);
    std::complex<float> step;
    const auto s = Carrier(0, dt, 4096, 1.0, step);
    ASSERT_TRUE(a.fsa.ComputeTrace(s, step, 0));
    SpectrumResults r;
    // The Gaussian window's -3 dB width, about 1.86 bins of 1/(L·dt), read
    // off points one transform bin apart.
    a.fsa.SetMeasurement(FSA::kMeasRelativeBandwidth, -3, 0, 0);
    a.fsa.GetSpectrum(&r.spectrum);
    ASSERT_TRUE(a.fsa.IsMeasValid());
    EXPECT_NEAR(a.fsa.GetMeasResult(0) * a.L * dt, 1.858, 0.1);
    ASSERT_EQ(r.meas->m_values.count, 7);
    EXPECT_EQ(r.meas->m_plotParameter, 2);
    EXPECT_NEAR(r.meas->m_values[1], -3.0, 1e-4);
    EXPECT_NEAR(r.meas->m_values[3], 0.0, 1e-4); // T + min(3, 3)

    a.fsa.SetMeasurement(FSA::kMeasAbsoluteBandwidth, -6, 0, 0);
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_TRUE(a.fsa.IsMeasValid());
    a.fsa.SetMeasurement(FSA::kMeasPeak, 0, 0, 0);
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_NEAR(a.fsa.GetMeasResult(0), 0.0, 0.01);
    EXPECT_FALSE(r.meas->HasData());

    // The spectrum never falls to the level within the span.
    a.fsa.SetMeasurement(FSA::kMeasRelativeBandwidth, -400, 0, 0);
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_FALSE(a.fsa.IsMeasValid());
    EXPECT_EQ(a.fsa.GetMeasMessage(), "Increase Span to measure %s");
    // A carrier alone: its first point already holds more than the tail share.
    a.fsa.SetMeasurement(FSA::kMeasOccupiedBandwidth, 99.9999999, 0, 0);
    a.fsa.GetSpectrum(&r.spectrum);
    EXPECT_EQ(a.fsa.GetMeasMessage(), "Decrease RBW to measure %s");
    // Percentages outside 0..100 and NaN levels end at the spectrum's ends.
    for (double p : {150.0, -50.0, std::numeric_limits<double>::quiet_NaN()}) {
        a.fsa.SetMeasurement(FSA::kMeasOccupiedBandwidth, p, 0, 0);
        a.fsa.GetSpectrum(&r.spectrum);
        if (!(p < 100)) {
            EXPECT_FALSE(a.fsa.IsMeasValid()) << p;
        }
    }
    Vector<double> nan(r.spectrum.m_values.count);
    for (double& v : nan)
        v = std::numeric_limits<double>::quiet_NaN();
    for (int kind : {FSA::kMeasRelativeBandwidth, FSA::kMeasAbsoluteBandwidth, FSA::kMeasOccupiedBandwidth,
                     FSA::kMeasAdjacentChannel}) {
        a.fsa.SetMeasurement(kind, -20, 10000, 5000);
        a.fsa.Measure(r.meas, r.spectrum.GetRange(), nan);
        EXPECT_FALSE(a.fsa.IsMeasValid() && kind != FSA::kMeasAdjacentChannel) << kind;
    }
}

// A measurement that finds no edge says what would find one: a wider span
// only where the spectrum at the span's edge still stands above the level;
// a level the spectrum never reaches names the level or the power; an
// occupied bandwidth whose first point already holds more than the tail
// share asks for a finer resolution.
TEST(FFTSpectrumAnalyser, AMissingEdgeSaysWhatWouldFindIt) {
    // Spectra in dB over -10 kHz .. +10 kHz, one point a kilohertz: a
    // triangle falling 1 dB a kilohertz from its peak, or flat.
    auto triangle = [](double peak, double centre) {
        return [=](double x) { return peak - std::abs(x - centre) / 1000; };
    };
    struct Case {
        const char* what;
        std::function<double(double)> spectrum;
        int kind;
        double parameter;
        const char* message; // empty: measured
        double width;        // when measured, Hz
    };
    const char* const kNeverReachesAbsolute =
        "%s: level above the peak\nLower Signal Level or raise the power";
    const char* const kNeverReachesRelative = "%s: level above the peak\nSet Rel. Level below 0 dB";
    const Case cases[] = {
        // Both edges inside: 6 dB down at 6 kHz either side.
        {"edges inside", triangle(0, 0), FSA::kMeasRelativeBandwidth, -6, "", 12000},
        {"edges inside, absolute", triangle(-45, 0), FSA::kMeasAbsoluteBandwidth, -48, "", 6000},
        // The whole spectrum lies below -45 dBm; the level is -36 dBm.
        {"level above the peak", triangle(-45, 0), FSA::kMeasAbsoluteBandwidth, -36, kNeverReachesAbsolute,
         0},
        {"level at the peak", triangle(-45, 0), FSA::kMeasAbsoluteBandwidth, -45, kNeverReachesAbsolute, 0},
        {"relative level at the peak", triangle(0, 0), FSA::kMeasRelativeBandwidth, 0, kNeverReachesRelative,
         0},
        {"relative level above the peak", triangle(0, 0), FSA::kMeasRelativeBandwidth, 3,
         kNeverReachesRelative, 0},
        // Peak at +6 kHz: 4 dB down at the span's right edge, the left edge at 10 dB.
        {"right edge clipped by the span", triangle(0, 6000), FSA::kMeasRelativeBandwidth, -6,
         "Increase Span to measure %s", 0},
        {"both edges clipped by the span", triangle(-20, 0), FSA::kMeasAbsoluteBandwidth, -40,
         "Increase Span to measure %s", 0},
        // 21 equal points: each holds 4.8 % of the power, above the 0.5 % tail share.
        {"first point over the tail's share", [](double) { return 0.0; }, FSA::kMeasOccupiedBandwidth, 99,
         "Decrease RBW to measure %s", 0},
    };
    NQLinearRange range(-10000, 10000, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FSA fsa;
        fsa.SetDisplay(FSA::kDisplayDb, 0);
        fsa.SetMeasurement(c.kind, c.parameter, 0, 0);
        Vector<double> values(range.GetCount());
        for (int k = 0; k < range.GetCount(); ++k)
            values[k] = c.spectrum(range.ValueAt(k));
        SpectrumResults r;
        fsa.Measure(r.meas, &range, values);
        EXPECT_EQ(fsa.GetMeasMessage(), c.message);
        EXPECT_EQ(fsa.IsMeasValid(), std::string(c.message).empty());
        if (fsa.IsMeasValid()) {
            EXPECT_NEAR(fsa.GetMeasResult(0), c.width, 1e-6);
        }
    }
}

TEST(FFTSpectrumAnalyser, RefusedTracesAndSpectraWithoutTraces) {
    const double dt = 1.0 / (64 * 9600);
    Analyser a(1000, 50000, dt);
    SpectrumResults r;
    // No trace yet: the spectrum holds no data and nothing is divided by 0.
    EXPECT_EQ(a.fsa.GetSpectrum(&r.spectrum), 1);
    EXPECT_FALSE(r.spectrum.HasData());
    FSA fresh;
    fresh.SetDisplay(FSA::kDisplayDb, 0);
    EXPECT_EQ(fresh.GetSpectrum(&r.spectrum), 1);
    EXPECT_EQ(r.spectrum.m_values.count, 0);

    Vector<std::complex<float>> empty;
    Vector<std::complex<float>> s(100);
    EXPECT_FALSE(a.fsa.ComputeTrace(empty, 1.0f, 0));
    EXPECT_FALSE(a.fsa.ComputeTrace(s, 1.0f, 100));
    EXPECT_FALSE(a.fsa.ComputeTrace(s, 1.0f, -1));
    EXPECT_FALSE(fresh.ComputeTrace(s, 1.0f, 0)); // no set-up: no transform length
    EXPECT_EQ(a.fsa.GetTracesAccumulated(), 0);
    // Detector bits 0: computed, not counted.
    a.fsa.SetDetector(0);
    EXPECT_TRUE(a.fsa.ComputeTrace(s, 1.0f, 0));
    EXPECT_EQ(a.fsa.GetTracesAccumulated(), 0);
}

TEST(FFTSpectrumAnalyser, AverageOfOneTraceEqualsMaxHoldOfOne) {
    const double dt = 1.0 / (64 * 9600);
    Analyser both(1000, 50000, dt, FSA::kDetectorMaxHold | FSA::kDetectorAverage);
    std::complex<float> step;
    const auto s = Carrier(1234.5, dt, 777, 1.0, step);
    ASSERT_TRUE(both.fsa.ComputeTrace(s, step, 5));
    const Vector<float>& m = both.fsa.GetMaxHold();
    const Vector<float>& v = both.fsa.GetAverage();
    for (int k = 0; k < m.count; ++k)
        ASSERT_EQ(m[k], v[k]) << k;
}

TEST(FFTSpectrumAnalyser, WindowResponseIsZeroDbAtTheCentre) {
    const double dt = 1.0 / (64 * 9600);
    Analyser a(1000, 20000, dt);
    NQRealResult response(2, "Window", nullptr, 0);
    EXPECT_EQ(a.fsa.ComputeWindowResponse(&response), 1);
    const int m = static_cast<int>(std::floor(4.0 * 20000 / a.binSpacing));
    ASSERT_EQ(response.m_values.count, 2 * m + 1);
    EXPECT_NEAR(response.m_values[m], 0.0, 0.01);
    EXPECT_EQ(response.m_yUnit, "dB");
    // -3 dB at half the window's 3-dB width as built (1.858 bins).
    const double step = a.binSpacing / 8;
    const double halfWidth = 0.5 * 1.858 / (a.L * dt);
    const int at = m + static_cast<int>(std::lround(halfWidth / step));
    EXPECT_NEAR(response.m_values[at], -3.0, 0.1);
}

} // namespace
