// The lock times the report prints, held to an exact event-driven model of
// the same loop (tests/synth/exact_loop.h): the detector, its pump, the
// filter solved exactly between edges, the VCO's tuning law and the divider.
// A linear model of the loop (the pump's current averaged over each
// reference period) stays for what it describes: the frequency averaged
// over each reference period.

#include "design/design_table.h"
#include "synth/time_domain.h"

#include "core/network/recalc_manager.h"
#include "core/numbers/eng_numbers.h"
#include "design/design_slots.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"
#include "tests/design/study_support.h"
#include "tests/synth/closed_loop_poles.h"
#include "tests/synth/exact_loop.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kLockTimes = 4; // frequency lock 1 and 2, phase lock 1 and 2
const char* const kNames[kLockTimes] = {"frequency lock 1", "frequency lock 2", "phase lock 1",
                                        "phase lock 2"};

// The errors of a run as seen at a sequence of times: the frequency error
// (Hz) and the output phase error (degrees) at each.
struct Trace {
    std::vector<double> time, frequencyError, phaseError;
    const std::vector<double>& Error(int lockTime) const {
        return lockTime < 2 ? frequencyError : phaseError;
    }
};

// The times an error came within a tolerance (from beyond it at the look
// before); the last of them is the lock time when the error is still inside
// at the end.
std::vector<double> BandEntries(const Trace& trace, int lockTime, double tolerance) {
    const std::vector<double>& e = trace.Error(lockTime);
    std::vector<double> entries;
    for (std::size_t i = 1; i < e.size(); ++i)
        if (std::abs(e[i - 1]) > tolerance && std::abs(e[i]) <= tolerance) entries.push_back(trace.time[i]);
    return entries;
}

// Whether a lock time is well set: the largest error of each reference
// period (ripple included) has its ringing peaks (local maxima over the
// periods) at least 5 % away from the band, the last peak outside it above
// 1.05 tolerance and every peak after the final entry below 0.95: then a
// change of a few per cent in the error's size cannot move the final entry
// by half a ringing period.
bool WellSet(const Trace& trace, int lockTime, double tolerance, double fpd, std::string* why) {
    const std::vector<double>& e = trace.Error(lockTime);
    std::vector<double> largest;
    for (std::size_t i = 0; i < e.size(); ++i) {
        const auto period = static_cast<std::size_t>(trace.time[i] * fpd);
        if (period >= largest.size()) largest.resize(period + 1, 0.0);
        largest[period] = std::max(largest[period], std::abs(e[i]));
    }
    for (std::size_t k = 1; k + 1 < largest.size(); ++k) {
        const double peak = largest[k];
        if (peak > largest[k - 1] && peak >= largest[k + 1] && peak > 0.95 * tolerance &&
            peak < 1.05 * tolerance) {
            *why = "a ringing peak of " + std::to_string(peak / tolerance) + " tolerance at " +
                   std::to_string(k / fpd * 1e6) + " us";
            return false;
        }
    }
    return true;
}

// The loop a run of the transient sets up, as the exact model takes it.
ExactLoopParts ExactParts(ELOTimeDomain& td, ELO_LoopFilterP3C& lf, ELO_VCO& vco) {
    const TransientSetup setup = td.RunSetup();
    ExactLoopParts p;
    p.c1 = lf.m_c1Total;
    p.c2 = lf.m_c2.Value();
    p.c3 = lf.m_c3Total;
    p.r1 = lf.m_r1.Value();
    p.r2 = lf.m_r2.Value();
    p.icp = setup.record.icp;
    p.leakage = setup.record.leakage;
    p.fpd = setup.fpd;
    p.n = setup.target / setup.fpd;
    const NQInterpolatingTable* table = vco.GetTuningTable();
    EXPECT_EQ(vco.m_kind, VCO_LAW_TABLE);
    EXPECT_EQ(table->GetMode(), NQInterpolatingTable::kModeLinear);
    EXPECT_EQ(table->GetClamp(), 0);
    for (int i = 0; i < table->GetCount(); ++i) {
        p.lawV.push_back(table->GetX()[i]);
        p.lawF.push_back(table->GetY()[i]);
    }
    return p;
}

// The exact model of the loop the run sets up, at rest where the run starts.
ExactLoop ExactFor(ELOTimeDomain& td, ELO_LoopFilterP3C& lf, ELO_VCO& vco) {
    const TransientSetup setup = td.RunSetup();
    double v0 = 1e-6; // a power-on starts from (almost) 0 V
    if (!setup.powerOn) {
        EXPECT_TRUE(vco.VoltageAt(setup.start, &v0));
    }
    ExactLoop loop(ExactParts(td, lf, vco), v0);
    // The model's law is the VCO's, also beyond the table's ends.
    for (double v : {0.0, 0.1, 0.6, 1.2, 1.3, 2.4, 3.0})
        EXPECT_NEAR(loop.LawAt(v), vco.FrequencyAt(v), 1e-3) << v;
    return loop;
}

// The exact loop run to `stop`, looked at every eighth of a reference
// period and at every edge.
Trace ExactTraceFor(ELOTimeDomain& td, ELO_LoopFilterP3C& lf, ELO_VCO& vco, double stop) {
    ExactLoop loop = ExactFor(td, lf, vco);
    const double target = td.RunSetup().target;
    Trace trace;
    // The pump node stays within the detector's range (0.001 to 4.999 V
    // inside its tolerance) once the pump has lifted it there: the
    // program would hold it at a limit, which the model leaves out.
    bool inRange = false;
    double lowest = 5.0, highest = 0.0;
    loop.AdvanceTo(stop, [&](const ExactLoop& l) {
        trace.time.push_back(l.Time());
        trace.frequencyError.push_back(l.Frequency() - target);
        trace.phaseError.push_back(l.OutputPhaseError());
        inRange = inRange || l.Voltage(0) > 0.001;
        if (inRange) lowest = std::min(lowest, l.Voltage(0)), highest = std::max(highest, l.Voltage(0));
    });
    EXPECT_GT(lowest, 0.001);
    EXPECT_LT(highest, 4.999);
    return trace;
}

// The default design of the new-design wizard ("default": 868.0 to
// 868.6 MHz in 100 kHz channels, LXQ3683, FSK at 9600 bit/s), at a PD
// frequency of 1 or 20 MHz, wired as the design wires its synthesizer.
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
    void MakeDesign(double pd = 1e6, int lockDetectKind = LOCK_DETECT_NONE) {
        WizardChoice choice;
        choice.firstCentre = 868.05e6;
        choice.lastCentre = 868.55e6;
        choice.crystal = pd > 10e6 ? 20e6 : 10e6;
        choice.setupFrequency = pd;
        choice.lockDetectKind = lockDetectKind;
        f.NewDesign(WizardDesignSettings(ShippedChip("LXQ3683"), "LXQ3683", choice));
        ASSERT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
        ASSERT_EQ(Fpd(), pd);
        ASSERT_EQ(td.m_transientSim.GetSelectedId(), 1);
        ASSERT_EQ(td.m_lockTime.GetSelectedId(), ELOTimeDomain::kChannelChange);
    }
    static void Type(ELDouble& p, double x) {
        p.SetValue(x, false);
        p.SetReferenceValue(x);
        p.ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
    }
    static void Untype(ELDouble& p) { p.ModifyFlags(ELD_USER_VALUE | ELD_USER_ACCEPTED, 0); }
    // The loop filter designed for a phase margin, as a typed margin is.
    void DesignFor(double phaseMargin) {
        Type(lf.m_phaseMargin, phaseMargin);
        f.RecalcAll();
        ASSERT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
    }
    double Fpd() const { return f.context->GetChipConfig().pdFrequency; }
    void Run() { td.Recalculate(f.doc.GetRecalcManager(), 1); }

    // What the report prints after a label: the text up to the line's end.
    std::string Printed(const std::string& label) const {
        const std::string text = report.BuildReportText();
        const std::size_t at = text.find(label + "\t");
        if (at == std::string::npos) return "(no line " + label + ")";
        const std::size_t from = at + label.size() + 1;
        return text.substr(from, text.find(" \\par", from) - from);
    }
    std::string PrintedLockTime(int k) const {
        return Printed(report.FigureLabel(PLLReport::kFreqLock1Id + k));
    }
    // The printed lock times, frequency lock 1 and 2 then phase lock 1 and
    // 2, read back as a user reads them; each must be a time.
    std::vector<double> PrintedLockTimes() const {
        std::vector<double> times;
        for (int k = 0; k < kLockTimes; ++k) {
            std::string text = PrintedLockTime(k);
            double t = 0.0;
            int at = 0;
            EXPECT_TRUE(ParseEngineering(0, text, &t, "s", &at)) << kNames[k] << ": " << PrintedLockTime(k);
            times.push_back(t);
        }
        return times;
    }
    double Tolerance(int k) const {
        return k < 2 ? report.m_freqLockTolerance[k] : report.m_phaseLockTolerance[k - 2];
    }

    ExactLoopParts Parts() { return ExactParts(td, lf, vco); }
    ExactLoop Exact() { return ExactFor(td, lf, vco); }
    Trace ExactTrace(double stop) { return ExactTraceFor(td, lf, vco, stop); }
};

// A row of the table: PD frequency, phase margin, and the run.
struct Row {
    double pd;     // Hz
    double margin; // degrees
    enum Kind { kOneChannel, kDefaultStep, kPowerOn } kind;
};

std::string RowName(const Row& r) {
    const char* kinds[] = {"one channel", "default step", "power-on"};
    return std::to_string(static_cast<int>(r.pd / 1e6)) + " MHz, " +
           std::to_string(static_cast<int>(r.margin)) + " deg, " + kinds[r.kind];
}

// At the default Max Timestep, on the calculated Stop Time, each printed
// lock time is the exact loop's within 1 % or two reference periods, for
// loops whose error enters each band cleanly (which the test makes sure of).
TEST_F(LockTimesTest, PrintedLockTimesAreThoseOfTheExactLoop) {
    const Row rows[] = {
        {1e6, 45, Row::kOneChannel},   {1e6, 45, Row::kDefaultStep},  {1e6, 60, Row::kOneChannel},
        {1e6, 60, Row::kDefaultStep},  {1e6, 70, Row::kOneChannel},   {1e6, 70, Row::kDefaultStep},
        {1e6, 45, Row::kPowerOn},      {20e6, 45, Row::kOneChannel},  {20e6, 45, Row::kDefaultStep},
        {20e6, 60, Row::kOneChannel},  {20e6, 60, Row::kDefaultStep}, {20e6, 70, Row::kOneChannel},
        {20e6, 70, Row::kDefaultStep}, {20e6, 45, Row::kPowerOn},
    };
    double pd = 0.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(RowName(row));
        if (row.pd != pd) {
            td.m_lockTime.SelectId(ELOTimeDomain::kChannelChange);
            ASSERT_NO_FATAL_FAILURE(MakeDesign(row.pd));
            pd = row.pd;
        }
        ASSERT_NO_FATAL_FAILURE(DesignFor(row.margin));
        td.m_lockTime.SelectId(row.kind == Row::kPowerOn ? ELOTimeDomain::kPowerOn
                                                         : ELOTimeDomain::kChannelChange);
        Untype(td.m_oldFreq);
        Untype(td.m_newFreq);
        if (row.kind == Row::kOneChannel) {
            Type(td.m_oldFreq, 868.05e6);
            Type(td.m_newFreq, 868.15e6);
        }
        Untype(td.m_maxTimestep);
        Untype(td.m_stopTime);
        Run();
        ASSERT_DOUBLE_EQ(td.m_maxTimestep.Value(), 0.2 / Fpd());
        const std::vector<double> printed = PrintedLockTimes();
        // Run on past the Stop Time: an error that leaves its band after the
        // run ended would show that the run confirmed its lock time too soon.
        const Trace exact = ExactTrace(1.25 * report.m_stopTime);
        for (int k = 0; k < kLockTimes; ++k) {
            SCOPED_TRACE(kNames[k]);
            std::string why;
            EXPECT_TRUE(WellSet(exact, k, Tolerance(k), Fpd(), &why)) << why;
            const std::vector<double> entries = BandEntries(exact, k, Tolerance(k));
            ASSERT_FALSE(entries.empty());
            const double lock = entries.back();
            EXPECT_NEAR(printed[k], lock, std::max(0.01 * lock, 2 / Fpd()));
        }
    }
}

// The default design at 20 MHz with a low phase margin rings for a long
// time: on its calculated Stop Time the run goes on until each error has
// stayed inside its band for a period of that ringing, and each lock time
// is then the one a long typed run finds.
TEST_F(LockTimesTest, OnTheCalculatedStopTimeEachLockTimeIsThatOfALongRun) {
    ASSERT_NO_FATAL_FAILURE(MakeDesign(20e6));
    for (double margin : {20.0, 22.0, 25.0, 27.0}) {
        SCOPED_TRACE(margin);
        ASSERT_NO_FATAL_FAILURE(DesignFor(margin));
        Untype(td.m_stopTime);
        Run();
        const std::vector<double> calculated = PrintedLockTimes();
        // The settling span is a period of the loop's ringing, tens of
        // microseconds here, far beyond three reference periods, and the run
        // went on for it after each lock time.
        const double span = td.LastRun().settlingSpan;
        EXPECT_GT(span, 100 / Fpd());
        for (int k = 0; k < kLockTimes; ++k)
            EXPECT_LE(td.LastRun().lockTimes[k] + span, td.LastRun().endTime) << kNames[k];
        Type(td.m_stopTime, 800e-6);
        Run();
        const std::vector<double> typed = PrintedLockTimes();
        for (int k = 0; k < kLockTimes; ++k)
            EXPECT_NEAR(calculated[k], typed[k], 0.01 * typed[k]) << kNames[k];
    }
}

// At 20 and 30 degrees a change of 1 % in the error's size can move a lock
// time by half a ringing period, so the lock times are not compared one for
// one: the run's error follows the exact loop's within 1 % of its first
// overshoot, step by step, and each printed lock time is one of the exact
// loop's entries into the band.
TEST_F(LockTimesTest, LowMarginLoopsFollowTheExactErrorStepByStep) {
    ASSERT_NO_FATAL_FAILURE(MakeDesign(20e6));
    for (double margin : {20.0, 30.0}) {
        SCOPED_TRACE(margin);
        ASSERT_NO_FATAL_FAILURE(DesignFor(margin));
        Untype(td.m_stopTime);
        Run();
        const std::vector<double> printed = PrintedLockTimes();
        const double stop = report.m_stopTime;
        const Trace exact = ExactTrace(stop);

        // The first overshoot of each error: its largest size after it first
        // changes sign, until it changes sign again.
        auto firstOvershoot = [&exact](int k) {
            const std::vector<double>& e = exact.Error(k);
            double overshoot = 0.0;
            int crossings = 0;
            for (std::size_t i = 1; i < e.size() && crossings < 2; ++i) {
                if ((e[i - 1] < 0) != (e[i] < 0)) ++crossings;
                if (crossings == 1) overshoot = std::max(overshoot, std::abs(e[i]));
            }
            return overshoot;
        };
        const double frequencyOvershoot = firstOvershoot(0), phaseOvershoot = firstOvershoot(2);
        ASSERT_GT(frequencyOvershoot, 0);
        ASSERT_GT(phaseOvershoot, 0);

        // The same run stepped by hand, against the exact loop at each step's end.
        TransientSetup setup = td.RunSetup();
        setup.stop = stop;
        TransientRun run(setup);
        ExactLoop loop = Exact();
        const double target = setup.target;
        const double n = target / Fpd();
        double worstFrequency = 0.0, worstPhase = 0.0;
        int steps = 0;
        while (run.Time() < stop) {
            run.Step();
            if (run.Record().retryPending) continue;
            loop.AdvanceTo(run.Time());
            const double f = run.State()[vco.m_frequencyState];
            worstFrequency = std::max(worstFrequency, std::abs(f - loop.Frequency()));
            const double phase = std::remainder(run.DividerPhase() - run.ReferencePhase(), kTwoPi) * 180 /
                                 std::numbers::pi * n;
            worstPhase = std::max(worstPhase, std::abs(phase - loop.OutputPhaseError()));
            ++steps;
        }
        EXPECT_GT(steps, 1000);
        EXPECT_LE(worstFrequency, 0.01 * frequencyOvershoot) << "of an overshoot of " << frequencyOvershoot;
        EXPECT_LE(worstPhase, 0.01 * phaseOvershoot) << "of an overshoot of " << phaseOvershoot;

        for (int k = 0; k < kLockTimes; ++k) {
            const std::vector<double> entries = BandEntries(exact, k, Tolerance(k));
            const bool found = std::any_of(entries.begin(), entries.end(), [&](double entry) {
                return std::abs(printed[k] - entry) <= std::max(0.01 * entry, 2 / Fpd());
            });
            EXPECT_TRUE(found) << kNames[k] << " printed at " << printed[k];
        }
    }
}

// A typed Stop Time ends the run where it says: a lock time it ends too soon
// after (inside a ringing stretch) is printed as not confirmed, and is no
// figure for a limit.
TEST_F(LockTimesTest, ATypedStopTimeInsideARingingStretchDoesNotConfirmTheLockTime) {
    ASSERT_NO_FATAL_FAILURE(MakeDesign(20e6));
    ASSERT_NO_FATAL_FAILURE(DesignFor(30.0));
    Type(td.m_stopTime, 800e-6);
    Run();
    ASSERT_EQ(report.m_freqLock[1].valid, 1);
    const double lock = report.m_freqLock[1].value;
    const double span = td.LastRun().settlingSpan;
    // A run that ends a little after an earlier entry of the ringing error,
    // before the error leaves the band again.
    const Trace exact = ExactTrace(lock);
    const std::vector<double> entries = BandEntries(exact, 1, Tolerance(1));
    ASSERT_GE(entries.size(), 2u);
    const double early = entries[entries.size() - 2];
    double exit = early;
    for (std::size_t i = 0; i < exact.time.size() && exit == early; ++i)
        if (exact.time[i] > early && std::abs(exact.frequencyError[i]) > Tolerance(1)) exit = exact.time[i];
    ASSERT_GT(exit, early);
    const double stop = (early + exit) / 2;
    ASSERT_LT(stop - early, span);
    Type(td.m_stopTime, stop);
    Run();
    EXPECT_EQ(report.m_freqLock[1].valid, 0);
    const std::string printed = PrintedLockTime(1);
    std::string stopText, earlyText;
    FormatEngineering(stopText, "s", FE_SI_PREFIX, stop, 4);
    const std::string suffix = ", not confirmed within the Stop Time of " + stopText;
    ASSERT_GT(printed.size(), suffix.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - suffix.size()), suffix);
    double t = 0.0;
    int at = 0;
    std::string time = printed.substr(0, printed.size() - suffix.size());
    ASSERT_TRUE(ParseEngineering(0, time, &t, "s", &at)) << printed;
    EXPECT_NEAR(t, early, std::max(0.01 * early, 2 / Fpd()));
    // The error leaves the band again: the lock time is the later one, which
    // a run that goes on for the settling span after it confirms.
    Type(td.m_stopTime, lock + span);
    Run();
    EXPECT_EQ(report.m_freqLock[1].valid, 1);
    EXPECT_EQ(report.m_freqLock[1].value, lock);
}

// A channel change to the frequency the loop is locked at steps nothing:
// there is no lock time to find, so none is a figure and the report says
// why, and a lock-detect circuit never saw the lock lost.
TEST_F(LockTimesTest, AChannelChangeToTheSameFrequencyLocksAtOnce) {
    ASSERT_NO_FATAL_FAILURE(MakeDesign(1e6, LOCK_DETECT_OPEN_DRAIN));
    Type(td.m_oldFreq, 868.25e6);
    Type(td.m_newFreq, 868.25e6);
    Run();
    for (int k = 0; k < kLockTimes; ++k)
        EXPECT_EQ(PrintedLockTime(k), "no frequency step (Old = New Frequency)") << kNames[k];
    for (const ReportFigure& figure :
         {report.m_freqLock[0], report.m_freqLock[1], report.m_phaseLock[0], report.m_phaseLock[1]})
        EXPECT_EQ(figure.valid, 0);
    EXPECT_EQ(Printed("Lock Detect Time"), "above 2.5 V throughout the run (lock never lost)");
    // A step of one channel has its lock times again.
    Type(td.m_newFreq, 868.35e6);
    Run();
    for (double t : PrintedLockTimes())
        EXPECT_GT(t, 0);
    for (const ReportFigure& figure :
         {report.m_freqLock[0], report.m_freqLock[1], report.m_phaseLock[0], report.m_phaseLock[1]})
        EXPECT_EQ(figure.valid, 1);
}

// The linear loop: the pump's current averaged over a reference period as
// Kpd times the phase error, the VCO linearised at the target; node
// voltages u1, u2, u3 (from the target's tuning voltage) and the detector's
// phase error e (rad), after the divider is switched at t = 0 from a loop
// locked `offset` Hz away. Integrated by the classical Runge-Kutta method;
// answers the last time the frequency error came within each tolerance.
std::vector<double> LinearLockTimes(const ExactLoopParts& p, double kv, double offset, double stop,
                                    const std::vector<double>& tolerances) {
    struct S {
        double u1, u2, u3, e;
    };
    const double kpd = p.icp / kTwoPi;
    auto derivative = [&](const S& s) {
        const double i = kpd * s.e + p.leakage;
        return S{(i - (s.u1 - s.u2) / p.r1 - (s.u1 - s.u3) / p.r2) / p.c1, (s.u1 - s.u2) / (p.r1 * p.c2),
                 (s.u1 - s.u3) / (p.r2 * p.c3), -kTwoPi * kv * s.u3 / p.n};
    };
    auto add = [](const S& a, const S& b, double h) {
        return S{a.u1 + h * b.u1, a.u2 + h * b.u2, a.u3 + h * b.u3, a.e + h * b.e};
    };
    const double u0 = offset / kv;
    S s{u0, u0, u0, 0.0};
    const double h = 1 / (64 * p.fpd);
    std::vector<double> lock(tolerances.size(), 0.0);
    double last = std::abs(offset);
    for (double t = 0.0; t < stop; t += h) {
        const double error = std::abs(kv * s.u3);
        for (std::size_t k = 0; k < tolerances.size(); ++k)
            if (last > tolerances[k] && error <= tolerances[k]) lock[k] = t;
        last = error;
        const S k1 = derivative(s), k2 = derivative(add(s, k1, h / 2)), k3 = derivative(add(s, k2, h / 2)),
                k4 = derivative(add(s, k3, h));
        s = S{s.u1 + h / 6 * (k1.u1 + 2 * k2.u1 + 2 * k3.u1 + k4.u1),
              s.u2 + h / 6 * (k1.u2 + 2 * k2.u2 + 2 * k3.u2 + k4.u2),
              s.u3 + h / 6 * (k1.u3 + 2 * k2.u3 + 2 * k3.u3 + k4.u3),
              s.e + h / 6 * (k1.e + 2 * k2.e + 2 * k3.e + k4.e)};
    }
    return lock;
}

// The linear loop describes the frequency averaged over each reference
// period, not the instantaneous frequency the lock times are taken on (that
// adds the reference-rate ripple of the pump's pulses through R2 into C3 and
// the VCO's input). Over one channel (no slewing, no cycle slip) the exact
// loop's period-averaged frequency enters each band where the linear loop's
// does, within two reference periods: the detector samples the phase once a
// period, and so answers about half a period later than the continuous loop
// does, and the average over a period is known only at its end.
TEST_F(LockTimesTest, TheLinearLoopDescribesThePeriodAveragedFrequency) {
    for (double pd : {1e6, 20e6}) {
        ASSERT_NO_FATAL_FAILURE(MakeDesign(pd));
        Type(td.m_oldFreq, 868.05e6);
        Type(td.m_newFreq, 868.15e6);
        for (double margin : {45.0, 60.0, 70.0}) {
            SCOPED_TRACE(std::to_string(pd) + " Hz, " + std::to_string(margin) + " deg");
            ASSERT_NO_FATAL_FAILURE(DesignFor(margin));
            const TransientSetup setup = td.RunSetup();
            const double stop = 400e-6;
            const std::vector<double> tolerances = {report.m_freqLockTolerance[0],
                                                    report.m_freqLockTolerance[1]};
            // The exact loop's frequency averaged over each reference period.
            ExactLoop loop = Exact();
            std::vector<double> averaged(tolerances.size(), 0.0);
            double last = std::abs(setup.start - setup.target), phase = 0.0;
            for (long long k = 1; k / pd < stop; ++k) {
                loop.AdvanceTo(k / pd);
                const double error = std::abs((loop.Phase() - phase) / kTwoPi * pd - setup.target);
                phase = loop.Phase();
                for (std::size_t i = 0; i < tolerances.size(); ++i)
                    if (last > tolerances[i] && error <= tolerances[i]) averaged[i] = k / pd;
                last = error;
            }
            const std::vector<double> linear = LinearLockTimes(Parts(), vco.SensitivityAt(setup.target),
                                                               setup.start - setup.target, stop, tolerances);
            for (std::size_t i = 0; i < tolerances.size(); ++i) {
                ASSERT_GT(linear[i], 0);
                EXPECT_NEAR(averaged[i], linear[i], 2 / pd) << tolerances[i] << " Hz";
            }
        }
    }
}

// The lock-detect time: printed with a lock-detect circuit, not
// available without one.
TEST_F(LockTimesTest, TheLockDetectTimeNeedsALockDetectCircuit) {
    ASSERT_NO_FATAL_FAILURE(MakeDesign());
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
    ASSERT_NO_FATAL_FAILURE(MakeDesign(1e6, LOCK_DETECT_OPEN_DRAIN));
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
    ASSERT_NO_FATAL_FAILURE(MakeDesign());
    Type(td.m_stopTime, 10e-6);
    Run();
    std::string stop;
    FormatEngineering(stop, "s", FE_SI_PREFIX, 10e-6, 4);
    EXPECT_EQ(PrintedLockTime(1), "not reached within the Stop Time of " + stop);
    EXPECT_EQ(td.m_stopTime.Value(), 10e-6);
}

// A design opened from its file (as a study opens its copy), with the
// synthesizer's objects at hand.
struct OpenedLoop {
    explicit OpenedLoop(const std::vector<BYTE>& bytes) : design(bytes) {}
    template <class T> T& Object(int slot) {
        auto* object = dynamic_cast<T*>(design.doc.Context().GetObject(slot));
        EXPECT_NE(object, nullptr);
        return *object;
    }
    double Fpd() { return pll.PDFrequency(); }
    double Tolerance(int k) const {
        return k < 2 ? report.m_freqLockTolerance[k] : report.m_phaseLockTolerance[k - 2];
    }
    // The lock times of a full pass, as a study's board computes them: each
    // must have held.
    std::vector<double> PassLockTimes() {
        design.doc.GetRecalcManager()->RequestFullPass();
        SettleDesign(design.calls, design.doc);
        std::vector<double> times;
        for (int k = 0; k < kLockTimes; ++k) {
            EXPECT_EQ(td.LastRun().standing[k], TransientResult::kHeld) << kNames[k];
            times.push_back(td.LastRun().lockTimes[k]);
        }
        return times;
    }

    OpenedDesign design;
    ELO_LoopFilterP3C& lf = Object<ELO_LoopFilterP3C>(kSlotLoopFilter);
    ELO_VCO& vco = Object<ELO_VCO>(kSlotVCO);
    ELO_PLL& pll = Object<ELO_PLL>(kSlotPLL);
    ELOTimeDomain& td = Object<ELOTimeDomain>(kSlotTimeDomain);
    PLLReport& report = Object<PLLReport>(kSlotReport);
};

// A board's VCO gain g scales everything the gain sets, the tuning law the
// transient steps along among them (about the target). On a straight law,
// or within one segment of a table, the loop is then the one whose pump
// current is g times its own (the same Icp Kv, from a start as far from the
// target): each lock time of a gain draw is that of a current draw within
// one sampling step. A start the scaled law does not reach refuses the
// board. A power-on starts g times as far from the target, and its lock
// times move.
TEST(ChipSpreadLockTimesTest, AGainDrawLocksAsACurrentDrawOfTheSameShare) {
    for (const char* name : {"built_loop_filter.qel", "lxq3687_gfsk_433.qel"}) {
        SCOPED_TRACE(name);
        OpenedLoop loop(GoldenBytes(name));
        ASSERT_EQ(loop.pll.LeakageCurrent(), 0);
        ASSERT_EQ(loop.td.m_lockTime.GetSelectedId(), ELOTimeDomain::kChannelChange);
        // A board keeps its parts, as a tolerance run holds them.
        if (loop.lf.Mode() != ELO_LoopFilter::kModeParts) {
            loop.lf.OnBuild();
            SettleDesign(loop.design.calls, loop.design.doc);
        }
        const TransientSetup setup = loop.td.RunSetup();
        if (loop.vco.m_kind == VCO_LAW_TABLE) {
            // 868.05 to 869.95 MHz, inside one segment of the table.
            EXPECT_NEAR(setup.start, 868.05e6, 100);
            EXPECT_NEAR(setup.target, 869.95e6, 100);
            const Vector<double>& knots = loop.vco.GetTuningTable()->GetX();
            double from = 0, to = 0;
            ASSERT_TRUE(loop.vco.VoltageAt(setup.start, &from) && loop.vco.VoltageAt(setup.target, &to));
            int inside = 0;
            for (int i = 0; i + 1 < knots.count; ++i)
                inside += knots[i] < from && to < knots[i + 1];
            EXPECT_EQ(inside, 1) << from << " V to " << to << " V";
        } else {
            EXPECT_EQ(loop.vco.m_kind, VCO_LAW_END_POINTS); // a straight law
        }
        const double step = 0.2 / loop.Fpd();
        const std::vector<double> nominal = loop.PassLockTimes();
        for (double g : {0.8, 1.0, 1.2}) {
            SCOPED_TRACE(g);
            loop.vco.SetGainSpread(g);
            const std::vector<double> gain = loop.PassLockTimes();
            loop.vco.SetGainSpread(1);
            loop.pll.SetCurrentSpread(g);
            const std::vector<double> current = loop.PassLockTimes();
            loop.pll.SetCurrentSpread(1);
            for (int k = 0; k < kLockTimes; ++k) {
                EXPECT_NEAR(gain[k], current[k], step) << kNames[k];
                if (g != 1) {
                    EXPECT_GT(std::abs(gain[k] - nominal[k]), step) << kNames[k];
                }
            }
        }
        if (loop.vco.m_kind == VCO_LAW_TABLE) {
            // A gain so small that the scaled law would start below the
            // table's lowest frequency: the board is refused.
            NQRecalcManager* manager = loop.design.doc.GetRecalcManager();
            manager->TakePassMessages();
            loop.vco.SetGainSpread(0.005);
            manager->RequestFullPass();
            SettleDesign(loop.design.calls, loop.design.doc);
            const PassOutcome outcome = manager->TakePassMessages();
            ASSERT_NE(outcome.FirstError(), nullptr);
            EXPECT_NE(outcome.FirstError()->text.find("start frequency out of range"), std::string::npos)
                << outcome.FirstError()->text;
            loop.vco.SetGainSpread(1);
        }

        loop.td.m_lockTime.SelectId(ELOTimeDomain::kPowerOn);
        const std::vector<double> powerOn = loop.PassLockTimes();
        loop.vco.SetGainSpread(1.2);
        const std::vector<double> gained = loop.PassLockTimes();
        loop.vco.SetGainSpread(1);
        for (int k = 0; k < kLockTimes; ++k)
            EXPECT_NE(gained[k], powerOn[k]) << kNames[k];
    }
}

// Near critical damping a complex pair of the closed loop's poles barely
// rings: its period grows without bound while its envelope dies ever
// faster. The settling span takes, for each pair, the shorter of its period
// and 20 / sigma: on lxq3683_fsk_868 at 30 kHz every Stop Time from 57.5 to
// 59.5 degrees (in steps of 0.001, and on both sides of the margin where the
// pair turns real) stays under 1 ms, and every lock time is the exact
// loop's within 1 % or two reference periods. At 20, 25 and 30 degrees the
// pair rings, and the span is its period.
TEST(SettlingSpanTest, NearCriticalDampingTheSpanStaysShortAndTheLockTimesExact) {
    const auto bytes = ReadWholeFile(std::string(QEL_TEST_DATA_DIR) + "/designs/lxq3683_fsk_868.qel");
    ASSERT_TRUE(bytes);
    OpenedLoop loop(*bytes);
    loop.design.Type("LF_CPP_3C.Loop Bandwidth", "30kHz");
    ASSERT_FALSE(loop.td.m_stopTime.HasFlag(ELD_USER_VALUE));
    NQRecalcManager* manager = loop.design.doc.GetRecalcManager();
    const double fpd = loop.Fpd();
    // The loop filter designed for a margin, as a typed margin is.
    auto designFor = [&](double margin) {
        ELDouble& p = loop.lf.m_phaseMargin;
        p.SetValue(margin, false);
        p.SetReferenceValue(margin);
        p.ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
        loop.lf.Recalculate(manager, 1);
    };
    auto rings = [&] { return loop.td.RunSetup().settlingSpan > 0; };

    for (double margin : {20.0, 25.0, 30.0}) {
        SCOPED_TRACE(margin);
        designFor(margin);
        const TransientSetup setup = loop.td.RunSetup();
        LinearLoop linear;
        linear.n = setup.target / fpd;
        linear.icp = setup.record.icp;
        linear.kv = loop.vco.SensitivityAt(setup.target);
        linear.c1 = loop.lf.m_c1Total, linear.c2 = loop.lf.m_c2.Value(), linear.c3 = loop.lf.m_c3Total;
        linear.r1 = loop.lf.m_r1.Value(), linear.r2 = loop.lf.m_r2.Value();
        double slowest = 0;
        for (const std::complex<double>& x : ClosedLoopPoles(linear))
            if (Rings(x) && (slowest == 0 || std::abs(x.imag()) < slowest)) slowest = std::abs(x.imag());
        ASSERT_GT(slowest, 0);
        EXPECT_NEAR(setup.settlingSpan, kTwoPi / slowest, 1e-9 * setup.settlingSpan);
    }

    // The margin where the pair turns real, by bisection.
    double low = 57.5, high = 59.5;
    designFor(low);
    ASSERT_TRUE(rings());
    designFor(high);
    ASSERT_FALSE(rings());
    for (int i = 0; i < 100 && high - low > 1e-13; ++i) {
        const double middle = (low + high) / 2;
        designFor(middle);
        (rings() ? low : high) = middle;
    }
    std::vector<double> margins;
    for (int i = 0; i <= 2000; ++i)
        margins.push_back(57.5 + 0.001 * i);
    margins.push_back(low);
    margins.push_back(high);

    std::vector<std::string> wrong;
    double longest = 0;
    for (double margin : margins) {
        designFor(margin);
        loop.td.Recalculate(manager, 1);
        const double stop = loop.td.m_stopTime.Value();
        longest = std::max(longest, stop);
        const std::string at = std::to_string(margin) + " deg: ";
        if (!(stop < 1e-3)) wrong.push_back(at + "Stop Time " + std::to_string(stop));
        const Trace exact = ExactTraceFor(loop.td, loop.lf, loop.vco, 1.25 * stop);
        for (int k = 0; k < kLockTimes; ++k) {
            const std::vector<double> entries = BandEntries(exact, k, loop.Tolerance(k));
            const double run = loop.td.LastRun().lockTimes[k];
            if (loop.td.LastRun().standing[k] != TransientResult::kHeld || entries.empty() ||
                std::abs(run - entries.back()) > std::max(0.01 * entries.back(), 2 / fpd))
                wrong.push_back(at + kNames[k] + " " + std::to_string(run * 1e6) + " us, exact " +
                                (entries.empty() ? "none" : std::to_string(entries.back() * 1e6) + " us"));
        }
    }
    EXPECT_LT(longest, 1e-3);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first: " << wrong.front();
}

// In a wide loop with a high phase margin the VCO frequency makes a short
// spike after each pump pulse, which peaks within R2 (C3 + Cvco) of the
// edge, between two step points. Each lock time counts the error's extreme
// between its step points: at the default Max Timestep each frequency lock
// time of these channel changes is the exact loop's within 1 % or two
// reference periods (the exact times follow the frequency error through
// every spike, in an event-driven model of each loop), where looking at the
// step points alone came out up to 17 % early. The phase error has no such
// spike: its lock times stay where the step points put them.
TEST(WideLoopLockTimesTest, CountTheErrorsExtremeBetweenStepPoints) {
    struct Case {
        const char* design; // below the test data
        const char* bandwidth;
        const char* margin;
        double exact[2]; // s, to 1.0 kHz and to 10 Hz
    };
    const Case cases[] = {
        {"designs/lxq3683_fsk_868.qel", "100kHz", "80", {351.10e-6, 540.11e-6}},
        {"designs/lxq3683_fsk_868.qel", "100kHz", "84", {5727.0e-6, 8623.0e-6}},
        {"golden/template_default.qel", "1MHz", "83", {93.00e-6, 157.45e-6}},
        {"golden/lxq3687_gfsk_433.qel", "337.92kHz", "83", {299.59e-6, 490.17e-6}},
        {"designs/lxq3683_fsk_868.qel", "100kHz", "45", {20.50e-6, 32.33e-6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.design) + " at " + c.bandwidth + ", " + c.margin + " deg");
        const auto bytes = ReadWholeFile(std::string(QEL_TEST_DATA_DIR) + "/" + c.design);
        ASSERT_TRUE(bytes);
        OpenedLoop loop(*bytes);
        loop.design.Type("LF_CPP_3C.Loop Bandwidth", c.bandwidth);
        loop.design.Type("LF_CPP_3C.Phase Margin", c.margin);
        ASSERT_EQ(loop.td.m_lockTime.GetSelectedId(), ELOTimeDomain::kChannelChange);
        const double fpd = loop.Fpd();
        ASSERT_DOUBLE_EQ(loop.td.m_maxTimestep.Value(), 0.2 / fpd);
        for (int k = 0; k < 2; ++k) {
            const std::optional<double> printed =
                loop.design.Figure("Report." + loop.report.FigureLabel(PLLReport::kFreqLock1Id + k));
            ASSERT_TRUE(printed) << kNames[k];
            EXPECT_NEAR(*printed, c.exact[k], std::max(0.01 * c.exact[k], 2 / fpd)) << kNames[k];
        }
        if (std::string(c.margin) == "80") {
            // 195.2 and 290.2 us before the extremes counted (the exact loop's
            // 195.03 and 290.03 us).
            const double before[2] = {195.2e-6, 290.2e-6};
            for (int k = 0; k < 2; ++k) {
                const std::optional<double> printed =
                    loop.design.Figure("Report." + loop.report.FigureLabel(PLLReport::kPhaseLock1Id + k));
                ASSERT_TRUE(printed) << kNames[2 + k];
                EXPECT_NEAR(*printed, before[k], 0.1 / fpd) << kNames[2 + k];
            }
        }
    }
}

} // namespace
