// The lock times the report prints, against a linear model of the same loop:
// the loop filter's node equations driven by the pump's average current
// Kpd x phase error, the VCO linearised at the target frequency.

#include "design/design_table.h"
#include "synth/time_domain.h"

#include "core/numbers/eng_numbers.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The loop as its transfer function sees it: G(s) = Kpd Z(s) 2 pi Kv / (s N),
// Z the passive filter C1 || (R1 + C2) || (R2 + C3) seen from the pump,
// the VCO's tuning voltage the voltage across C3.
struct LinearLoop {
    double c1, c2, c3, r1, r2; // F, ohm
    double kv;                 // Hz/V at the target
    double kpd;                // A/rad
    double leakage;            // A
    double n;                  // the target division ratio
};

struct LinearResponse {
    double frequencyLock[2] = {}; // s, 0: not within the tolerance at the end
    double phaseLock[2] = {};
    double halfRinging = 0.0; // s, half the period of the closed loop's damped ringing
};

// Half the period of the closed loop's damped ringing: pi over the imaginary
// part of its least damped complex pole pair, the poles being the roots of
// the characteristic polynomial of the state matrix below (Faddeev-LeVerrier
// for the polynomial, Durand-Kerner for its roots).
double HalfRingingPeriod(const LinearLoop& L) {
    const double a[4][4] = {
        {-(1 / L.r1 + 1 / L.r2) / L.c1, 1 / (L.r1 * L.c1), 1 / (L.r2 * L.c1), L.kpd / L.c1},
        {1 / (L.r1 * L.c2), -1 / (L.r1 * L.c2), 0, 0},
        {1 / (L.r2 * L.c3), 0, -1 / (L.r2 * L.c3), 0},
        {0, 0, -kTwoPi * L.kv / L.n, 0},
    };
    // x^4 + c[3] x^3 + c[2] x^2 + c[1] x + c[0]
    double c[5] = {0, 0, 0, 0, 1};
    double m[4][4] = {};
    for (int k = 1; k <= 4; ++k) {
        double next[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double sum = i == j ? c[5 - k] : 0.0;
                for (int l = 0; l < 4; ++l)
                    sum += a[i][l] * m[l][j];
                next[i][j] = sum;
            }
        double trace = 0;
        for (int i = 0; i < 4; ++i)
            for (int l = 0; l < 4; ++l)
                trace += a[i][l] * next[l][i];
        c[4 - k] = -trace / k;
        std::copy(&next[0][0], &next[0][0] + 16, &m[0][0]);
    }
    // The roots in the scaled variable x / s, where the coefficients are of one size.
    const double scale = std::pow(std::abs(c[0]), 0.25);
    std::complex<double> roots[4];
    for (int i = 0; i < 4; ++i)
        roots[i] = std::polar(1.0, 0.4 + 1.5 * i);
    auto poly = [&](std::complex<double> x) {
        std::complex<double> y = 1.0;
        for (int k = 3; k >= 0; --k)
            y = y * x + c[k] / std::pow(scale, 4 - k);
        return y;
    };
    for (int iteration = 0; iteration < 500; ++iteration)
        for (int i = 0; i < 4; ++i) {
            std::complex<double> d = 1.0;
            for (int j = 0; j < 4; ++j)
                if (j != i) d *= roots[i] - roots[j];
            roots[i] -= poly(roots[i]) / d;
        }
    double half = 0.0, damping = HUGE_VAL;
    for (const std::complex<double>& x : roots) {
        const std::complex<double> pole = x * scale;
        if (std::abs(pole.imag()) > 1e-6 * std::abs(pole) && -pole.real() < damping) {
            damping = -pole.real();
            half = std::numbers::pi / std::abs(pole.imag());
        }
    }
    return half;
}

// The state-space of the linear loop: node voltages u1, u2, u3 (their
// distance from the target's tuning voltage) and the detector's phase error
// e (rad), after the divider is switched at t = 0 from a loop locked `offset`
// Hz away from the target. Integrated by the classical Runge-Kutta method.
LinearResponse SimulateLinear(const LinearLoop& L, double offset, double stop,
                              const double frequencyTolerance[2], const double phaseTolerance[2]) {
    struct State {
        double u1, u2, u3, e;
    };
    auto derivative = [&L](const State& s) {
        const double i = L.kpd * s.e + L.leakage;
        return State{(i - (s.u1 - s.u2) / L.r1 - (s.u1 - s.u3) / L.r2) / L.c1, (s.u1 - s.u2) / (L.r1 * L.c2),
                     (s.u1 - s.u3) / (L.r2 * L.c3), -kTwoPi * L.kv * s.u3 / L.n};
    };
    auto add = [](const State& a, const State& b, double h) {
        return State{a.u1 + h * b.u1, a.u2 + h * b.u2, a.u3 + h * b.u3, a.e + h * b.e};
    };
    const double u0 = offset / L.kv;
    State s{u0, u0, u0, 0.0};
    const double h = 1e-9;
    LinearResponse r;
    double lastFrequency = std::abs(offset), lastPhase = 0.0;
    for (double t = 0.0; t < stop; t += h) {
        const double frequencyError = L.kv * s.u3;
        const double phaseError = std::abs(s.e * L.n * 180 / std::numbers::pi); // degrees at the output
        for (int k = 0; k < 2; ++k) {
            if (lastFrequency > frequencyTolerance[k] && std::abs(frequencyError) <= frequencyTolerance[k])
                r.frequencyLock[k] = t;
            if (std::abs(frequencyError) > frequencyTolerance[k]) r.frequencyLock[k] = 0.0;
            if (lastPhase > phaseTolerance[k] && phaseError <= phaseTolerance[k]) r.phaseLock[k] = t;
            if (phaseError > phaseTolerance[k]) r.phaseLock[k] = 0.0;
        }
        lastFrequency = std::abs(frequencyError);
        lastPhase = phaseError;
        const State k1 = derivative(s);
        const State k2 = derivative(add(s, k1, h / 2));
        const State k3 = derivative(add(s, k2, h / 2));
        const State k4 = derivative(add(s, k3, h));
        s = State{s.u1 + h / 6 * (k1.u1 + 2 * k2.u1 + 2 * k3.u1 + k4.u1),
                  s.u2 + h / 6 * (k1.u2 + 2 * k2.u2 + 2 * k3.u2 + k4.u2),
                  s.u3 + h / 6 * (k1.u3 + 2 * k2.u3 + 2 * k3.u3 + k4.u3),
                  s.e + h / 6 * (k1.e + 2 * k2.e + 2 * k3.e + k4.e)};
    }
    r.halfRinging = HalfRingingPeriod(L);
    return r;
}

// The default design of the new-design wizard: 868.0 to 868.6 MHz in
// 100 kHz channels, wired as the design wires its synthesizer.
struct LockTimesTest : ::testing::Test {
    DesignFixture f;
    ELOCrystalOsc& crystal = f.Add<ELOCrystalOsc>(kSlotCrystal);
    ELO_PLL& pll = f.Add<ELO_PLL>(kSlotPLL);
    ELO_VCO& vco = f.Add<ELO_VCO>(kSlotVCO);
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency);
    ELO_LoopFilterP3C& lf = f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
    ELO_LockDetect& ld = f.Add<ELO_LockDetect>(kSlotLockDetect);
    ELOTimeDomain& td = f.Add<ELOTimeDomain>(kSlotTimeDomain);
    PLLReport& report = f.Add<PLLReport>(kSlotReport);

    void SetUp() override { ConnectDesignInputs(*f.context, kSlotTimeDomain); }
    void MakeDesign(int lockDetectKind = LOCK_DETECT_NONE) {
        WizardChoice choice;
        choice.firstCentre = 868.05e6;
        choice.lastCentre = 868.55e6;
        choice.lockDetectKind = lockDetectKind;
        f.NewDesign(WizardDesignSettings(ShippedChip("LXQ3683"), "LXQ3683", choice));
        ASSERT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
        ASSERT_EQ(td.m_transientSim.GetSelectedId(), 1);
        ASSERT_EQ(td.m_lockTime.GetSelectedId(), ELOTimeDomain::kChannelChange);
    }
    static void Type(ELDouble& p, double x) {
        p.SetValue(x, false);
        p.SetReferenceValue(x);
        p.ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
    }
    // The loop filter designed for a phase margin, as a typed margin is.
    void DesignFor(double phaseMargin) {
        Type(lf.m_phaseMargin, phaseMargin);
        f.RecalcAll();
        ASSERT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
    }
    double Fpd() const { return f.context->GetChipConfig().pdFrequency; }
    void Run() { td.Recalculate(f.doc.GetRecalcManager(), 1); }

    LinearLoop Linear() {
        const double target = td.RunSetup().target;
        return LinearLoop{lf.m_c1Total,
                          lf.m_c2.Value(),
                          lf.m_c3Total,
                          lf.m_r1.Value(),
                          lf.m_r2.Value(),
                          vco.SensitivityAt(target),
                          pll.m_icp.Value() / kTwoPi,
                          pll.m_leakage.Value(),
                          target / Fpd()};
    }
    LinearResponse LinearRun(double stop) {
        const TransientSetup setup = td.RunSetup();
        return SimulateLinear(Linear(), setup.start - setup.target, stop, report.m_freqLockTolerance,
                              report.m_phaseLockTolerance);
    }

    // What the report prints after a label: the text up to the line's end.
    std::string Printed(const std::string& label) const {
        const std::string text = report.BuildReportText();
        const std::size_t at = text.find(label + "\t");
        if (at == std::string::npos) return "(no line " + label + ")";
        const std::size_t from = at + label.size() + 1;
        return text.substr(from, text.find(" \\par", from) - from);
    }
    // The printed lock times, frequency lock 1 and 2 then phase lock 1 and
    // 2, read back as a user reads them; each must be a time.
    std::vector<double> PrintedLockTimes() const {
        std::vector<double> times;
        for (int id = PLLReport::kFreqLock1Id; id <= PLLReport::kPhaseLock2Id; ++id) {
            std::string text = Printed(report.FigureLabel(id));
            double t = 0.0;
            int at = 0;
            EXPECT_TRUE(ParseEngineering(0, text, &t, "s", &at)) << report.FigureLabel(id) << ": " << text;
            times.push_back(t);
        }
        return times;
    }
};

const char* const kNames[] = {"frequency lock 1", "frequency lock 2", "phase lock 1", "phase lock 2"};

// Where the simulated loop departs from the linear one by more than the
// bounds below, the departure measured for the default design is allowed
// here: the filter's backward-Euler step at the default Max Timestep (about
// 3 % on the ringing tail at 45 deg), and a slower tail of the well-damped
// loops (60 and 70 deg, whose closed-loop poles are real), up to 11 % on the
// default step and 17 % on one channel at 70 deg. The detector's sampling
// does not account for the tail: the linear loop with the pump answering
// half a reference period late moves each of these times by under 1 %.
struct MarginCase {
    double margin;      // deg
    double finerTo10Hz; // (a) the 10 Hz frequency lock against half the step
    double slowTail;    // (c) share of the linear time the tail may add
    double oneChannel;  // (b) share of the linear time
};

TEST_F(LockTimesTest, EachLockTimeIsPrintedAndFollowsTheLinearLoop) {
    MakeDesign();
    const MarginCase cases[] = {{45.0, 0.04, 0.0, 0.15}, {60.0, 0.01, 0.05, 0.15}, {70.0, 0.01, 0.12, 0.20}};
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.margin);
        DesignFor(c.margin);
        const double period = 1 / Fpd();

        // (a) The default step, and the same run at half the Max Timestep.
        Run();
        const std::vector<double> printed = PrintedLockTimes();
        const double stop = td.m_stopTime.Value();
        Type(td.m_maxTimestep, td.m_maxTimestep.Value() / 2);
        Run();
        const std::vector<double> finer = PrintedLockTimes();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(printed[i], finer[i],
                        std::max((i == 1 ? c.finerTo10Hz : 0.01) * finer[i], 2 * period))
                << kNames[i];
        td.m_maxTimestep.ModifyFlags(ELD_USER_VALUE | ELD_USER_ACCEPTED, 0);

        // (c) Against the linear loop: no faster, and slower by no more
        // than the time the Stop Time allows for slewing plus half a ringing.
        const LinearResponse linear = LinearRun(std::max(stop, 1e-3));
        const TransientSetup setup = td.RunSetup();
        const double b = std::min(lf.m_loopBandwidth.Value(), Fpd());
        const double slew = std::abs(setup.target - setup.start) * 0.152 * Fpd() / (b * b * setup.target);
        const double linearTimes[4] = {linear.frequencyLock[0], linear.frequencyLock[1], linear.phaseLock[0],
                                       linear.phaseLock[1]};
        for (int i = 0; i < 4; ++i) {
            ASSERT_GT(linearTimes[i], 0) << kNames[i];
            EXPECT_LE(linearTimes[i], printed[i]) << kNames[i];
            EXPECT_LE(printed[i], linearTimes[i] * (1 + c.slowTail) + slew + linear.halfRinging) << kNames[i];
        }

        // (b) One channel: no slewing and no cycle slip, the linear loop's
        // times within 15 % or half a ringing plus three reference periods.
        Type(td.m_oldFreq, 868.05e6);
        Type(td.m_newFreq, 868.15e6);
        Run();
        const std::vector<double> step = PrintedLockTimes();
        const LinearResponse small = LinearRun(1e-3);
        const double smallTimes[4] = {small.frequencyLock[0], small.frequencyLock[1], small.phaseLock[0],
                                      small.phaseLock[1]};
        for (int i = 0; i < 4; ++i) {
            ASSERT_GT(smallTimes[i], 0) << kNames[i];
            EXPECT_NEAR(step[i], smallTimes[i],
                        std::max(c.oneChannel * smallTimes[i], small.halfRinging / 2 + 3 * period))
                << kNames[i];
        }
        for (ELDouble* p : {&td.m_oldFreq, &td.m_newFreq})
            p->ModifyFlags(ELD_USER_VALUE | ELD_USER_ACCEPTED, 0);
    }
}

// (d) The lock-detect time: printed with a lock-detect circuit, not
// available without one.
TEST_F(LockTimesTest, TheLockDetectTimeNeedsALockDetectCircuit) {
    MakeDesign();
    Run();
    EXPECT_EQ(Printed("Lock Detect Time"), "not available (no lock-detect circuit)");
    f.context->SetLockDetectKind(LOCK_DETECT_OPEN_DRAIN);
    // The open-drain output, high while the loop was locked at the old
    // channel, stays above 2.5 V through the default channel change.
    Run();
    EXPECT_EQ(Printed("Lock Detect Time"), "above 2.5 V throughout the run (lock never lost)");
    // At power-on the pump's long pulses pull it down until the loop locks.
    td.m_lockTime.SelectId(ELOTimeDomain::kPowerOn);
    Run();
    std::string text = Printed("Lock Detect Time");
    double t = 0.0;
    int at = 0;
    ASSERT_TRUE(ParseEngineering(0, text, &t, "s", &at)) << text;
    EXPECT_GT(t, 0);
    EXPECT_EQ(report.m_lockDetect.valid, 1);
}

// An open-drain output pulled up to a supply at or below the threshold never
// reads locked: the run ends once the loop's own lock times hold, rather than
// going on to its cap of reference cycles for a time that cannot come.
TEST_F(LockTimesTest, AnOutputThatCannotReachTheThresholdDoesNotHoldTheRunUp) {
    MakeDesign(LOCK_DETECT_OPEN_DRAIN);
    Run();
    const double reached = report.m_stopTime;
    ASSERT_EQ(report.m_lockDetect.valid, 0) << "above the threshold all through a channel change";
    Type(ld.m_vcc, report.m_lockDetectThreshold - 0.1);
    f.RecalcAll();
    Run();
    EXPECT_EQ(report.m_lockDetect.valid, 0);
    EXPECT_LE(report.m_stopTime, 2 * reached);
    EXPECT_LT(report.m_stopTime, 1e-3);
    for (double t : PrintedLockTimes())
        EXPECT_GT(t, 0);
    EXPECT_EQ(Printed("Lock Detect Time").rfind("not reached within the Stop Time of ", 0), 0u)
        << Printed("Lock Detect Time");
}

// A lock time the run did not reach says so, with the Stop Time it ran to.
TEST_F(LockTimesTest, ATypedStopTimeTooShortForLockSaysSo) {
    MakeDesign();
    Type(td.m_stopTime, 10e-6);
    Run();
    std::string stop;
    FormatEngineering(stop, "s", FE_SI_PREFIX, 10e-6, 4);
    EXPECT_EQ(Printed(report.FigureLabel(PLLReport::kFreqLock2Id)),
              "not reached within the Stop Time of " + stop);
    EXPECT_EQ(td.m_stopTime.Value(), 10e-6);
}

} // namespace
