#include "synth/loop_filter.h"

#include "core/exceptions.h"
#include "core/numbers/eng_numbers.h"
#include "res/string_table.h"
#include "synth/channel_frequency.h"
#include "synth/cubic_polynomial.h"
#include "synth/integration_context.h"
#include "synth/pll.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;
using cd = std::complex<double>;

// The VCO as the loop filter sees it: a sensitivity and an input capacitance.
class TestVco : public ELObject, public IVCODesign {
public:
    explicit TestVco(QELDesignContext& context) : ELObject(context, "VCO") {}
    double SensitivityAt(double) override { return kv; }
    double InputCapacitance() override { return cvco; }
    double kv = 10e6;  // Hz/V
    double cvco = 0.0; // F
};

// The loop gain without the filter, from first principles: Kpd Kvco / (N j f).
cd LoopGain(double icp, double kv, double n, double f) {
    return icp / (2 * kPi) * kv / (n * cd(0, f));
}

struct LoopRig {
    DesignFixture f;
    ELO_PLL& pll = f.Add<ELO_PLL>(kSlotPLL, false);
    TestVco& vco = f.Add<TestVco>(kSlotVCO, false);
    ELO_LoopFilterP3C& lf = f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter, false);

    void SetLoop(double icp, double kv, double n) {
        pll.m_icp.SetValue(icp, false);
        pll.m_designFreq.SetValue(868e6, false);
        f.context->GetChipConfig().pdFrequency = 868e6 / n;
        vco.kv = kv;
    }
    // A typed value, also when it equals the one shown.
    static void Type(ELDouble& p, double x) {
        p.SetValue(x, false);
        p.SetReferenceValue(x);
        p.ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
    }
    // Bandwidth, margin and last pole typed, as a user does in the first mode.
    void Design(double fc, double pm, double lastPole) {
        Type(lf.m_loopBandwidth, fc);
        Type(lf.m_phaseMargin, pm);
        Type(lf.m_lastPole, lastPole);
    }
    void Choose(int mode) {
        lf.m_specify.SelectId(mode);
        lf.m_specify.ModifyFlags(0, ELM_USER_CHOICE | ELM_USER_ACCEPTED);
        lf.UpdateParameterModes(0);
    }
    cd OpenLoop(double fHz) const { return lf.Impedance(fHz) * f.context->LoopGainFactor(fHz, pll, vco); }
};

struct LoopFilterTest : ::testing::Test, LoopRig {};

XRecalc RecalcError(ELO_LoopFilter& lf) {
    try {
        lf.Recalculate(nullptr, 1);
    } catch (const XRecalc& e) {
        return e;
    }
    return XRecalc(0, "no error");
}

TEST(CubicPolynomial, RootsOfKnownCubics) {
    // (x - 1)(x - 2)(x - 3)
    CubicPolynomial three(1, -6, 11, -6);
    ASSERT_EQ(three.Prepare(), 3);
    std::vector<double> r{three.Root(0), three.Root(1), three.Root(2)};
    std::sort(r.begin(), r.end());
    EXPECT_NEAR(r[0], 1, 1e-12);
    EXPECT_NEAR(r[1], 2, 1e-12);
    EXPECT_NEAR(r[2], 3, 1e-12);
    double x = 0;
    EXPECT_TRUE(three.PositiveRoot(x));
    EXPECT_NEAR(x, 1, 1e-12);

    // 2 (x - 2)^3: p = 0, a triple root.
    CubicPolynomial triple(2, -12, 24, -16);
    ASSERT_EQ(triple.Prepare(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(triple.Root(k), 2.0);

    // (x - 1)(x^2 + 4): one real root and the pair 0 +- 2j.
    CubicPolynomial one(1, -1, 4, -4);
    ASSERT_EQ(one.Prepare(), 1);
    EXPECT_NEAR(one.Root(0), 1, 1e-12);
    EXPECT_NEAR(one.Root(1), 0, 1e-12);
    EXPECT_NEAR(std::fabs(one.Root(2)), 2, 1e-12);

    // (x + 1)(x + 2)(x - 5): the only positive root, whichever entry holds it.
    CubicPolynomial mixed(1, -2, -13, -10);
    EXPECT_TRUE(mixed.PositiveRoot(x));
    EXPECT_NEAR(x, 5, 1e-12);
    // (x + 1)^3 and a vanishing leading term have no positive root.
    CubicPolynomial negative(1, 3, 3, 1);
    EXPECT_FALSE(negative.PositiveRoot(x));
    CubicPolynomial quadratic(0, 1, 2, 3);
    EXPECT_EQ(quadratic.Prepare(), 0);
    EXPECT_FALSE(quadratic.PositiveRoot(x));
}

TEST_F(LoopFilterTest, DefaultLastPoleWidensZeroPoleSpacing) {
    SetLoop(5e-3, 10e6, 868);
    Type(lf.m_loopBandwidth, 100e3);
    lf.Recalculate(nullptr, 1);
    EXPECT_NEAR(lf.m_phaseMargin.Value(), 45, 1e-12);
    EXPECT_NEAR(lf.m_lastPole.Value(), 1e6, 1e-6);
    const double t = std::tan((45 + (45 + std::atan(0.1) * kDeg) / 2) / kDeg);
    EXPECT_NEAR(t, 2.801, 5e-4);
    EXPECT_NEAR(lf.m_zero.Value(), 100e3 / t, 1e-6);
    EXPECT_NEAR(lf.m_pole.Value(), 100e3 * t, 1e-6);

    // Without a last pole: tan 67.5 = 2.414.
    lf.m_hasLastPole = 0;
    lf.SynthesizeZeroPole(nullptr);
    EXPECT_NEAR(lf.m_pole.Value() / 100e3, 1 + std::numbers::sqrt2, 1e-12);
    EXPECT_NEAR(100e3 / lf.m_zero.Value(), 1 + std::numbers::sqrt2, 1e-12);
}

struct LoopCase {
    double fc, pm, lastPoleFactor, icp, kv, n;
};

TEST_F(LoopFilterTest, SynthesisMeetsBandwidthAndMarginAndAnalysisGivesThemBack) {
    const LoopCase cases[] = {
        {1e3, 45, 10, 5e-3, 10e6, 900},   {10e3, 30, 5, 1e-3, 50e6, 100}, {100e3, 60, 20, 2.5e-4, 2e6, 9000},
        {300e3, 80, 50, 5e-3, 30e6, 40},  {3e3, 70, 30, 1e-4, 1e6, 2000}, {50e3, 50, 8, 1e-3, 20e6, 500},
        {200e3, 35, 6, 2e-3, 80e6, 3000}, {20e3, 75, 40, 4e-4, 5e6, 64},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fc << " Hz " << c.pm << " deg x" << c.lastPoleFactor);
        LoopRig t;
        t.SetLoop(c.icp, c.kv, c.n);
        t.Design(c.fc, c.pm, c.lastPoleFactor * c.fc);
        ASSERT_NO_THROW(t.lf.Recalculate(nullptr, 1));
        ASSERT_GE(t.lf.m_lastPole.Value(), 2 * t.lf.m_pole.Value());

        // Against the loop gain built here, not the context's.
        const cd l = t.lf.Impedance(c.fc) * LoopGain(c.icp, c.kv, c.n, c.fc);
        EXPECT_NEAR(std::abs(l), 1.0, 1e-9);
        EXPECT_NEAR(std::arg(l) * kDeg + 180, c.pm, 1e-6);
        for (ELDouble* p : {&t.lf.m_c1, &t.lf.m_c2, &t.lf.m_c3, &t.lf.m_r1, &t.lf.m_r2})
            EXPECT_GT(p->Value(), 0) << p->GetName();

        const double zero = t.lf.m_zero.Value(), pole = t.lf.m_pole.Value(), last = t.lf.m_lastPole.Value();
        t.Choose(ELO_LoopFilter::kModeParts);
        ASSERT_NO_THROW(t.lf.Recalculate(nullptr, 1));
        EXPECT_NEAR(t.lf.m_zero.Value() / zero, 1, 1e-9);
        EXPECT_NEAR(t.lf.m_pole.Value() / pole, 1, 1e-9);
        EXPECT_NEAR(t.lf.m_lastPole.Value() / last, 1, 1e-9);
        EXPECT_NEAR(t.lf.m_loopBandwidth.Value() / c.fc, 1, 1e-4);
        EXPECT_NEAR(t.lf.m_phaseMargin.Value(), c.pm, 1e-3);
    }
}

TEST_F(LoopFilterTest, OnlyAUserChoiceKeepsTheOtherModes) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    lf.m_specify.SelectId(ELO_LoopFilter::kModeParts);
    lf.Recalculate(nullptr, 1);
    EXPECT_EQ(lf.Mode(), ELO_LoopFilter::kModeBandwidth);
    EXPECT_FALSE(lf.m_zero.HasFlag(ELD_EDITABLE));

    // Typed zero and poles give the margin they make.
    Choose(ELO_LoopFilter::kModeZeroPole);
    EXPECT_TRUE(lf.m_zero.HasFlag(ELD_EDITABLE));
    lf.m_zero.SetValue(20e3, false);
    lf.m_pole.SetValue(400e3, false);
    lf.m_lastPole.SetValue(2e6, false);
    lf.Recalculate(nullptr, 1);
    EXPECT_EQ(lf.Mode(), ELO_LoopFilter::kModeZeroPole);
    const double expected = (std::atan(5.0) - std::atan(0.25) - std::atan(0.05)) * kDeg;
    EXPECT_NEAR(lf.m_phaseMargin.Value(), expected, 1e-9);
    EXPECT_NEAR(std::arg(OpenLoop(100e3)) * kDeg + 180, expected, 1e-6);
    EXPECT_NEAR(std::abs(OpenLoop(100e3)), 1, 1e-9);
}

TEST_F(LoopFilterTest, PhaseMarginAbove90IsRefusedAndNothingRecomputed) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    lf.Recalculate(nullptr, 1);
    const double zero = lf.m_zero.Value();
    EXPECT_EQ(lf.m_phaseMargin.ApplyUserValue(95, false, true), 0);
    EXPECT_EQ(lf.m_phaseMargin.Value(), 45);
    EXPECT_EQ(lf.m_zero.Value(), zero);
    EXPECT_TRUE(f.doc.GetRecalcManager()->m_changedSources.empty());
}

TEST_F(LoopFilterTest, SynthesisFailuresNameTheirCause) {
    SetLoop(5e-3, 10e6, 868);
    // A last pole at the bandwidth leaves no room for the margin.
    Design(100e3, 60, 100e3);
    XRecalc e = RecalcError(lf);
    EXPECT_EQ(e.messageId, IDS_LOOP_FILTER_ERROR);
    EXPECT_EQ(e.text, " Frequency of 'Last Pole' is too low, unable to synthesise loop filter");

    Choose(ELO_LoopFilter::kModeZeroPole);
    lf.m_zero.SetValue(50e3, false);
    lf.m_pole.SetValue(50e3, false);
    lf.m_lastPole.SetValue(1e6, false);
    e = RecalcError(lf);
    EXPECT_EQ(e.messageId, IDS_LOOP_FILTER_ERROR);
    EXPECT_EQ(e.text, " Zero Frequency must be less than pole frequencies");

    // Pole = last pole: refused before any part is set.
    lf.m_c1.SetValue(123e-12, false);
    lf.m_pole.SetValue(1e6, false);
    e = RecalcError(lf);
    EXPECT_EQ(e.messageId, IDS_LOOP_FILTER_ERROR);
    EXPECT_EQ(e.text, "Poles too close to realise circuit");
    EXPECT_EQ(lf.m_c1.Value(), 123e-12);
    EXPECT_TRUE(std::isfinite(lf.m_r2.Value()));

    // No tuning law: no loop gain.
    vco.kv = 0;
    Choose(ELO_LoopFilter::kModeBandwidth);
    Design(100e3, 45, 1e6);
    EXPECT_EQ(RecalcError(lf).messageId, IDS_ZERO_LOOP_GAIN);
}

TEST_F(LoopFilterTest, TypedPartNotPositiveIsNamed) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    lf.Recalculate(nullptr, 1);
    Choose(ELO_LoopFilter::kModeParts);
    lf.m_c2.SetValue(0, false);
    const XRecalc e = RecalcError(lf);
    EXPECT_EQ(e.messageId, IDS_LOOP_FILTER_ERROR);
    EXPECT_NE(e.text.find("'C2'"), std::string::npos) << e.text;
    EXPECT_TRUE(std::isfinite(lf.m_pole.Value()));
}

TEST_F(LoopFilterTest, VcoCapacitanceAboveNeededC3GivesTheSmallestC3) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    vco.cvco = 1e-6;
    EXPECT_EQ(RecalcError(lf).messageId, IDS_C3_NEGATIVE);
    EXPECT_EQ(lf.m_c3.Value(), ELO_LoopFilterP3C::kMinimumC3);
    EXPECT_STRNE(LoadString(IDS_C3_NEGATIVE), "xx");
}

TEST_F(LoopFilterTest, UserR2IsKeptAboveTheMinimumOnly) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    Type(lf.m_r2, 1e-3);
    lf.Recalculate(nullptr, 1);
    const double minimum = lf.m_r2.Value();
    EXPECT_GT(minimum, 1e-3);
    EXPECT_NEAR(std::abs(OpenLoop(100e3)), 1, 1e-9);

    Type(lf.m_r2, 2 * minimum);
    lf.Recalculate(nullptr, 1);
    EXPECT_EQ(lf.m_r2.Value(), 2 * minimum);
    EXPECT_TRUE(lf.m_r2.HasFlag(ELD_USER_ACCEPTED));
    EXPECT_NEAR(std::abs(OpenLoop(100e3)), 1, 1e-9);
    EXPECT_NEAR(std::arg(OpenLoop(100e3)) * kDeg + 180, 45, 1e-6);
}

TEST_F(LoopFilterTest, BuildRoundsOnceToTheChosenSeries) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    lf.Recalculate(nullptr, 1);
    lf.OnBuild();
    EXPECT_EQ(lf.Mode(), ELO_LoopFilter::kModeParts);
    const int rs = f.context->GetResistorSeries(), cs = f.context->GetCapacitorSeries();
    for (ELDouble* p : {&lf.m_r1, &lf.m_r2})
        EXPECT_DOUBLE_EQ(RoundToESeries(rs, p->Value()), p->Value()) << p->GetName();
    for (ELDouble* p : {&lf.m_c1, &lf.m_c2, &lf.m_c3})
        EXPECT_DOUBLE_EQ(RoundToESeries(cs, p->Value()), p->Value()) << p->GetName();
    // A second press does nothing.
    lf.m_c1.SetValue(1.234e-9, false);
    lf.OnBuild();
    EXPECT_EQ(lf.m_c1.Value(), 1.234e-9);
}

TEST_F(LoopFilterTest, GainAboveUnityToTheTopFailsTheSearchWithAWarning) {
    SetLoop(5e-3, 1e9, 900);
    Choose(ELO_LoopFilter::kModeParts);
    for (ELDouble* p : {&lf.m_c1, &lf.m_c2, &lf.m_c3})
        p->SetValue(1e-18, false);
    for (ELDouble* p : {&lf.m_r1, &lf.m_r2})
        p->SetValue(1, false);
    lf.m_phaseMargin.SetValue(33, false);
    lf.Recalculate(f.doc.GetRecalcManager(), 1);
    EXPECT_EQ(lf.m_loopBandwidth.Value(), 1.0);
    EXPECT_EQ(lf.m_phaseMargin.Value(), 33);
    EXPECT_NE(f.log.Text().find("Warning 113: Internal Warning: LBW failed to converge"), std::string::npos)
        << f.log.Text();
}

// The noise at node 3 from R1's and R2's 4kTR sources by nodal analysis.
double NodalNoise(double f, double c1, double c2, double c3, double r1, double r2, bool r1On, bool r2On) {
    const cd jw(0, 2 * kPi * f);
    const cd g1 = 1 / r1, g2 = 1 / r2;
    // Nodes 1, 2 (between R1 and C2), 3.
    cd y[3][3] = {{jw * c1 + g1 + g2, -g1, -g2}, {-g1, g1 + jw * c2, 0}, {-g2, 0, g2 + jw * c3}};
    // Node 3's row of the inverse: solve Y^T z = e3 (Y is symmetric).
    cd a[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            a[i][j] = y[i][j];
        a[i][3] = i == 2 ? 1.0 : 0.0;
    }
    for (int k = 0; k < 3; ++k)
        for (int i = k + 1; i < 3; ++i) {
            const cd m = a[i][k] / a[k][k];
            for (int j = k; j < 4; ++j)
                a[i][j] -= m * a[k][j];
        }
    cd z[3];
    for (int i = 2; i >= 0; --i) {
        cd s = a[i][3];
        for (int j = i + 1; j < 3; ++j)
            s -= a[i][j] * z[j];
        z[i] = s / a[i][i];
    }
    const double fourKT = 4 * 1.38e-23 * 290;
    double n = 0;
    if (r1On) n += std::norm(z[0] - z[1]) * fourKT / r1; // current source across R1
    if (r2On) n += std::norm(z[0] - z[2]) * fourKT / r2; // across R2
    return n;
}

TEST_F(LoopFilterTest, NoiseDensityMatchesNodalAnalysis) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    vco.cvco = 3e-12;
    lf.Recalculate(nullptr, 1);
    const double c1 = lf.m_c1.Value(), c2 = lf.m_c2.Value(), c3 = lf.m_c3.Value() + vco.cvco;
    const double r1 = lf.m_r1.Value(), r2 = lf.m_r2.Value();
    for (int check = 0; check < 4; ++check) {
        const bool r1On = (check & 1) == 0, r2On = (check & 2) == 0;
        lf.m_r1.ModifyFlags(ELD_CHECKED, r1On ? 0u : ELD_CHECKED);
        lf.m_r2.ModifyFlags(ELD_CHECKED, r2On ? 0u : ELD_CHECKED);
        lf.UpdateCoefficients();
        for (double fr = 100; fr <= 10e6; fr *= 1.7) {
            const double expected = NodalNoise(fr, c1, c2, c3, r1, r2, r1On, r2On);
            if (check == 3)
                EXPECT_EQ(lf.NoiseDensity(fr), 0.0);
            else
                EXPECT_NEAR(lf.NoiseDensity(fr) / expected, 1, 1e-9) << fr << " Hz, check " << check;
        }
    }
}

// The node equations C dv/dt = -G v + e1 i integrated finely by the
// classical Runge-Kutta method: the node voltages after `time` and the
// tuning voltage (node 3) averaged over it.
struct NodeSolution {
    double v[3];
    double meanV3;
    // v3 where it turned (a local extreme among the points), in order.
    std::vector<double> turns;
};
NodeSolution IntegrateNodes(const ELO_LoopFilterP3C& lf, const double start[3], double current, double time) {
    const double c[3] = {lf.m_c1Total, lf.m_c2.Value(), lf.m_c3Total};
    const double r1 = lf.m_r1.Value(), r2 = lf.m_r2.Value();
    // v1, v2, v3 and the integral of v3.
    using S = std::array<double, 4>;
    auto derivative = [&](const S& v) {
        return S{(current - (v[0] - v[1]) / r1 - (v[0] - v[2]) / r2) / c[0], (v[0] - v[1]) / (r1 * c[1]),
                 (v[0] - v[2]) / (r2 * c[2]), v[2]};
    };
    auto add = [](const S& a, const S& b, double h) {
        return S{a[0] + h * b[0], a[1] + h * b[1], a[2] + h * b[2], a[3] + h * b[3]};
    };
    S v{start[0], start[1], start[2], 0.0};
    const int steps = 200000;
    const double h = time / steps;
    std::vector<double> turns;
    double before = v[2], last = v[2];
    for (int k = 0; k < steps; ++k) {
        const S k1 = derivative(v), k2 = derivative(add(v, k1, h / 2)), k3 = derivative(add(v, k2, h / 2)),
                k4 = derivative(add(v, k3, h));
        for (int i = 0; i < 4; ++i)
            v[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
        if (k > 0 && (last - before) * (v[2] - last) < 0) turns.push_back(last);
        before = last;
        last = v[2];
    }
    return NodeSolution{{v[0], v[1], v[2]}, v[3] / time, turns};
}

// The transient step solves the node equations for the pump current held
// over it: the step's length does not matter, one long step lands where
// many short ones do, both where a fine Runge-Kutta solution does, and the
// charge the pump brings stays on the capacitors.
TEST_F(LoopFilterTest, TransientStepSolvesTheNodeEquationsWhateverItsLength) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    lf.Recalculate(nullptr, 1);
    IntegrationContext record;
    record.pumpCurrent = 1e-3;
    // A detector range wide enough that the pump never saturates here.
    record.rangeTop = 1e300;
    record.inRangeHigh = 1e300;
    record.lastInRangeVoltage = 1.0;
    int next = 2;
    lf.AssignStateIndices(&next);
    EXPECT_EQ(next, 5);
    double a[5] = {}, b[5] = {};
    lf.InitializeStates(record, a, 1.0);
    // Unequal node voltages, so that every mode of the filter moves.
    a[2] = 1.5, a[3] = 0.5, a[4] = 2.0;
    const double start[3] = {a[2], a[3], a[4]};
    const double c1 = lf.m_c1Total, c2 = lf.m_c2.Value(), c3 = lf.m_c3Total;
    auto charge = [&](const double* s) { return c1 * s[2] + c2 * s[3] + c3 * s[4]; };
    const double q0 = charge(a);
    const double span = 2e-6; // some ten of the filter's time constants
    const int steps = 1000;
    record.dt = span / steps;
    double* oldState = a;
    double* newState = b;
    double meanV3 = 0.0;
    for (int k = 1; k <= steps; ++k) {
        ASSERT_EQ(lf.StepTransient(record, newState, oldState), 1);
        meanV3 += record.meanOutputVoltage / steps;
        std::swap(oldState, newState);
    }
    EXPECT_NEAR(charge(oldState), q0 + span * record.pumpCurrent, 1e-12 * (q0 + span * record.pumpCurrent));
    EXPECT_EQ(record.outputVoltage, lf.OutputVoltage(oldState));

    const NodeSolution fine = IntegrateNodes(lf, start, record.pumpCurrent, span);
    double once[5] = {};
    std::copy_n(start, 3, once + 2);
    record.dt = span;
    double whole[5] = {};
    ASSERT_EQ(lf.StepTransient(record, whole, once), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(oldState[2 + i], fine.v[i], 1e-9) << "node " << i + 1;
        EXPECT_NEAR(whole[2 + i], fine.v[i], 1e-9) << "node " << i + 1;
    }
    EXPECT_NEAR(meanV3, fine.meanV3, 1e-9);
    EXPECT_NEAR(record.meanOutputVoltage, fine.meanV3, 1e-9);
    // A length met once (shorter than the longest kept, far from it and
    // from 0) lands there too.
    const NodeSolution third = IntegrateNodes(lf, start, record.pumpCurrent, span / 3);
    record.dt = span / 3;
    double part[5] = {};
    ASSERT_EQ(lf.StepTransient(record, part, once), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(part[2 + i], third.v[i], 1e-9) << "node " << i + 1;
    EXPECT_NEAR(record.meanOutputVoltage, third.meanV3, 1e-9);
    // A step of no length moves nothing.
    record.dt = 1e-300;
    ASSERT_EQ(lf.StepTransient(record, whole, once), 1);
    for (int i = 2; i < 5; ++i)
        EXPECT_NEAR(whole[i], once[i], 1e-15);

    // Held at the top of the range, node 1 stays at the boundary and nodes 2
    // and 3 settle toward it through R1 and R2.
    record.rangeState = IntegrationContext::kSaturatedTop;
    record.boundaryVoltage = 3.0;
    record.pumpCurrent = 1.0;
    record.dt = 1e-6;
    ASSERT_EQ(lf.StepTransient(record, whole, once), 1);
    EXPECT_EQ(whole[2], 3.0);
    const double r1 = lf.m_r1.Value(), r2 = lf.m_r2.Value();
    EXPECT_NEAR(whole[3], 3.0 + (once[3] - 3.0) * std::exp(-1e-6 / (r1 * c2)), 1e-12);
    const double tau3 = r2 * c3;
    EXPECT_NEAR(whole[4], 3.0 + (once[4] - 3.0) * std::exp(-1e-6 / tau3), 1e-12);
    EXPECT_NEAR(record.meanOutputVoltage, 3.0 + (once[4] - 3.0) * tau3 / 1e-6 * (1 - std::exp(-1e-6 / tau3)),
                1e-12);
}

// Between two step points the tuning voltage v3 turns where its rate,
// (v1 - v3) / (R2 C3'), is 0: at most once with the pump off, at most twice
// with it on. The turns the filter finds are those of a fine Runge-Kutta
// solution, and each lies within the reach it bounds them by.
TEST_F(LoopFilterTest, TheTuningVoltageTurnsWhereAFineSolutionTurns) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    lf.Recalculate(nullptr, 1);
    IntegrationContext record;
    int next = 0;
    lf.AssignStateIndices(&next);
    double state[3] = {};
    lf.InitializeStates(record, state, 1.0);
    const double span = 2e-6; // some ten of the filter's time constants
    struct Case {
        double v[3];    // V
        double current; // A
        std::size_t turns;
    } cases[] = {
        {{1.5, 0.5, 1.0}, 0.0, 1},    // rises, then falls as node 1 drains into C2
        {{1.0, 2.0, 1.2}, 0.0, 1},    // falls, then node 1 rises from C2 and lifts it
        {{1.0, 1.0, 1.2}, 0.0, 0},    // falls toward the others without a turn
        {{1.5, 0.0, 1.0}, 50e-6, 2},  // a turn, then the pump's charge lifts it again
        {{1.5, 0.0, 1.0}, 100e-6, 0}, // the pump outweighs the drain into C2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v[0]) + ", " + std::to_string(c.v[1]) + ", " + std::to_string(c.v[2]) +
                     " V, " + std::to_string(c.current) + " A");
        const NodeSolution fine = IntegrateNodes(lf, c.v, c.current, span);
        ASSERT_EQ(fine.turns.size(), c.turns);
        double turns[2] = {};
        ASSERT_EQ(lf.TuningTurns(c.v, 0, 1, 2, c.current, span, turns), static_cast<int>(c.turns));
        const double reach = lf.TurnReach(c.v, fine.v, 0, 1, 2, c.current, span);
        EXPECT_EQ(reach >= 0, c.turns > 0) << reach;
        for (std::size_t k = 0; k < c.turns; ++k) {
            EXPECT_NEAR(turns[k], fine.turns[k], 1e-9) << k;
            EXPECT_LE(std::abs(turns[k] - c.v[2]), reach) << k;
        }
    }
}

TEST(LoopFilterDesign, NewDesignOfEveryShippedChipMeetsItsBandwidth) {
    for (const auto& [name, chip] : ShippedChips()) {
        // The LXQ3687's VCO does not reach the fixture's 868 MHz channels (see the VCO's tests).
        if (name == "LXQ3687") continue;
        SCOPED_TRACE(name);
        DesignFixture f;
        auto& pll = f.Add<ELO_PLL>(kSlotPLL);
        auto& vco = f.Add<ELO_VCO>(kSlotVCO);
        f.Add<ELOFrequency>(kSlotFrequency);
        auto& lf = f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
        f.NewDesign(DesignSpec{name});
        EXPECT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
        const double fc = lf.m_loopBandwidth.Value();
        EXPECT_EQ(fc, f.context->DefaultLoopBandwidth());
        const cd l = lf.Impedance(fc) * f.context->LoopGainFactor(fc, pll, vco);
        EXPECT_NEAR(std::abs(l), 1.0, 1e-9);
        EXPECT_NEAR(std::arg(l) * kDeg + 180, 45.0, 1e-6);
    }
}

TEST_F(LoopFilterTest, RecordRoundTrips) {
    SetLoop(5e-3, 10e6, 868);
    Design(100e3, 45, 1e6);
    lf.Recalculate(nullptr, 1);
    ExpectRecordRoundTrips(lf, [&] { return std::make_unique<ELO_LoopFilterP3C>(*f.context); });
}

} // namespace
