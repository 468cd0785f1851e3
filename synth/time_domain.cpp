#include "synth/time_domain.h"

#include "chipdata/chip_config.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/numbers/range.h"
#include "platform/archive.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll_report.h"
#include "synth/vco.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Design-changed flags of the design settings that make every object read the design again.
constexpr int kDesignChangedFlags = 0x10000003;
// The Stop Time's allowance for the frequency to slew, and its cap, in
// reference cycles.
constexpr double kSlewFactor = 0.152;
constexpr double kMaxSlewCycles = 100000.0;
// Progress: shown once a run has taken this long and is not yet this far.
constexpr double kProgressDelayMs = 1000.0;
constexpr int kProgressLatestPercent = 60;

const char* const kResultNames[] = {
    "",           "TransientResponse", "FrequencyError",   "PhaseDetectorOutput",
    "NodeOutput", "OutputPhaseError",  "LockDetectOutput",
};

bool PositiveFinite(double x) {
    return std::isfinite(x) && x > 0.0;
}

// Sets a calculated default again, as every run does. A value that is
// already there keeps its text: formatting it anew gives the same text and
// costs as much as a short run's steps.
void SetDefault(ELDouble& p, double x) {
    const bool unchanged = p.HasFlag(ELD_LINKABLE) && !p.HasFlag(ELD_USER_VALUE) &&
                           !p.HasFlag(ELD_ALT_SELECTED) && p.HasFlag(ELD_CHANGED) && p.Value() == x;
    if (unchanged)
        p.UpdateIcon();
    else
        p.SetCalculatedValue(x);
}

[[noreturn]] void TransientFailure(const std::string& detail) {
    throw XRecalc(IDS_TRANSIENT_FAILURE, detail);
}

// The processor time of the program, as the C library counts it, to a
// resolution of kClockResolution. Reading it is a system call that costs as
// much as a few hundred integration steps (a run reads it every 501), so a
// reading within the resolution (in wall time, which is read cheaply) of the
// last one answers that one again: the clock ticks in steps of at most
// 10 ms, as the C library's clock did on older systems. Progress only needs
// to know when a run has taken about a second.
class ProcessClock : public IProcessorClock {
public:
    double ProcessorMilliseconds() override {
        const auto now = std::chrono::steady_clock::now();
        if (!m_read || now - m_lastRead >= kClockResolution) {
            m_read = true;
            m_lastRead = now;
            m_lastMs = 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
        }
        return m_lastMs;
    }

private:
    static constexpr std::chrono::milliseconds kClockResolution{10};
    bool m_read = false;
    std::chrono::steady_clock::time_point m_lastRead;
    double m_lastMs = 0.0;
};

// Opens the progress dialog on demand and closes it however the run ends.
class ProgressSession {
public:
    ~ProgressSession() {
        if (m_dialog) m_dialog->Close();
    }
    bool IsOpen() const { return m_dialog != nullptr; }
    void Open(IProgressDialog* dialog) {
        m_dialog = dialog;
        m_dialog->Open("Running time simulation", "Press Cancel or ESC to abort");
    }
    // Moves the bar and answers whether Cancel was pressed.
    bool Update(int percent) {
        m_dialog->SetPercent(std::clamp(percent, 0, 100));
        return m_dialog->PumpMessages() != 0;
    }

private:
    IProgressDialog* m_dialog = nullptr;
};

} // namespace

ELOTimeDomain::ELOTimeDomain(QELDesignContext& context) : ELObject(context, "TIME_DOMAIN") {
    AddParameter(m_transientSim, "Transient Sim.", kTransientSim, 1);
    AddParameter(m_lockTime, "Lock Time", kLockTime, 1);
    AddParameter(m_frequency, "Frequency", kFrequency, 1);
    AddParameter(m_oldFreq, "Old Freq", kOldFreq, 1);
    AddParameter(m_newFreq, "New Freq", kNewFreq, 1);
    AddParameter(m_maxTimestep, "Max Timestep", kMaxTimestep, 1);
    AddParameter(m_stopTime, "Stop Time", kStopTime, 1);
    for (int option = kTransientResponse; option <= kLockDetectOutput; ++option)
        AddChild(new NQResult(this, kResultNames[option], option, 0));
}

void ELOTimeDomain::ConfigureParameters() {
    for (ELDouble* p : {&m_frequency, &m_oldFreq, &m_newFreq, &m_maxTimestep, &m_stopTime}) {
        p->SetEditable(true);
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
}

int ELOTimeDomain::OnUpdate(int itemId) {
    switch (itemId) {
    case kFrequency:
    case kOldFreq:
    case kNewFreq: {
        // A typed frequency moves to the synthesizer's grid first: the run
        // could only ever reach a grid frequency.
        ELDouble* p = itemId == kFrequency ? &m_frequency : itemId == kOldFreq ? &m_oldFreq : &m_newFreq;
        p->SetValue(GetContext().SnapToChannelGrid(p->Value()), true);
        [[fallthrough]];
    }
    case kMaxTimestep:
    case kStopTime:
        if (!Validate(itemId)) return 0;
        break;
    default:
        break;
    }
    return ELObject::OnUpdate(itemId);
}

bool ELOTimeDomain::HoldsAsAnother(int itemId, double x, double* held) {
    if (itemId != kFrequency && itemId != kOldFreq && itemId != kNewFreq) return false;
    // The run reaches only the band's grid: a frequency beyond the band is
    // taken at its edge (within the grid nearest to it), which is no small
    // rounding. One on the grid's step is moved silently, as before.
    const DesignSettings& s = GetContext().GetSettings();
    const double lower = s.lowerBandEdge, upper = std::max(s.upperBandEdge, lower);
    if (!(lower > 0) || !(x < lower || x > upper)) return false;
    *held = GetContext().SnapToChannelGrid(x);
    return true;
}

void ELOTimeDomain::ForgetReportedRun() {
    if (PLLReport* report = Report(); report && report->m_transientKind != 0) {
        report->ClearLockTimes();
        report->SetTransientRun(0.0, 0.0, 0.0, 0);
    }
}

void ELOTimeDomain::OnPassFailed(const std::string& failure) {
    // The run or something it reads failed: the report shows no lock times
    // of an earlier run, as the design opened afresh has none.
    ForgetReportedRun();
    ELObject::OnPassFailed(failure);
}

void ELOTimeDomain::Recalculate(NQRecalcManager* manager, int force) {
    if (m_transientSim.GetSelectedId() == kNoSimulation) {
        m_warnings = 0;
        // No run, no lock times: the report shows none of an earlier run.
        ForgetReportedRun();
        return;
    }
    const DesignSettings& settings = GetContext().GetSettings();
    if (m_changeFlags == 0 && (settings.flags & kDesignChangedFlags) == 0 && !force) return;
    m_warnings = 0;
    ApplyDefaults(manager);
    // A limited run is said at the end of every pass while it stands, so that
    // the passes that follow an opening (results asked for by the sheets) do
    // not clear it from the message window.
    if (m_warnings) {
        if (NQRecalcManager* m = manager ? manager : GetRecalcManager()) m->AddBusySource(this);
    }
    Simulate();
}

int ELOTimeDomain::ReportWarnings() {
    const int standing = ELObject::ReportWarnings();
    if (m_warnings & kWarnStepRaised)
        ReportWarning(MessageId{IDS_INTERNAL_WARNING},
                      Format(": Time Simulation - Max Timestep raised to %g s (%g reference cycles)",
                             m_maxTimestep.Value(), kMinStepCycles)
                          .c_str());
    if (m_warnings & kWarnStopTimeLimited)
        ReportWarning(MessageId{IDS_INTERNAL_WARNING},
                      Format(": Time Simulation - Stop Time limited to %g s (%g reference cycles)",
                             m_stopTime.Value(), kMaxStopCycles)
                          .c_str());
    return standing | (m_warnings != 0 ? 1 : 0);
}

void ELOTimeDomain::ApplyDefaults(NQRecalcManager*) {
    const double fpd = GetContext().GetChipConfig().pdFrequency;
    // Every default below is a multiple of the PD period: without a PD
    // frequency there is no run to size.
    if (!PositiveFinite(fpd)) TransientFailure(Format("PD Frequency of %g Hz is not above 0", fpd));
    const DesignSettings& settings = GetContext().GetSettings();
    if (!m_frequency.HasFlag(ELD_USER_VALUE)) SetDefault(m_frequency, GetContext().DefaultChannelFrequency());
    if (!m_oldFreq.HasFlag(ELD_USER_VALUE)) SetDefault(m_oldFreq, settings.firstChannelCentre);
    if (!m_newFreq.HasFlag(ELD_USER_VALUE)) SetDefault(m_newFreq, settings.lastChannelCentre);
    // A typed or stored step far below a reference period (a file may hold
    // 1e-300 s) would make the run take more steps than anyone waits for; one
    // not above 0 is refused by the run itself.
    if (!m_maxTimestep.HasFlag(ELD_USER_VALUE)) {
        SetDefault(m_maxTimestep, 0.2 / fpd);
    } else if (const double step = m_maxTimestep.Value();
               !std::isfinite(step) || (step > 0 && step * fpd < kMinStepCycles)) {
        // A step that is no finite number counts as out of bounds too.
        m_maxTimestep.SetValue(kMinStepCycles / fpd, true);
        m_warnings |= kWarnStepRaised;
    }
    if (m_stopTime.HasFlag(ELD_USER_VALUE)) {
        const double stop = m_stopTime.Value();
        if (const double limited = LimitedStopTime(stop, fpd); limited != stop)
            m_stopTime.SetValue(limited, true);
        return;
    }

    // Fifty PD periods, unless the run is a lock run. The value is set once
    // the run's own is known.
    const int kind = m_lockTime.GetSelectedId();
    if (kind != kPowerOn && kind != kChannelChange) {
        SetDefault(m_stopTime, 50 / fpd);
        return;
    }
    // Five loop time constants, plus the time the loop needs to slew the
    // frequency step (the loop's pull-in grows with the step over b^2).
    LoopFilterDesign design;
    Filter().GetDesign(design);
    const double bandwidth = design.loopBandwidth;
    if (!PositiveFinite(bandwidth)) {
        SetDefault(m_stopTime, 50 / fpd);
        TransientFailure(Format("Loop Bandwidth of %g Hz is not above 0", bandwidth));
    }
    const double b = std::min(bandwidth, fpd);
    double start = m_oldFreq.Value();
    if (kind == kPowerOn) start = Vco().FrequencyAt(0.0);
    const double target = m_newFreq.Value();
    double slew = std::abs(target - start) * kSlewFactor * fpd / (b * b * target);
    if (!(slew * fpd <= kMaxSlewCycles)) slew = kMaxSlewCycles / fpd;
    // A failed bandwidth search leaves 1 Hz: seconds of simulated time, and
    // billions of steps.
    SetDefault(m_stopTime, LimitedStopTime(5 / b + slew, fpd));
}

double ELOTimeDomain::LimitedStopTime(double stop, double fpd) {
    // A time that is no finite number is out of bounds as well.
    if (std::isfinite(stop) && !(stop * fpd > kMaxStopCycles)) return stop;
    m_warnings |= kWarnStopTimeLimited;
    return kMaxStopCycles / fpd;
}

// ------------------------------------------------------------------ a run

TransientSetup ELOTimeDomain::RunSetup() {
    TransientSetup setup;
    const int kind = m_lockTime.GetSelectedId();
    setup.powerOn = kind == kPowerOn;
    if (setup.powerOn) {
        setup.target = GetContext().SnapToChannelGrid(m_frequency.Value());
    } else {
        setup.start = GetContext().SnapToChannelGrid(m_oldFreq.Value());
        setup.target = GetContext().SnapToChannelGrid(m_newFreq.Value());
    }
    setup.fpd = GetContext().GetChipConfig().pdFrequency;
    setup.maxStep = m_maxTimestep.Value();
    setup.stop = m_stopTime.Value();

    // The step record: the pump's currents from the PLL; the digital
    // lock-detect model runs for the design's digital kind.
    setup.record = m_record;
    const IPLLDesign& pll = Pll();
    setup.record.icp = pll.ChargePumpCurrent();
    setup.record.leakage = pll.LeakageCurrent();
    setup.record.lockDetectMode = GetContext().GetSettings().lockDetectKind;
    setup.fastlock = m_fastlock;

    if (const PLLReport* report = Report()) {
        LockTimeSettings& s = setup.lockSettings;
        s.frequencyLock = report->m_freqLockEnabled;
        s.phaseLock = report->m_phaseLockEnabled;
        s.lockDetect = report->m_lockDetectEnabled;
        for (int i = 0; i < 2; ++i) {
            s.frequencyTolerance[i] = report->m_freqLockTolerance[i];
            s.phaseTolerance[i] = report->m_phaseLockTolerance[i];
        }
        s.lockDetectThreshold = report->m_lockDetectThreshold;
    }

    setup.filter = &Filter();
    setup.vco = &Vco();
    setup.lockDetect = &LockDetect();
    // A lock time holds once its error stayed inside for the closed loop's
    // settling span, about the target on the tuning law the run steps along
    // (the board's, with its gain spread); three reference periods, the
    // run's own least, where the loop does not ring.
    if (PositiveFinite(setup.fpd) && PositiveFinite(setup.target)) {
        const double n = setup.target / setup.fpd;
        const double k = setup.record.icp * Vco().SensitivityAt(setup.target) / n;
        setup.settlingSpan = Filter().ClosedLoopSettlingSpan(k);
    }
    return setup;
}

void ELOTimeDomain::Simulate() {
    // The progress dialog's pump may deliver events that ask for a pass; the
    // recalculation manager defers those, and a run never starts inside another.
    if (m_running) return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_running);
    ++m_runCount;
    TransientSetup setup = RunSetup();
    // A lock run on the estimated Stop Time goes on until its lock times hold.
    const int kind = m_lockTime.GetSelectedId();
    const bool estimated =
        !m_stopTime.HasFlag(ELD_USER_VALUE) && (kind == kPowerOn || kind == kChannelChange);
    if (estimated) setup.extendUntil = kMaxStopCycles / setup.fpd;
    TransientRun run(setup);
    // The report's lock times are found anew by each run.
    if (PLLReport* report = Report(); report && (report->m_mode == 0 || report->m_mode == 1))
        report->ClearLockTimes();

    // Progress: the dialog opens once a run has taken a second of processor
    // time and is not yet well on; Cancel ends the run with what it has.
    class Progress : public ITransientProgress {
    public:
        explicit Progress(IProcessorClock& clock)
            : m_clock(clock), m_startMs(clock.ProcessorMilliseconds()) {}
        bool Cancel(int percent) override {
            const double elapsed = m_clock.ProcessorMilliseconds() - m_startMs;
            if (!m_session.IsOpen() && elapsed > kProgressDelayMs && percent < kProgressLatestPercent) {
                if (IProgressDialog* dialog = GetProgressDialog()) m_session.Open(dialog);
            }
            return m_session.IsOpen() && m_session.Update(percent);
        }

    private:
        IProcessorClock& m_clock;
        double m_startMs;
        ProgressSession m_session;
    };
    // One clock for the runs of this thread, so that runs in quick
    // succession share its readings.
    thread_local ProcessClock processClock;
    Progress progress(m_pClock ? *m_pClock : processClock);
    run.Run(&progress, m_lastRun);
    if (m_lastRun.settledStop > 0) {
        // The run that found the Stop Time its lock times need is run again
        // to it, to record it whole: the same steps, to the same state.
        setup.stop = m_lastRun.settledStop;
        setup.extendUntil = 0.0;
        TransientRun whole(setup);
        whole.Run(&progress, m_lastRun);
        SetDefault(m_stopTime, setup.stop);
    }
    HandOver(!setup.powerOn && setup.start == setup.target);
}

void ELOTimeDomain::HandOver(bool noStep) {
    PLLReport* report = Report();
    if (!report) return;
    report->SetTransientRun(m_oldFreq.Value(), m_newFreq.Value(), m_stopTime.Value(),
                            m_lockTime.GetSelectedId());
    report->m_lockDetectCircuit = LockDetect().m_kind != LOCK_DETECT_NONE;
    // A channel change from a frequency to itself tested no locking: its
    // errors were inside from the start, which is no lock time to sign off.
    report->m_noFrequencyStep = noStep ? 1 : 0;
    // An output above the threshold at the end that never rose through it
    // was above it all along: the loop never showed itself unlocked.
    report->m_lockDetectNeverLow = report->m_lockDetectCircuit &&
                                   m_lastRun.lockTimes[TransientResult::kLockDetectTime] == 0 &&
                                   m_lastRun.lastLockDetect > report->m_lockDetectThreshold;
    // A lock time that held is a figure (stored as the report's setters store
    // it); one reached with less than the settling span after it is printed
    // with its time, but is no figure.
    ReportFigure* const figures[TransientResult::kLockTimeCount] = {
        &report->m_freqLock[0], &report->m_freqLock[1], &report->m_phaseLock[0], &report->m_phaseLock[1],
        &report->m_lockDetect};
    for (int i = noStep ? TransientResult::kLockDetectTime : 0; i < TransientResult::kLockTimeCount; ++i) {
        const double time = m_lastRun.lockTimes[i];
        if (m_lastRun.standing[i] == TransientResult::kHeld)
            report->StoreFigure(*figures[i], time);
        else if (m_lastRun.standing[i] == TransientResult::kUnconfirmed)
            report->SetUnconfirmedLockTime(PLLReport::kFreqLock1Id + i, time);
    }
}

// ---------------------------------------------------------------- results

NQResult* ELOTimeDomain::CreateResultOnDemand(int index, const NQRange*) {
    if (index < kTransientResponse || index > kLockDetectOutput) return nullptr;
    auto* result = new NQRealResult(index, kResultNames[index], this, -1);
    result->SetRange(new NQVectorRange);
    return result;
}

int ELOTimeDomain::ComputeResult(NQResult* base, int) {
    if (m_transientSim.GetSelectedId() == kNoSimulation) return 0;
    auto* result = dynamic_cast<NQRealResult*>(base);
    if (!result) return 0;
    const int option = result->m_index;
    const Vector<double>* values = nullptr;
    switch (option) {
    case kTransientResponse:
    case kFrequencyError:
        values = &m_lastRun.vcoFrequency;
        result->m_yLabel = option == kTransientResponse ? "Frequency" : "Abs Frequency Error";
        result->m_yUnit = "Hz";
        break;
    case kPhaseDetectorOutput:
        values = &m_lastRun.pdOutput;
        result->m_yLabel = "PD Out";
        result->m_yUnit = m_lastRun.outputMode == 1 ? "A" : "V";
        break;
    case kNodeOutput:
        values = &m_lastRun.nodeVoltage;
        result->m_yLabel = "Node Voltage";
        result->m_yUnit = "V";
        break;
    case kOutputPhaseError:
        values = &m_lastRun.phaseError;
        result->m_yLabel = "Phase Error";
        result->m_yUnit = "deg";
        break;
    case kLockDetectOutput:
        values = &m_lastRun.lockDetectOutput;
        result->m_yLabel = "LD Output";
        result->m_yUnit = "V";
        break;
    default:
        return 0;
    }
    if (option == kTransientResponse)
        result->m_label =
            m_lockTime.GetSelectedId() == kPowerOn ? "Power-On Transient" : "Channel Change Transient";
    result->m_xLabel = "Time";
    result->m_xUnit = "s";
    const int n = std::min(m_lastRun.time.count, values->count);
    if (m_lastRun.time.count == 0 || values->count == 0) return 1;

    auto* range = new NQVectorRange;
    Vector<double> points(n);
    for (int i = 0; i < n; ++i)
        points[i] = m_lastRun.time[i];
    range->AssignPoints(points);
    result->SetRange(range);
    result->m_xFirst = m_lastRun.time[0];
    result->m_xSecond = m_lastRun.time[n - 1];
    result->m_values.dimension(n);
    for (int i = 0; i < n; ++i)
        result->m_values[i] = (*values)[i];

    switch (option) {
    case kTransientResponse:
        result->m_displayFlags |= kPlotTitleFromResult;
        result->m_displayFlags |= kPlotAutoscaleOnAttach | kPlotAutoscaleAlways | kPlotXRangeFromResult;
        break;
    case kFrequencyError: {
        const double target = m_lastRun.targetFrequency;
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            // Never exactly 0, so that a logarithmic axis can show it.
            result->m_values[i] = std::abs(result->m_values[i] - target) + 1e-14;
            largest = std::max(largest, result->m_values[i]);
        }
        result->m_ySecond = largest;
        result->m_yFirst = largest > 10 ? 0.1 : largest / 100;
        result->m_displayFlags |=
            kPlotYLogarithmic | kPlotYRangeFromResult | kPlotXRangeFromResult | kPlotAutoscaleOnAttach;
        break;
    }
    case kPhaseDetectorOutput:
        // The phase detector's pulses: held values, no lines between them.
        result->m_displayFlags |= kPlotXRangeFromResult | kPlotAutoscaleOnAttach;
        result->m_displayFlags =
            (result->m_displayFlags & ~(kPlotStems | kPlotPointMarkers)) | kPlotStaircase | kPlotNoLines;
        break;
    case kOutputPhaseError:
        result->m_yFirst = -50;
        result->m_ySecond = 50;
        result->m_displayFlags |= kPlotYRangeFromResult | kPlotXRangeFromResult | kPlotAutoscaleOnAttach;
        break;
    default:
        result->m_displayFlags |= kPlotXRangeFromResult | kPlotAutoscaleOnAttach;
        break;
    }
    return 1;
}
