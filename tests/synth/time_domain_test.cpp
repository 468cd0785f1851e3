#include "design/design_table.h"
#include "synth/time_domain.h"

#include "chipdata/design_settings.h"
#include "core/exceptions.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "core/numbers/range.h"
#include "core/parameters/parameter_edit.h"
#include "platform/format.h"
#include "res/string_table.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"
#include "tests/synth/closed_loop_poles.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <utility>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Processor time that moves on by a fixed amount at every reading.
class ScriptedClock : public IProcessorClock {
public:
    explicit ScriptedClock(double stepMs) : m_step(stepMs) {}
    double ProcessorMilliseconds() override {
        ++readings;
        return m_now += m_step;
    }
    int readings = 0;

private:
    double m_step;
    double m_now = 0.0;
};

// The default design (as the frequency-domain tests have it) with the lock
// detect, the PLL report and the transient simulation, wired as the design
// context wires them. The transient is switched on after the design is made.
struct TimeDomainTest : ::testing::Test {
    DesignFixture f;
    ELOCrystalOsc& crystal = f.Add<ELOCrystalOsc>(kSlotCrystal);
    ELO_PLL& pll = f.Add<ELO_PLL>(kSlotPLL);
    ELO_VCO& vco = f.Add<ELO_VCO>(kSlotVCO);
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency);
    ELO_LoopFilterP3C& lf = f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
    ELO_LockDetect& ld = f.Add<ELO_LockDetect>(kSlotLockDetect);
    ELOTimeDomain& td = f.Add<ELOTimeDomain>(kSlotTimeDomain);
    PLLReport& report = f.Add<PLLReport>(kSlotReport);
    RecordingProgressDialog dialog;
    ScopedProgressDialog installed{&dialog};

    void SetUp() override {
        ConnectDesignInputs(*f.context, kSlotTimeDomain);
        MakeDesign(DesignSpec{"LXQ3683"});
    }
    void MakeDesign(const DesignSpec& spec) {
        f.NewDesign(spec);
        ASSERT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
        ASSERT_EQ(td.m_transientSim.GetSelectedId(), 1);
    }
    static void Type(ELDouble& p, double x) {
        p.SetValue(x, false);
        p.SetReferenceValue(x);
        p.ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
    }
    double Fpd() const { return f.context->GetChipConfig().pdFrequency; }
    void Run() { td.Recalculate(f.doc.GetRecalcManager(), 1); }
    // A lock time of the last run that held (0 where none).
    double Held(int i) const {
        const TransientResult& r = td.LastRun();
        return r.standing[i] == TransientResult::kHeld ? r.lockTimes[i] : 0.0;
    }
    // A run that the user cancels as soon as its progress shows (each clock
    // reading two seconds on), with the message log cleared before.
    void RunCancelledAtOnce() {
        ScriptedClock clock(2000);
        td.SetClock(&clock);
        dialog.CancelAtPump(1);
        f.log.ClearLog();
        Run();
        td.SetClock(nullptr);
    }
    XRecalc RunError() {
        try {
            Run();
        } catch (const XRecalc& e) {
            return e;
        }
        return XRecalc(0, "no error");
    }
    NQRealResult& Result(int option) {
        auto* r = dynamic_cast<NQRealResult*>(td.GetAliasedResult(option, nullptr));
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(td.ComputeResult(r, 0), 1);
        return *r;
    }
};

// The continuous loop integrated finely: the pump drives Kpd x phase error
// (A, Kpd = Icp / 2 pi) into the filter's node equations, and the VCO
// integrates its frequency into the phase. Answers the last time the
// frequency came within tolerance of the target.
double ContinuousLockTime(const ELO_LoopFilterP3C& lf, ELO_VCO& vco, double icp, double leakage, double fpd,
                          double start, double target, double tolerance, double stop) {
    const double c1 = lf.m_c1Total, c2 = lf.m_c2.Value(), c3 = lf.m_c3Total;
    const double r1 = lf.m_r1.Value(), r2 = lf.m_r2.Value();
    const double n = target / fpd;
    const double kpd = icp / kTwoPi;
    double v0 = 0.0;
    EXPECT_TRUE(vco.VoltageAt(start, &v0));
    struct State {
        double v1, v2, v3, e;
    };
    auto derivative = [&](const State& s) {
        const double i = kpd * s.e + leakage;
        const double fv = vco.FrequencyAt(s.v3);
        return State{(i - (s.v1 - s.v2) / r1 - (s.v1 - s.v3) / r2) / c1, (s.v1 - s.v2) / (r1 * c2),
                     (s.v1 - s.v3) / (r2 * c3), kTwoPi * (fpd - fv / n)};
    };
    auto add = [](const State& a, const State& b, double h) {
        return State{a.v1 + h * b.v1, a.v2 + h * b.v2, a.v3 + h * b.v3, a.e + h * b.e};
    };
    State s{v0, v0, v0, 0.0};
    const double h = 1e-9;
    double locked = 0.0;
    bool inside = false;
    for (double t = 0.0; t < stop; t += h) {
        const bool now = std::abs(vco.FrequencyAt(s.v3) - target) <= tolerance;
        if (now && !inside) locked = t;
        inside = now;
        const State k1 = derivative(s);
        const State k2 = derivative(add(s, k1, h / 2));
        const State k3 = derivative(add(s, k2, h / 2));
        const State k4 = derivative(add(s, k3, h));
        s = State{s.v1 + h / 6 * (k1.v1 + 2 * k2.v1 + 2 * k3.v1 + k4.v1),
                  s.v2 + h / 6 * (k1.v2 + 2 * k2.v2 + 2 * k3.v2 + k4.v2),
                  s.v3 + h / 6 * (k1.v3 + 2 * k2.v3 + 2 * k3.v3 + k4.v3),
                  s.e + h / 6 * (k1.e + 2 * k2.e + 2 * k3.e + k4.e)};
    }
    return inside ? locked : 0.0;
}

TEST_F(TimeDomainTest, DefaultsFollowThePDFrequencyTheBandAndTheLoop) {
    ASSERT_EQ(Fpd(), 1e6);
    const DesignSettings& s = f.context->GetSettings();
    EXPECT_DOUBLE_EQ(td.m_maxTimestep.Value(), 200e-9);
    EXPECT_EQ(td.m_oldFreq.Value(), s.firstChannelCentre);
    EXPECT_EQ(td.m_newFreq.Value(), s.lastChannelCentre);
    EXPECT_EQ(td.m_frequency.Value(), f.context->DefaultChannelFrequency());
    // Five loop time constants plus the slewing allowance of the step.
    const double b = lf.m_loopBandwidth.Value();
    const double oldF = s.firstChannelCentre, newF = s.lastChannelCentre;
    EXPECT_NEAR(td.m_stopTime.Value(), 5 / b + (newF - oldF) * 0.152 * 1e6 / (b * b * newF), 1e-15);

    // A power-on starts from the VCO at 0 V.
    td.m_lockTime.SelectId(ELOTimeDomain::kPowerOn);
    Run();
    EXPECT_NEAR(td.m_stopTime.Value(), 5 / b + (newF - vco.FrequencyAt(0)) * 0.152 * 1e6 / (b * b * newF),
                1e-15);
    // A typed Stop Time stays.
    Type(td.m_stopTime, 20e-6);
    Run();
    EXPECT_EQ(td.m_stopTime.Value(), 20e-6);
}

TEST_F(TimeDomainTest, ChannelChangeLocksAsTheContinuousLoopDoes) {
    const DesignSettings& s = f.context->GetSettings();
    ASSERT_EQ(s.firstChannelCentre, 868.05e6);
    ASSERT_EQ(s.lastChannelCentre, 869.95e6);
    // Between edges the filter is solved exactly: the step's length only
    // sets where the error is looked at, and the lock time (the first look
    // inside the band) moves by no more than a step.
    Type(td.m_stopTime, 300e-6);
    Type(td.m_maxTimestep, 12.5e-9);
    Run();
    const double finest = td.LastRun().lockTimes[TransientResult::kFreqLock1];
    ASSERT_GT(finest, 0);
    EXPECT_EQ(Held(TransientResult::kFreqLock1), finest);
    for (double step : {200e-9, 50e-9, 25e-9}) {
        Type(td.m_maxTimestep, step);
        Run();
        EXPECT_NEAR(td.LastRun().lockTimes[TransientResult::kFreqLock1], finest, step) << step;
    }
    // The continuous loop (the pump's current averaged over each reference
    // period) locks within 2 % of it: the detector samples the phase once a period.
    const double continuous = ContinuousLockTime(lf, vco, pll.m_icp.Value(), pll.m_leakage.Value(), Fpd(),
                                                 td.RunSetup().start, td.RunSetup().target, 1000.0, 300e-6);
    ASSERT_GT(continuous, 0);
    EXPECT_NEAR(finest / continuous, 1.0, 0.02) << finest << " s against " << continuous << " s";
}

TEST_F(TimeDomainTest, APowerOnSlewsUpFromTheBottomOfTheTuningLawAndLocks) {
    td.m_lockTime.SelectId(ELOTimeDomain::kPowerOn);
    Run();
    const int n = td.LastRun().time.count;
    ASSERT_GT(n, 100);
    EXPECT_EQ(td.LastRun().vcoFrequency[0], vco.FrequencyAt(1e-6));
    const double target = f.context->SnapToChannelGrid(td.m_frequency.Value());
    EXPECT_NEAR(td.LastRun().vcoFrequency[n - 1], target, 1000.0);
    EXPECT_GT(Held(TransientResult::kFreqLock1), 0);
    // While it slews the detector slips cycles: its phase error runs through
    // every value, and the output phase error stays within half a turn times N.
    double largest = 0;
    for (int i = 0; i < n; ++i) {
        ASSERT_LE(std::abs(td.LastRun().phaseError[i]), 180 * td.LastRun().divisionRatio) << i;
        largest = std::max(largest, std::abs(td.LastRun().phaseError[i]));
    }
    EXPECT_GT(largest, 170 * td.LastRun().divisionRatio);
    EXPECT_EQ(Result(ELOTimeDomain::kTransientResponse).m_label, "Power-On Transient");
    EXPECT_EQ(report.m_transientKind, ELOTimeDomain::kPowerOn);
}

TEST_F(TimeDomainTest, ResultsCarryTheWaveformsOfTheLastRun) {
    Run();
    const int n = td.LastRun().time.count;
    ASSERT_GT(n, 100);
    // The target on the synthesizer's grid.
    const double target = f.context->SnapToChannelGrid(869.95e6);
    EXPECT_EQ(td.RunSetup().target, target);
    NQRealResult& response = Result(ELOTimeDomain::kTransientResponse);
    EXPECT_EQ(response.m_label, "Channel Change Transient");
    EXPECT_EQ(response.m_xLabel, "Time");
    EXPECT_EQ(response.m_xUnit, "s");
    EXPECT_EQ(response.m_yLabel, "Frequency");
    EXPECT_EQ(response.m_yUnit, "Hz");
    EXPECT_EQ(response.m_displayFlags & 0x1000007, 0x1000007);
    ASSERT_EQ(response.GetRange()->GetCount(), n);
    EXPECT_EQ(response.m_xFirst, 0.0);
    EXPECT_EQ(response.m_xSecond, td.LastRun().time[n - 1]);
    EXPECT_EQ(response.m_values[0], f.context->SnapToChannelGrid(868.05e6));
    EXPECT_NEAR(response.m_values[n - 1], target, 10.0);

    NQRealResult& error = Result(ELOTimeDomain::kFrequencyError);
    double largest = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(error.m_values[i], std::abs(td.LastRun().vcoFrequency[i] - target) + 1e-14);
        largest = std::max(largest, error.m_values[i]);
    }
    EXPECT_EQ(error.m_ySecond, largest);
    EXPECT_EQ(error.m_yFirst, 0.1);
    EXPECT_EQ(error.m_displayFlags & 0x4d, 0x4d);

    NQRealResult& pd = Result(ELOTimeDomain::kPhaseDetectorOutput);
    EXPECT_EQ(pd.m_yUnit, "A");
    EXPECT_EQ(pd.m_displayFlags & 0xf005, 0x9005);
    // The pump drives 0 or +-Icp (plus the leakage).
    const double icp = pll.m_icp.Value(), leak = pll.m_leakage.Value();
    for (int i = 0; i < n; ++i) {
        const double x = pd.m_values[i] - leak;
        EXPECT_TRUE(x == 0 || std::abs(std::abs(x) - icp) < 1e-15) << x;
    }
    NQRealResult& phase = Result(ELOTimeDomain::kOutputPhaseError);
    EXPECT_EQ(phase.m_yFirst, -50);
    EXPECT_EQ(phase.m_ySecond, 50);
    EXPECT_EQ(Result(ELOTimeDomain::kNodeOutput).m_yLabel, "Node Voltage");
    EXPECT_EQ(Result(ELOTimeDomain::kLockDetectOutput).m_yLabel, "LD Output");
}

TEST_F(TimeDomainTest, LongRunsKeepMinimaAndMaximaShortRunsEveryPoint) {
    // 100 reference cycles at 0.1 / Fpd spacing: thinned by spacing only, and
    // the buffers hold every point of the run.
    Type(td.m_stopTime, 100e-6);
    Run();
    // Every sample but the one still open at the end.
    const int shortCount = td.LastRun().time.count;
    EXPECT_EQ(shortCount, td.LastRun().record.stepCount - 1);
    EXPECT_LT(shortCount, (10 + 4) * 100);
    for (int i = 1; i < shortCount; ++i)
        EXPECT_GT(td.LastRun().time[i], td.LastRun().time[i - 1]);
    EXPECT_GT(td.LastRun().time[shortCount - 1], 99e-6);

    // 50000 cycles: two points (minimum, maximum) per interval of T / 1000.
    Type(td.m_stopTime, 50e-3);
    Run();
    const int points = td.LastRun().time.count;
    EXPECT_GE(points, 1998);
    EXPECT_LE(points, 2000);
    EXPECT_EQ(points % 2, 0);
    for (int k = 0; 2 * k + 1 < points; ++k) {
        EXPECT_NEAR(td.LastRun().time[2 * k], k * 50e-6, 1e-15);
        EXPECT_NEAR(td.LastRun().time[2 * k + 1], k * 50e-6 + 25e-6, 1e-15);
        EXPECT_LE(td.LastRun().vcoFrequency[2 * k], td.LastRun().vcoFrequency[2 * k + 1]);
    }
}

TEST_F(TimeDomainTest, NoSimulationRunsNothingAndComputesNoResult) {
    Run();
    const int runs = td.RunCount();
    td.m_transientSim.SelectId(ELOTimeDomain::kNoSimulation);
    Run();
    EXPECT_EQ(td.RunCount(), runs);
    for (int option = 1; option <= 6; ++option) {
        auto* r = td.GetAliasedResult(option, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(td.ComputeResult(r, 0), 0) << option;
    }
    EXPECT_EQ(td.GetAliasedResult(7, nullptr), nullptr);
}

TEST_F(TimeDomainTest, ProgressShowsAfterASecondAndCancelEndsTheRunWithItsLockTimes) {
    Type(td.m_stopTime, 1e-3);
    // 600 ms of processor time per reading: the first reading (iteration 501)
    // is under a second, the second opens the dialog, the third cancels.
    ScriptedClock clock(600);
    td.SetClock(&clock);
    dialog.CancelAtPump(2);
    Run();
    EXPECT_TRUE(td.LastRun().cancelled);
    EXPECT_EQ(clock.readings, 1 + 3);
    EXPECT_EQ(dialog.Text(), "Running time simulation");
    EXPECT_EQ(dialog.Detail(), "Press Cancel or ESC to abort");
    EXPECT_FALSE(dialog.IsOpen());
    const auto& calls = dialog.Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].kind, RecordingProgressDialog::Call::Open);
    EXPECT_EQ(calls[1].kind, RecordingProgressDialog::Call::Percent);
    EXPECT_EQ(calls[2].kind, RecordingProgressDialog::Call::Pump);
    EXPECT_EQ(calls[3].kind, RecordingProgressDialog::Call::Percent);
    EXPECT_GE(calls[3].value, calls[1].value);
    EXPECT_LT(calls[3].value, 60);
    EXPECT_EQ(calls[4].value, 1);
    EXPECT_EQ(calls[5].kind, RecordingProgressDialog::Call::Close);
    // The run stopped well before its end and still handed its lock times on.
    EXPECT_LT(td.LastRun().endTime, 0.5e-3);
    EXPECT_GT(Held(TransientResult::kFreqLock1), 0);
    EXPECT_EQ(report.m_freqLock[0].valid, 1);
    EXPECT_EQ(report.m_freqLock[0].value, Held(TransientResult::kFreqLock1));
    EXPECT_EQ(report.m_stopTime, 1e-3);
    EXPECT_EQ(report.m_transientKind, ELOTimeDomain::kChannelChange);
    EXPECT_GT(td.LastRun().time.count, 0);
}

TEST_F(TimeDomainTest, AProgressPumpThatAsksForAPassDoesNotReenterTheRun) {
    Type(td.m_stopTime, 1e-3);
    ScriptedClock clock(2000);
    td.SetClock(&clock);
    NQRecalcManager* manager = f.doc.GetRecalcManager();
    int runsSeen = -1;
    bool inPass = false;
    bool asked = false;
    dialog.OnPump([&] {
        // What a posted "Recalc All" would do while the dialog pumps (once).
        if (asked) return;
        asked = true;
        const int runs = td.RunCount();
        inPass = manager->IsInPass() != 0;
        manager->Recalc(1);
        runsSeen = td.RunCount() - runs;
    });
    dialog.CancelAtPump(1);
    f.RecalcAll();
    EXPECT_TRUE(inPass);
    EXPECT_EQ(runsSeen, 0);
    EXPECT_TRUE(asked);
}

// A lock time holds once the error has stayed inside for the settling span,
// a period of the closed loop's ringing (the default loop of 45 degrees
// rings): a run that ends sooner after it hands it to the report as not
// confirmed, and no figure.
TEST_F(TimeDomainTest, ALockTimeTooCloseToTheEndIsNotConfirmed) {
    Type(td.m_stopTime, 300e-6);
    Run();
    const double lock = td.LastRun().lockTimes[TransientResult::kFreqLock1];
    ASSERT_GT(lock, 0);
    const double span = td.LastRun().settlingSpan;
    EXPECT_GT(span, 10 / Fpd());
    // The same run, ended two reference periods after the lock, then the
    // settling span after it.
    Type(td.m_stopTime, lock + 2 / Fpd());
    Run();
    EXPECT_EQ(td.LastRun().lockTimes[TransientResult::kFreqLock1], lock);
    EXPECT_EQ(td.LastRun().standing[TransientResult::kFreqLock1], TransientResult::kUnconfirmed);
    EXPECT_EQ(report.m_freqLock[0].valid, 0);
    ASSERT_TRUE(report.m_unconfirmedLockTime[0].has_value());
    EXPECT_EQ(*report.m_unconfirmedLockTime[0], lock);
    Type(td.m_stopTime, lock + span);
    Run();
    EXPECT_EQ(Held(TransientResult::kFreqLock1), lock);
    EXPECT_EQ(report.m_freqLock[0].valid, 1);
    EXPECT_FALSE(report.m_unconfirmedLockTime[0].has_value());
}

// The settling span: for each complex pair of the closed loop's poles
// (found apart from the program, tests/synth/closed_loop_poles.h) the
// shorter of its period 2 pi / omega and 20 / sigma, the longest of these;
// a loop whose poles are all real keeps three reference periods. Below
// critical damping the period is the shorter: the span is a ringing period.
TEST_F(TimeDomainTest, TheSettlingSpanIsAPeriodOfTheClosedLoopsRinging) {
    for (double margin : {30.0, 45.0, 70.0}) {
        SCOPED_TRACE(margin);
        Type(lf.m_phaseMargin, margin);
        f.RecalcAll();
        const TransientSetup setup = td.RunSetup();
        LinearLoop loop;
        loop.n = setup.target / Fpd();
        loop.icp = pll.m_icp.Value();
        loop.kv = vco.SensitivityAt(setup.target);
        loop.c1 = lf.m_c1Total, loop.c2 = lf.m_c2.Value(), loop.c3 = lf.m_c3Total;
        loop.r1 = lf.m_r1.Value(), loop.r2 = lf.m_r2.Value();
        double span = 0.0, slowest = 0.0;
        for (const std::complex<double>& x : ClosedLoopPoles(loop)) {
            if (!Rings(x)) continue;
            const double omega = std::abs(x.imag());
            span = std::max(span, std::min(kTwoPi / omega, 20 / -x.real()));
            if (slowest == 0.0 || omega < slowest) slowest = omega;
        }
        Run();
        const double expected = std::max(span, 3 / Fpd());
        EXPECT_NEAR(td.LastRun().settlingSpan, expected, 1e-9 * expected);
        EXPECT_EQ(slowest > 0, margin < 60) << "ringing";
        if (slowest > 0) {
            EXPECT_NEAR(td.LastRun().settlingSpan, kTwoPi / slowest, 1e-9 * expected);
        }
    }
}

TEST_F(TimeDomainTest, LockTimesAreWhereEachErrorLastFallsWithinItsTolerance) {
    // The default channel change keeps a point at every step: the time the
    // error of a point falls to within a tolerance, the last time it does,
    // follows from the waveforms.
    auto lastEntry = [this](const Vector<double>& values, double target, double tolerance) {
        double time = 0.0;
        for (int i = 1; i < td.LastRun().time.count; ++i)
            if (std::abs(values[i - 1] - target) > tolerance && std::abs(values[i] - target) <= tolerance)
                time = td.LastRun().time[i];
        return time;
    };
    struct Case {
        double frequency[2], phase[2];
        bool frequencyOn;
    };
    // Either tolerance may be the wider; a kind that is off finds nothing.
    for (const Case& c : {Case{{1000, 10}, {10, 1}, true}, Case{{10, 1000}, {1, 10}, true},
                          Case{{1000, 10}, {10, 1}, false}}) {
        std::copy_n(c.frequency, 2, report.m_freqLockTolerance);
        std::copy_n(c.phase, 2, report.m_phaseLockTolerance);
        report.m_freqLockEnabled = c.frequencyOn;
        Run();
        ASSERT_EQ(td.LastRun().time.count, td.LastRun().record.stepCount - 1);
        for (int k = 0; k < 2; ++k) {
            const double frequencyLock =
                lastEntry(td.LastRun().vcoFrequency, td.RunSetup().target, c.frequency[k]);
            EXPECT_GT(frequencyLock, 0);
            EXPECT_EQ(td.LastRun().lockTimes[TransientResult::kFreqLock1 + k],
                      c.frequencyOn ? frequencyLock : 0.0);
            const double phaseLock = lastEntry(td.LastRun().phaseError, 0.0, c.phase[k]);
            EXPECT_GT(phaseLock, 0);
            EXPECT_EQ(td.LastRun().lockTimes[TransientResult::kPhaseLock1 + k], phaseLock);
        }
    }
}

TEST_F(TimeDomainTest, ATypedFrequencyIsSnappedToTheGridBeforeItIsValidated) {
    const double between = 869.45e6 + 1.234;
    const double snapped = f.context->SnapToChannelGrid(between);
    ASSERT_NE(snapped, between);
    const int runs = td.RunCount();
    for (ELDouble* p : {&td.m_newFreq, &td.m_oldFreq, &td.m_frequency}) {
        EXPECT_EQ(p->ApplyUserValue(between, true, true), 1);
        EXPECT_EQ(p->Value(), snapped);
    }
    // Each accepted edit asks for a pass, which runs again.
    EXPECT_GT(td.RunCount(), runs);
}

// The run reaches only the grid within the band: a frequency beyond the
// band is held at the grid frequency nearest within it, which an edit's
// outcome says as it says any value taken as another. One inside the band
// moves to the grid without a word.
TEST_F(TimeDomainTest, AFrequencyBeyondTheBandIsHeldAtItsEdgeAndSaid) {
    td.m_transientSim.SelectId(ELOTimeDomain::kNoSimulation);
    // One channel at 915 MHz, 100 kHz wide: the band is 914.95 to 915.05 MHz.
    DesignSettings& s = f.context->GetSettings();
    s.firstChannelCentre = s.lastChannelCentre = 915e6;
    s.lowerBandEdge = 914.95e6;
    s.upperBandEdge = 915.05e6;
    // The synthesizer's grid: the PD frequency over the VCO divider and the
    // fractional modulus; the band's first and last grid frequencies.
    const double step = Fpd() / (f.context->GetChipConfig().vcoDivider * std::max(s.fractionalModulus, 1));
    const double first = std::ceil(914.95e6 / step) * step, last = std::floor(915.05e6 / step) * step;
    ASSERT_LT(first, last);
    for (ELDouble* p : {&td.m_frequency, &td.m_oldFreq, &td.m_newFreq}) {
        SCOPED_TRACE(p->RowName());
        for (const auto& [typed, held] : {std::pair{"914MHz", first}, std::pair{"916MHz", last}}) {
            const EditValue value = EditValue::Script(typed);
            const EditOutcome outcome = ApplyEdit(*p, value);
            ASSERT_TRUE(outcome.Taken()) << outcome.Words();
            EXPECT_EQ(p->Value(), held);
            EXPECT_EQ(DescribeEdit(*p, value, outcome), "\"" + p->RowName() + "\" took " +
                                                            p->FormatValue(held) +
                                                            ", the nearest it holds to " + typed);
        }
        const EditValue inside = EditValue::Script("915.0123MHz");
        const EditOutcome outcome = ApplyEdit(*p, inside);
        ASSERT_TRUE(outcome.Taken()) << outcome.Words();
        EXPECT_EQ(DescribeEdit(*p, inside, outcome), "");
        EXPECT_NEAR(p->Value(), 915.0123e6, step);
    }
}

TEST_F(TimeDomainTest, ValuesThatCannotBeSimulatedAreRefused) {
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* detail;
    } const cases[] = {
        {"typed zero step", [&] { Type(td.m_maxTimestep, 0.0); }, "Max Timestep of 0 s is not above 0"},
        {"negative step", [&] { Type(td.m_maxTimestep, -1e-9); }, "Max Timestep of -1e-09 s is not above 0"},
        {"no bandwidth", [&] { lf.m_loopBandwidth.SetValue(0.0, false); },
         "Loop Bandwidth of 0 Hz is not above 0"},
        {"no PD frequency", [&] { f.context->GetChipConfig().pdFrequency = 0.0; },
         "PD Frequency of 0 Hz is not above 0"},
        {"no start voltage", [&] { vco.m_kind = -1; }, "start frequency out of range"},
        {"narrow detector", [&] { td.StepRecord().rangeTop = 1.0; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double step = td.m_maxTimestep.Value(), bandwidth = lf.m_loopBandwidth.Value();
        const double fpd = Fpd();
        const int kind = vco.m_kind;
        c.set();
        const XRecalc e = RunError();
        EXPECT_EQ(e.messageId, IDS_TRANSIENT_FAILURE);
        if (*c.detail) {
            EXPECT_EQ(e.text, c.detail);
        } else {
            double u = 0.0;
            vco.VoltageAt(868.05e6, &u);
            EXPECT_EQ(e.text, Format("%12.6f Volts is out of Phase Detector Range", u));
        }
        td.m_maxTimestep.SetValue(step, false);
        td.m_maxTimestep.ModifyFlags(ELD_USER_VALUE, 0);
        lf.m_loopBandwidth.SetValue(bandwidth, false);
        f.context->GetChipConfig().pdFrequency = fpd;
        vco.m_kind = kind;
        td.StepRecord().rangeTop = 5.0;
        EXPECT_NO_THROW(Run());
    }
}

TEST_F(TimeDomainTest, AFailedBandwidthSearchCapsTheStopTimeWithAWarning) {
    lf.m_loopBandwidth.SetValue(1.0, false);
    RunCancelledAtOnce();
    EXPECT_DOUBLE_EQ(td.m_stopTime.Value(), 1e6 / Fpd());
    // A standing warning, said at the end of each pass while it holds.
    EXPECT_EQ(td.GetWarnings(), ELOTimeDomain::kWarnStopTimeLimited);
    EXPECT_EQ(td.ReportWarnings(), 1);
    // The title and the detail read apart.
    EXPECT_NE(f.log.Text().find("Warning 113: Internal Warning: Time Simulation - Stop Time limited to 1 s"),
              std::string::npos)
        << f.log.Text();
    EXPECT_TRUE(td.LastRun().cancelled);
}

TEST_F(TimeDomainTest, StoredRunLengthsBeyondTheRunsBoundsAreBroughtWithinThemWithAWarning) {
    // As a design file may hold them: no template limit checked these.
    Type(td.m_stopTime, 1e245);
    Type(td.m_maxTimestep, 1e-300);
    RunCancelledAtOnce();
    // 10^6 reference cycles, and steps of a hundredth of a reference period.
    EXPECT_DOUBLE_EQ(td.m_stopTime.Value(), 1e6 / Fpd());
    EXPECT_DOUBLE_EQ(td.m_maxTimestep.Value(), 0.01 / Fpd());
    EXPECT_TRUE(td.m_stopTime.HasFlag(ELD_USER_VALUE));
    EXPECT_TRUE(td.m_maxTimestep.HasFlag(ELD_USER_VALUE));
    EXPECT_EQ(td.ReportWarnings(), 1);
    EXPECT_NE(f.log.Text().find("Stop Time limited to 1 s (1e+06 reference cycles)"), std::string::npos)
        << f.log.Text();
    EXPECT_NE(f.log.Text().find("Max Timestep raised to 1e-08 s (0.01 reference cycles)"), std::string::npos)
        << f.log.Text();
    // Values within the bounds run as they are, without a word.
    Type(td.m_stopTime, 20e-6);
    Type(td.m_maxTimestep, 0.01 / Fpd());
    f.log.ClearLog();
    Run();
    EXPECT_DOUBLE_EQ(td.m_stopTime.Value(), 20e-6);
    EXPECT_DOUBLE_EQ(td.m_maxTimestep.Value(), 0.01 / Fpd());
    EXPECT_EQ(td.ReportWarnings(), 0);
    EXPECT_EQ(f.log.Text().find("Time Simulation"), std::string::npos) << f.log.Text();
    EXPECT_FALSE(td.LastRun().cancelled);
}

TEST_F(TimeDomainTest, RunLengthsThatAreNoFiniteNumbersAreOutOfBounds) {
    // However one arrives (a design file's is never taken), no such value sizes a run.
    for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(x);
        Type(td.m_stopTime, x);
        Type(td.m_maxTimestep, x);
        RunCancelledAtOnce();
        EXPECT_DOUBLE_EQ(td.m_stopTime.Value(), 1e6 / Fpd());
        EXPECT_DOUBLE_EQ(td.m_maxTimestep.Value(), 0.01 / Fpd());
        EXPECT_EQ(td.GetWarnings(), ELOTimeDomain::kWarnStopTimeLimited | ELOTimeDomain::kWarnStepRaised);
    }
    // A run handed a Stop Time that is no number takes no step.
    Type(td.m_stopTime, 20e-6);
    Type(td.m_maxTimestep, 0.2 / Fpd());
    TransientSetup setup = td.RunSetup();
    setup.stop = std::numeric_limits<double>::quiet_NaN();
    TransientRun run(setup);
    TransientResult result;
    run.Run(nullptr, result);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.time.count, 0);
}

TEST_F(TimeDomainTest, FailuresInsideTheRunStopIt) {
    // A VCO driven to or below 0 Hz.
    TransientRun run(td.RunSetup());
    run.State()[vco.m_frequencyState] = 0.0;
    try {
        run.UpdateDividerPhase(0);
        ADD_FAILURE() << "no failure";
    } catch (const XRecalc& e) {
        EXPECT_EQ(e.messageId, IDS_TRANSIENT_FAILURE);
        EXPECT_EQ(e.text, "VCO frequency out of range");
    }
    // More than 20 retries in a row.
    TransientRun retried(td.RunSetup());
    retried.Record().retryPending = 1;
    retried.Record().proposedStep = 1e-9;
    retried.Record().retryCount = 21;
    try {
        retried.Step();
        ADD_FAILURE() << "no failure";
    } catch (const XRecalc& e) {
        EXPECT_EQ(e.messageId, IDS_INTERNAL_ERROR);
        EXPECT_EQ(LoadString(e.messageId) + e.text,
                  "Error 112: Internal Error: Time Simulation - Iteration Timeout");
    }
}

// Buffers that cannot be had.
class NoMemoryRun : public TransientRun {
public:
    using TransientRun::TransientRun;

protected:
    void AllocateBuffers(int, Vector<double>* buffers[6]) override {
        buffers[0]->dimension(10);
        throw XMemError("test");
    }
};

TEST_F(TimeDomainTest, BuffersThatCannotBeHadStopTheRunAndKeepTheLastWaveforms) {
    Run();
    TransientResult last = td.LastRun();
    ASSERT_GT(last.time.count, 0);
    NoMemoryRun run(td.RunSetup());
    try {
        run.Run(nullptr, last);
        ADD_FAILURE() << "no failure";
    } catch (const XRecalc& e) {
        EXPECT_EQ(e.messageId, IDS_OUT_OF_MEMORY);
        EXPECT_EQ(e.text, "Time Simulation");
    }
    EXPECT_EQ(last.time.count, td.LastRun().time.count);
}

TEST_F(TimeDomainTest, TheDetectorSwitchesThePumpAtTheEdges) {
    TransientRun run(td.RunSetup());
    const IntegrationContext& record = run.Record();
    const double icp = pll.m_icp.Value(), leak = pll.m_leakage.Value();
    const double period = 1 / Fpd();
    // A reference edge alone starts the up current.
    run.SaveState();
    EXPECT_EQ(run.StepToEvent(2, period, 0), 1);
    EXPECT_EQ(record.pumpState, 1);
    EXPECT_EQ(run.ReferencePhase(), 0.0);
    // A second reference edge while it runs leaves it on, at Icp (no counter).
    run.SaveState();
    EXPECT_EQ(run.StepToEvent(2, 1e-9, 0), 1);
    EXPECT_EQ(record.pumpState, 1);
    EXPECT_EQ(record.pumpCurrent, icp + leak);
    // A divider edge ends it.
    run.SaveState();
    EXPECT_EQ(run.StepToEvent(1, 1e-9, 0), 1);
    EXPECT_EQ(record.pumpState, 0);
    EXPECT_EQ(run.DividerPhase(), 0.0);
    // A divider edge alone starts the down current; a reference edge ends it.
    run.SaveState();
    EXPECT_EQ(run.StepToEvent(1, 1e-9, 0), 1);
    EXPECT_EQ(record.pumpState, -1);
    EXPECT_EQ(record.pumpCurrent, -icp + leak);
    run.SaveState();
    EXPECT_EQ(run.StepToEvent(2, 1e-9, 0), 1);
    EXPECT_EQ(record.pumpState, 0);
    // A divider edge in a step that also brings a reference edge leaves an idle pump off.
    run.SetReferencePhase(kTwoPi * (1 - 0.5e-9 * Fpd()));
    run.SaveState();
    EXPECT_EQ(run.StepToEvent(1, 1e-9, 0), 1);
    EXPECT_EQ(record.pumpState, 0);
    EXPECT_EQ(record.pumpCurrent, leak);
}

TEST_F(TimeDomainTest, TheDigitalLockDetectRunsForTheDesignsDigitalKind) {
    Run();
    EXPECT_EQ(td.LastRun().record.lockDetectActive, 0);
    DesignSpec spec{"LXQ3683"};
    spec.lockDetectKind = LOCK_DETECT_DIGITAL;
    MakeDesign(spec);
    ASSERT_EQ(f.context->GetSettings().lockDetectKind, LOCK_DETECT_DIGITAL);
    EXPECT_EQ(td.LastRun().record.lockDetectActive, 1);
    // The loop settled on the old channel starts locked, and the channel
    // change's pulses never reach 100 ns: the output stays at the lock level.
    // A run recalculated later starts so too, whatever step the last one
    // ended with.
    Type(td.m_stopTime, 300e-6);
    Run();
    const Vector<double> first = td.LastRun().lockDetectOutput;
    ASSERT_GT(first.count, 0);
    EXPECT_EQ(*std::min_element(first.items, first.items + first.count), 5.0);
    EXPECT_EQ(Held(TransientResult::kLockDetectTime), 0.0);
    Run();
    const Vector<double>& again = td.LastRun().lockDetectOutput;
    ASSERT_EQ(again.count, first.count);
    EXPECT_TRUE(std::equal(first.items, first.items + first.count, again.items));

    // Started unlocked, the model holds the unlock level until five pulses
    // narrower than 20 ns in a row; one pulse per reference period, the
    // fifth ends in the fifth period.
    td.StepRecord().lockDetectOptions = 1;
    Run();
    const Vector<double>& unlocked = td.LastRun().lockDetectOutput;
    EXPECT_EQ(*std::min_element(unlocked.items, unlocked.items + unlocked.count), 0.0);
    EXPECT_EQ(unlocked[unlocked.count - 1], 5.0);
    EXPECT_GT(Held(TransientResult::kLockDetectTime), 4e-6);
    EXPECT_LT(Held(TransientResult::kLockDetectTime), 5e-6);
    EXPECT_EQ(report.m_lockDetect.valid, 1);
}

TEST_F(TimeDomainTest, RecordRoundTrips) {
    Type(td.m_stopTime, 1e-4);
    td.m_lockTime.SelectId(ELOTimeDomain::kPowerOn);
    ExpectRecordRoundTrips(td, [&] { return std::make_unique<ELOTimeDomain>(*f.context); });
}

} // namespace
