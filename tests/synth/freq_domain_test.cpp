#include "synth/freq_domain.h"

#include "core/exceptions.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"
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
        fd.ConnectInputs();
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
        const cd expected = lf.Impedance(fHz) * f.context->LoopGainFactor(fHz) * scale;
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
    int last = fd.PointCount();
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
            EXPECT_EQ(fd.PointCount(), last); // the last analysis stays
        } else {
            EXPECT_EQ(e.messageId, 0) << e.text;
            EXPECT_EQ(fd.PointCount(), c.points);
            last = c.points;
        }
    }
}

TEST_F(FreqDomainTest, FminEditRunsAFullPassAndMarksTheDocument) {
    f.doc.SetModifiedFlag(0);
    Type(fd.m_fmin, 10.0);
    EXPECT_EQ(fd.OnUpdate(ELOFreqDomain::kFmin), 1);
    EXPECT_TRUE(f.doc.IsModified());
    NQLogarithmicRange range;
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

TEST_F(FreqDomainTest, RecordRoundTripsAndALoadedRangeIsRebuilt) {
    ExpectRecordRoundTrips(fd, [&] { return std::make_unique<ELOFreqDomain>(*f.context); });
}

} // namespace
