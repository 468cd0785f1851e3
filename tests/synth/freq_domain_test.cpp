#include "design/design_table.h"
#include "synth/freq_domain.h"

#include "core/exceptions.h"
#include "core/network/result_trace.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "platform/deferred_calls.h"
#include "res/string_table.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 180.0 / std::numbers::pi;
using cd = std::complex<double>;

// The default design: PLL, VCO, passive third-order filter, channel
// frequency and the analysis, wired as the design context wires them.
struct FreqDomainTest : ::testing::Test {
    DesignFixture f;
    ELOCrystalOsc& crystal = f.Add<ELOCrystalOsc>(kSlotCrystal);
    ELO_PLL& pll = f.Add<ELO_PLL>(kSlotPLL);
    ELO_VCO& vco = f.Add<ELO_VCO>(kSlotVCO);
    ELO_LoopFilterP3C& lf = f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency);
    ELOFreqDomain& fd = f.Add<ELOFreqDomain>(kSlotFreqDomain);

    void SetUp() override {
        ConnectDesignInputs(*f.context, kSlotFreqDomain);
        f.NewDesign(DesignSpec{"LXQ3683"});
        ASSERT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
    }
    static void Type(ELDouble& p, double x) {
        p.SetValue(x, false);
        p.SetReferenceValue(x);
        p.ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
    }
    // The result behind "FREQ_DOMAIN.<name>", computed from the last analysis.
    NQRealResult& Result(int option) {
        auto* r = dynamic_cast<NQRealResult*>(fd.GetAliasedResult(option, nullptr));
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(fd.ComputeResult(r, 0), 1);
        return *r;
    }
    static NQRealResult& Phase(NQRealResult& r) { return *dynamic_cast<NQRealResult*>(r.m_pNextCompanion); }
};

XRecalc RecalcError(ELOFreqDomain& fd) {
    try {
        fd.Recalculate(nullptr, 1);
    } catch (const XRecalc& e) {
        return e;
    }
    return XRecalc(0, "no error");
}

TEST_F(FreqDomainTest, OpenLoopGainIsFilterTimesLoopFactorAtEveryPoint) {
    ASSERT_GE(fd.PointCount(), 2);
    NQLogarithmicRange range;
    fd.GetAnalysisRange(range);
    // The channel frequency sets N here, the PLL's design frequency in the factor.
    const double scale = pll.m_designFreq.Value() / channel.m_frequency.Value();
    for (int i = 0; i < fd.PointCount(); ++i) {
        const double fHz = range.ValueAt(i);
        const cd expected = lf.Impedance(fHz) * f.context->LoopGainFactor(fHz, pll, vco) * scale;
        EXPECT_NEAR(std::abs(fd.OpenLoopGain(i) - expected), 0.0, 1e-9 * std::abs(expected)) << fHz;
        const cd h = expected / (1.0 + expected);
        EXPECT_NEAR(std::abs(fd.ClosedLoopGain(i) - h), 0.0, 1e-9) << fHz;
    }
}

TEST_F(FreqDomainTest, LoopGainPhaseAtCrossoverIsMarginMinus180) {
    NQRealResult& gain = Result(ELOFreqDomain::kLoopGain);
    NQRealResult& phase = Phase(gain);
    EXPECT_EQ(phase.m_y2Axis, 1);
    EXPECT_EQ(gain.m_y2Axis, 0);
    EXPECT_EQ(phase.m_yLabel, "Phase");
    EXPECT_EQ(phase.m_yUnit, "deg");
    EXPECT_EQ(gain.m_label.rfind("Open Loop Gain at ", 0), 0u);
    // Crossover between sweep points, interpolated over log frequency.
    const NQRange& range = *gain.GetRange();
    int crossings = 0;
    for (int i = 0; i + 1 < gain.m_values.count; ++i) {
        const double a = gain.m_values[i], b = gain.m_values[i + 1];
        if (a >= 0 && b < 0) {
            ++crossings;
            const double t = a / (a - b);
            const double fc =
                std::pow(10.0, std::log10(range.ValueAt(i)) +
                                   t * (std::log10(range.ValueAt(i + 1)) - std::log10(range.ValueAt(i))));
            const double atCrossover = phase.m_values[i] + t * (phase.m_values[i + 1] - phase.m_values[i]);
            EXPECT_NEAR(atCrossover, lf.m_phaseMargin.Value() - 180, 0.25);
            EXPECT_NEAR(fc / lf.m_loopBandwidth.Value(), 1.0, 0.02);
        }
    }
    EXPECT_EQ(crossings, 1);
    // The same request gets the same result, filled by the next pass.
    EXPECT_EQ(fd.GetAliasedResult(ELOFreqDomain::kLoopGain, nullptr), &gain);
}

TEST_F(FreqDomainTest, ClosedLoopAndFMResponseAddUpToOne) {
    // H + 1/(1+G) = 1 at every frequency; the FM phase is that of 1/(1+G).
    NQRealResult& h = Result(ELOFreqDomain::kRefToOutput);
    NQRealResult& e = Result(ELOFreqDomain::kModulationResponse);
    EXPECT_EQ(Phase(h).m_y2Axis, 1);
    EXPECT_EQ(Phase(e).m_y2Axis, 1);
    EXPECT_EQ(e.m_yLabel, "Modulation Response");
    ASSERT_EQ(h.m_values.count, fd.PointCount());
    for (int i = 0; i < h.m_values.count; ++i) {
        const cd hz = std::polar(std::pow(10.0, h.m_values[i] / 20), Phase(h).m_values[i] / kDeg);
        const cd ez = std::polar(std::pow(10.0, e.m_values[i] / 20), Phase(e).m_values[i] / kDeg);
        EXPECT_NEAR(std::abs(hz + ez - 1.0), 0.0, 1e-6) << i;
    }
    // Well inside the loop the output follows the reference; far outside the modulation passes.
    EXPECT_NEAR(h.m_values[0], 0.0, 0.05);
    EXPECT_NEAR(e.m_values[e.m_values.count - 1], 0.0, 0.05);
}

TEST_F(FreqDomainTest, DefaultSweepFollowsTheLoopBandwidth) {
    Type(lf.m_loopBandwidth, 100e3);
    f.RecalcAll();
    NQLogarithmicRange range;
    fd.GetAnalysisRange(range);
    EXPECT_DOUBLE_EQ(fd.m_fmin.Value(), 1e3);
    EXPECT_DOUBLE_EQ(fd.m_fmax.Value(), 1e7);
    EXPECT_EQ(fd.PointCount(), 41);
    EXPECT_EQ(range.GetCount(), 41);
}

TEST_F(FreqDomainTest, SweepChecksRefuseBeforeAnythingIsSized) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fmin, fmax, perDecade;
        const char* error; // null: passes
        int points;
    } cases[] = {
        {1e3, 1e3, 10, " Fmin must be < Fmax", 0},
        {1e4, 1e3, 10, " Fmin must be < Fmax", 0},
        {1, 1e6, 66, nullptr, 397},
        {1, 1e6, 67, " Too many points, reduce points/decade or frequency range", 0},
        {1e3, 1e4, 10.9, nullptr, 11},
        {nan, 1e6, 10, " Fmin must be > 0", 0},
        {0, 1e6, 10, " Fmin must be > 0", 0},
        {-1, 1e6, 10, " Fmin must be > 0", 0},
        {1e3, inf, 10, " Fmin must be > 0", 0},
        {1e3, 1e6, 0.5, " Pts/Decade must be at least 1", 0},
        {1e3, 1e6, nan, " Pts/Decade must be at least 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmin);
        SCOPED_TRACE(c.perDecade);
        Type(fd.m_fmin, c.fmin);
        Type(fd.m_fmax, c.fmax);
        Type(fd.m_pointsPerDecade, c.perDecade);
        const XRecalc e = RecalcError(fd);
        if (c.error) {
            EXPECT_EQ(e.messageId, IDS_BAD_FREQ_DOMAIN_DATA);
            EXPECT_EQ(e.text, c.error);
            // The last analysis goes with its range: nothing reads its
            // points over the range the refused sweep leaves (1 to 10 Hz).
            EXPECT_EQ(fd.PointCount(), 0);
            int status = 0;
            EXPECT_EQ(fd.IntegratePhaseNoise(1, 10, &status), 0.0);
            EXPECT_EQ(status, kBandOutside);
            std::complex<float> h[4];
            fd.SampleClosedLoopResponse(h, 4, 2.5);
            for (const std::complex<float>& x : h)
                EXPECT_EQ(x, std::complex<float>(1.0f, 0.0f)) << "no loop to sample";
        } else {
            EXPECT_EQ(e.messageId, 0) << e.text;
            EXPECT_EQ(fd.PointCount(), c.points);
        }
    }
}

TEST_F(FreqDomainTest, FminEditRunsAFullPassAfterTheEditAndMarksTheDocument) {
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    f.doc.SetModifiedFlag(0);
    NQLogarithmicRange range;
    fd.GetAnalysisRange(range);
    const double before = range.ValueAt(0);
    Type(fd.m_fmin, 10.0);
    EXPECT_EQ(fd.OnUpdate(ELOFreqDomain::kFmin), 1);
    EXPECT_TRUE(f.doc.IsModified());
    fd.GetAnalysisRange(range);
    EXPECT_DOUBLE_EQ(range.ValueAt(0), before) << "nothing is recomputed inside the edit";
    EXPECT_GE(calls.Flush(), 1);
    fd.GetAnalysisRange(range);
    EXPECT_DOUBLE_EQ(range.ValueAt(0), 10.0);
    EXPECT_EQ(fd.OnUpdate(7), 0);
}

TEST_F(FreqDomainTest, ResultsBeforeAnyAnalysisHoldNothing) {
    ELOFreqDomain fresh(*f.context);
    auto* r = fresh.GetAliasedResult(ELOFreqDomain::kLoopGain, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(fresh.ComputeResult(r, 0), 0);
    EXPECT_EQ(fresh.GetAliasedResult(ELOFreqDomain::kOptionCount, nullptr), nullptr);
    auto* vcoToOutput = fresh.GetAliasedResult(ELOFreqDomain::kVCOToOutput, nullptr);
    ASSERT_NE(vcoToOutput, nullptr);
    EXPECT_EQ(fd.ComputeResult(vcoToOutput, 0), 0);
}

TEST_F(FreqDomainTest, ChipNoiseInsideTheLoopIsFloorRaisedByTheDivider) {
    PhaseNoiseEntry row;
    row.offset = 100.0;
    fd.PhaseNoiseAtOffset(row);
    const double n = channel.m_frequency.Value() / f.context->GetChipConfig().pdFrequency;
    const double expected = pll.m_phaseNoiseFOM.Value() +
                            10 * std::log10(f.context->GetChipConfig().pdFrequency) + 20 * std::log10(n);
    EXPECT_NEAR(row.chip, expected, 0.01);
    // The total is the power sum of the parts.
    double sum = 0.0;
    for (double part : {row.vco, row.reference, row.chip, row.loopFilter})
        if (part != 0.0) sum += std::pow(10.0, part / 10);
    EXPECT_NEAR(row.total, 10 * std::log10(sum), 1e-9);
}

TEST_F(FreqDomainTest, OutputNoiseFollowsTheVcoFarOutAndTraceMatchesTable) {
    NQRealResult& total = Result(ELOFreqDomain::kOutputPhaseNoise);
    EXPECT_EQ(total.m_label.rfind("Phase Noise at ", 0), 0u);
    // The chain: Prescaler, Loop Filter, Chip, Ref, VCO.
    const char* names[] = {"Prescaler", "Loop Filter", "Chip", "Ref", "VCO"};
    NQRealResult* parts[5] = {};
    int i = 0;
    for (NQResult* c = total.m_pNextCompanion; c; c = c->m_pNextCompanion, ++i) {
        ASSERT_LT(i, 5);
        parts[i] = dynamic_cast<NQRealResult*>(c);
        ASSERT_NE(parts[i], nullptr);
        EXPECT_EQ(parts[i]->m_label, names[i]);
        // Neither the prescaler nor the reference (the design has no
        // reference-noise input) is modelled: their traces hold no data.
        EXPECT_EQ(parts[i]->m_state, i == 0 || i == 3 ? 0 : 1);
    }
    ASSERT_EQ(i, 5);
    // What Export Data and a batch export write: the total and the three
    // sources that are modelled, no "Ref" column.
    std::vector<std::string> columns;
    for (const TraceData& t : ResultTraces(total))
        columns.push_back(t.name);
    EXPECT_EQ(columns, (std::vector<std::string>{"Total", "Loop Filter", "Chip", "VCO"}));
    const NQRange& range = *total.GetRange();
    int checked = 0;
    for (int k = 0; k < total.m_values.count; ++k) {
        const double fHz = range.ValueAt(k);
        if (fHz >= 1e6) {
            EXPECT_NEAR(total.m_values[k], vco.GetPhaseNoise().PhaseNoiseAt(fHz), 0.05) << fHz;
            ++checked;
        }
        // The table has no reference part either ("--"), and its total is
        // the trace's.
        PhaseNoiseEntry row;
        row.offset = fHz;
        fd.PhaseNoiseAtOffset(row);
        EXPECT_EQ(row.reference, 0.0) << fHz;
        EXPECT_NEAR(row.chip, parts[2]->m_values[k], 1e-6) << fHz;
        EXPECT_NEAR(row.total, total.m_values[k], 0.01) << fHz;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(FreqDomainTest, LeakageSpursAreCurrentThroughFilterIntegratedByTheVco) {
    NQRealResult& none = Result(ELOFreqDomain::kReferenceSpurs);
    ASSERT_EQ(none.m_values.count, 21);
    for (int k = 0; k < 21; ++k)
        EXPECT_DOUBLE_EQ(none.m_values[k], k == 10 ? 0.0 : -300.0);
    const double leakage = 2e-9;
    pll.m_leakage.SetValue(leakage, false);
    fd.Recalculate(nullptr, 1);
    const double fpd = f.context->GetChipConfig().pdFrequency;
    const double kv = vco.SensitivityAt(pll.DesignFrequency());
    for (int k = 1; k <= ELOFreqDomain::kSpurCount; ++k) {
        const double fk = k * fpd;
        const double expected = 20 * std::log10(leakage * std::abs(lf.Impedance(fk)) * kv / fk);
        EXPECT_NEAR(10 * std::log10(fd.SpurPower(k)), expected, 0.01) << k;
    }
    NQRealResult& spurs = Result(ELOFreqDomain::kReferenceSpurs);
    EXPECT_DOUBLE_EQ(spurs.GetRange()->ValueAt(11), fpd);
    EXPECT_NEAR(spurs.m_values[9], 10 * std::log10(fd.SpurPower(1)), 1e-9);
}

TEST_F(FreqDomainTest, SamplingFollowsTheSweepAndItsPowerLaws) {
    NQLogarithmicRange range;
    fd.GetAnalysisRange(range);
    const int n = fd.PointCount();
    const double f0 = range.ValueAt(0), fe = range.ValueAt(n - 1);
    // Far below the sweep the loop passes the reference unchanged.
    std::complex<float> h[3];
    fd.SampleClosedLoopResponse(h, 3, f0 * 1e-4);
    for (const auto& x : h)
        EXPECT_NEAR(std::abs(x - std::complex<float>(1, 0)), 0.0, 1e-3);
    // At a sweep point the sample is the point's value; just beyond the ends the
    // power laws meet it.
    float l[1];
    fd.SamplePhaseNoise(l, 1, range.ValueAt(n / 2));
    EXPECT_NEAR(l[0] / fd.TotalNoise(n / 2), 1.0, 1e-5);
    fd.SamplePhaseNoise(l, 1, fe * 1.000001);
    EXPECT_NEAR(l[0] / fd.TotalNoise(n - 1), 1.0, 1e-4);
    fd.SamplePhaseNoise(l, 1, f0);
    EXPECT_NEAR(l[0] / fd.TotalNoise(0), 1.0, 1e-5);
    fd.SampleClosedLoopResponse(h, 1, fe * 1.000001);
    EXPECT_NEAR(std::abs(h[0]) / std::abs(fd.ClosedLoopGain(n - 1)), 1.0, 1e-3);
}

// A block of samples across the whole sweep: inside it each sample lies on
// the straight line between the two sweep points around it (found afresh
// for every sample here), where several samples share an interval near the
// top and many intervals pass between two samples near the bottom.
TEST_F(FreqDomainTest, ABlockOfSamplesLiesOnTheLineBetweenTheSweepPointsAroundEach) {
    NQLogarithmicRange range;
    fd.GetAnalysisRange(range);
    const int n = fd.PointCount();
    const double f0 = range.ValueAt(0), fe = range.ValueAt(n - 1);
    const int count = 4096;
    const double df = fe * 1.01 / count;
    std::vector<std::complex<float>> h(count);
    std::vector<float> l(count);
    fd.SampleClosedLoopResponse(h.data(), count, df);
    fd.SamplePhaseNoise(l.data(), count, df);
    int inside = 0;
    for (int s = 0; s < count; ++s) {
        const double f = (s + 1) * df;
        if (f <= f0 || f > fe) continue;
        ++inside;
        int j = 0;
        while (range.ValueAt(j + 1) < f)
            ++j;
        const double fa = range.ValueAt(j), fb = range.ValueAt(j + 1);
        const double t = (f - fa) / (fb - fa);
        const std::complex<double> g =
            fd.ClosedLoopGain(j) + t * (fd.ClosedLoopGain(j + 1) - fd.ClosedLoopGain(j));
        ASSERT_EQ(h[s], std::complex<float>(static_cast<float>(g.real()), static_cast<float>(g.imag()))) << s;
        const double x = fd.TotalNoise(j) + t * (fd.TotalNoise(j + 1) - fd.TotalNoise(j));
        ASSERT_EQ(l[s], static_cast<float>(x)) << s;
    }
    EXPECT_GT(inside, count * 9 / 10);
}

TEST_F(FreqDomainTest, SamplingBeforeAnyAnalysisGivesUnityAndNoNoise) {
    ELOFreqDomain fresh(*f.context);
    std::complex<float> h[4];
    float l[4];
    fresh.SampleClosedLoopResponse(h, 4, 1e3);
    fresh.SamplePhaseNoise(l, 4, 1e3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h[i], std::complex<float>(1, 0));
        EXPECT_EQ(l[i], 0.0f);
    }
}

// A profile over 1 Hz .. 10 MHz at 20 points a decade.
struct Profile {
    NQLogarithmicRange range{1.0, 1e7, 20};
    Vector<double> density{range.GetCount()};
    Vector<double> spurs{ELOFreqDomain::kSpurCount};
    template <class F> explicit Profile(F law) {
        for (int i = 0; i < density.count; ++i)
            density[i] = law(range.ValueAt(i));
    }
    double Integrate(double lo, double hi, bool fm, int* status, double fpd = 0.0) const {
        return IntegrateNoiseBand(range, density, density.count, spurs, fpd, lo, hi, fm, status);
    }
};

TEST(FreqDomainIntegrals, SyntheticProfilesIntegrateExactly) {
    int status = -1;
    const Profile flat([](double) { return 1e-10; });
    // Jitter of a flat -100 dBc/Hz from 10 to 100 kHz: sqrt(2 x 1e-10 x 9e4) rad.
    const double jitter = std::sqrt(2 * flat.Integrate(10e3, 100e3, false, &status)) * kDeg;
    EXPECT_NEAR(jitter, 0.2431, 5e-5);
    EXPECT_EQ(status, 0);
    // Residual FM of the same from 300 Hz to 5 kHz: sqrt(2 x 1e-10 (5000^3 - 300^3) / 3).
    const double fm = std::sqrt(2 * flat.Integrate(300, 5000, true, &status));
    EXPECT_NEAR(fm, 2.886, 5e-4);
    EXPECT_EQ(status, 0);
    // A 1/f^2 law integrates to a (1/lo - 1/hi), also between sweep points.
    const Profile slope([](double f) { return 1e-3 / (f * f); });
    EXPECT_NEAR(slope.Integrate(1234.5, 87654.0, false, &status) / (1e-3 * (1 / 1234.5 - 1 / 87654.0)), 1.0,
                1e-9);
    EXPECT_EQ(status, 0);
}

TEST(FreqDomainIntegrals, StatusBitsAndSpurTerms) {
    Profile flat([](double) { return 1e-10; });
    int status = -1;
    // Wholly outside: nothing.
    EXPECT_EQ(flat.Integrate(2e7, 3e7, false, &status), 0.0);
    EXPECT_EQ(status, kBandOutside);
    // Starting below: clipped to the first point.
    EXPECT_NEAR(flat.Integrate(0.1, 10.0, false, &status), 1e-10 * 9, 1e-20);
    EXPECT_EQ(status, kBandClippedBelow);
    // Ending above the sweep.
    flat.Integrate(1e6, 2e7, false, &status);
    EXPECT_EQ(status, kBandAboveSweep);
    // Spurs inside the band count, the tenth harmonic is the last, and a
    // band reaching beyond it ends (also with no PD frequency).
    for (int k = 0; k < flat.spurs.count; ++k)
        flat.spurs[k] = 1e-6;
    const double base = flat.Integrate(10.0, 1e7, false, &status);
    EXPECT_NEAR(flat.Integrate(10.0, 1e7, false, &status, 1e3) - base, 10 * 1e-6, 1e-12);
    EXPECT_NEAR(flat.Integrate(10.0, 2500.0, false, &status, 1e3) -
                    flat.Integrate(10.0, 2500.0, false, &status),
                2e-6, 1e-12);
    EXPECT_NEAR(std::sqrt(2 * flat.Integrate(10.0, 1500.0, true, &status, 1e3)) -
                    std::sqrt(2 * flat.Integrate(10.0, 1500.0, true, &status, 0.0)),
                std::sqrt(2 * (flat.Integrate(10.0, 1500.0, true, &status) + 1e-6 * 1e6)) -
                    std::sqrt(2 * flat.Integrate(10.0, 1500.0, true, &status)),
                1e-9);
}

TEST(FreqDomainIntegrals, FractionalSpurOffsetFollowsTheModulus) {
    struct Case {
        int modulus;
        int c;
    } cases[] = {{12, 6}, {9, 3}, {7, 1}, {8, 2}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FractionalSpurOffset(10e6, c.modulus, 1.0), 10e6 / (c.modulus * c.c)) << c.modulus;
    EXPECT_EQ(FractionalSpurOffset(10e6, 0, 1.0), 0.0);
}

TEST_F(FreqDomainTest, RecordRoundTripsAndALoadedRangeIsRebuilt) {
    ExpectRecordRoundTrips(fd, [&] { return std::make_unique<ELOFreqDomain>(*f.context); });
}

} // namespace
