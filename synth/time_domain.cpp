#include "synth/time_domain.h"

#include "chipdata/chip_config.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/exceptions.h"
#include "core/network/results.h"
#include "core/numbers/curve_helpers.h"
#include "core/numbers/range.h"
#include "platform/archive.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/vco.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <numbers>

namespace {

constexpr WORD kRecordVersion = 1;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegPerRad = 180 / std::numbers::pi;
// Design-changed flags of the design settings that make every object read the design again.
constexpr int kDesignChangedFlags = 0x10000003;
// The Stop Time's allowance for the frequency to slew, and its cap, in
// reference cycles.
constexpr double kSlewFactor = 0.152;
constexpr double kMaxSlewCycles = 100000.0;
// Waveform thinning: at least this spacing in reference periods, and at
// most this many intervals of one run.
constexpr double kMinSampleCycles = 0.1;
constexpr int kIntervals = 1000;
constexpr double kMinMaxPoints = 2500.0;
constexpr int kDefaultCapacity = 1000;
// Progress: shown once a run has taken this long and is not yet this far.
constexpr double kProgressDelayMs = 1000.0;
constexpr int kProgressLatestPercent = 60;
// A lock time counts when the run went on this many reference periods after it.
constexpr double kLockConfirmCycles = 3.0;
// The tuning voltage a power-on starts from, V.
constexpr double kPowerOnVoltage = 1e-6;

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
    AddParameter(m_transientSim, "Transient Sim.", kTransientSim);
    AddParameter(m_lockTime, "Lock Time", kLockTime);
    AddParameter(m_frequency, "Frequency", kFrequency);
    AddParameter(m_oldFreq, "Old Freq", kOldFreq);
    AddParameter(m_newFreq, "New Freq", kNewFreq);
    AddParameter(m_maxTimestep, "Max Timestep", kMaxTimestep);
    AddParameter(m_stopTime, "Stop Time", kStopTime);
    for (int option = kTransientResponse; option <= kLockDetectOutput; ++option)
        AddChild(new NQResult(this, kResultNames[option], option, 0));
}

ELOTimeDomain::~ELOTimeDomain() {
    DetachReferenceChildren();
}

void ELOTimeDomain::ConfigureParameters() {
    for (ELDouble* p : {&m_frequency, &m_oldFreq, &m_newFreq, &m_maxTimestep, &m_stopTime}) {
        p->SetEditable(true);
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
}

void ELOTimeDomain::ConnectInputs() {
    struct Input {
        int slot;
        int mask;
    };
    // Every PLL change but the design-frequency bit (0x10), which moves no
    // part of the loop the transient sees.
    static const Input kInputs[] = {
        {kSlotVCO, -1}, {kSlotCrystal, -1}, {kSlotPLL, -17}, {kSlotLoopFilter, -1}, {kSlotLockDetect, -1},
    };
    for (const Input& input : kInputs)
        if (ELObject* source = GetContext().GetObject(input.slot)) source->AddUser(this, input.mask, 2);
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
        MarkChanged(1);
        return 1;
    case kLockTime:
    case kTransientSim:
        MarkChanged(1);
        return 1;
    default:
        return ELObject::OnUpdate(itemId);
    }
}

ELO_LoopFilter* ELOTimeDomain::Filter() const {
    return dynamic_cast<ELO_LoopFilter*>(GetContext().GetObject(kSlotLoopFilter));
}
ELO_VCO* ELOTimeDomain::Vco() const {
    return dynamic_cast<ELO_VCO*>(GetContext().GetObject(kSlotVCO));
}
ELO_PLL* ELOTimeDomain::Pll() const {
    return dynamic_cast<ELO_PLL*>(GetContext().GetObject(kSlotPLL));
}
PLLReport* ELOTimeDomain::Report() const {
    return dynamic_cast<PLLReport*>(GetContext().GetObject(kSlotReport));
}
ELO_LockDetect* ELOTimeDomain::LockDetect() const {
    return dynamic_cast<ELO_LockDetect*>(GetContext().GetObject(kSlotLockDetect));
}

void ELOTimeDomain::Recalculate(NQRecalcManager* manager, int force) {
    if (m_transientSim.GetSelectedId() == kNoSimulation) return;
    const DesignSettings& settings = GetContext().GetSettings();
    if (m_changeFlags == 0 && (settings.flags & kDesignChangedFlags) == 0 && !force) return;
    ApplyDefaults(manager);
    Simulate();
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
    if (!m_maxTimestep.HasFlag(ELD_USER_VALUE)) SetDefault(m_maxTimestep, 0.2 / fpd);
    if (m_stopTime.HasFlag(ELD_USER_VALUE)) return;

    // Fifty PD periods, unless the run is a lock run. The value is set once
    // the run's own is known.
    const int kind = m_lockTime.GetSelectedId();
    if (kind != kPowerOn && kind != kChannelChange) {
        SetDefault(m_stopTime, 50 / fpd);
        return;
    }
    // Five loop time constants, plus the time the loop needs to slew the
    // frequency step (the loop's pull-in grows with the step over b^2).
    ELO_LoopFilter* filter = Filter();
    const double bandwidth = filter ? filter->m_loopBandwidth.Value() : 0.0;
    if (!PositiveFinite(bandwidth)) {
        SetDefault(m_stopTime, 50 / fpd);
        TransientFailure(Format("Loop Bandwidth of %g Hz is not above 0", bandwidth));
    }
    const double b = std::min(bandwidth, fpd);
    double start = m_oldFreq.Value();
    if (kind == kPowerOn) {
        ELO_VCO* vco = Vco();
        start = vco ? vco->FrequencyAt(0.0) : 0.0;
    }
    const double target = m_newFreq.Value();
    double slew = std::abs(target - start) * kSlewFactor * fpd / (b * b * target);
    if (!(slew * fpd <= kMaxSlewCycles)) slew = kMaxSlewCycles / fpd;
    double stop = 5 / b + slew;
    // A failed bandwidth search leaves 1 Hz: seconds of simulated time, and
    // billions of steps. The run stays within a bound number of cycles.
    if (stop * fpd > kMaxStopCycles) {
        stop = kMaxStopCycles / fpd;
        ReportWarning(
            MessageId{IDS_INTERNAL_WARNING},
            Format("Time Simulation - Stop Time limited to %g s (%g reference cycles)", stop, kMaxStopCycles)
                .c_str());
    }
    SetDefault(m_stopTime, stop);
}

// ----------------------------------------------------------------- set-up

void ELOTimeDomain::PrepareRun() {
    // The parts a run steps, looked up once: a run takes millions of steps.
    ELO_LoopFilter* filter = m_pFilter = Filter();
    ELO_VCO* vco = m_pVco = Vco();
    ELO_PLL* pll = Pll();
    ELO_LockDetect* lockDetect = LockDetect();
    if (!filter || !vco) TransientFailure("no loop filter or VCO in the design");
    m_pFilterP3C = dynamic_cast<ELO_LoopFilterP3C*>(filter);
    m_pLockDetect = lockDetect && lockDetect->m_kind != LOCK_DETECT_NONE ? lockDetect : nullptr;

    m_stop = m_stopTime.Value();
    m_maxStep = m_maxTimestep.Value();
    m_fpd = GetContext().GetChipConfig().pdFrequency;
    // Each of these would make the step or the iteration limit infinite.
    if (!PositiveFinite(m_fpd)) TransientFailure(Format("PD Frequency of %g Hz is not above 0", m_fpd));
    if (!PositiveFinite(m_maxStep))
        TransientFailure(Format("Max Timestep of %g s is not above 0", m_maxStep));
    m_refPhase = m_divPhase = 0.0;
    m_t = 0.0;

    const int kind = m_lockTime.GetSelectedId();
    double start = 0.0, target = 0.0;
    if (kind == kPowerOn) {
        target = GetContext().SnapToChannelGrid(m_frequency.Value());
    } else {
        start = GetContext().SnapToChannelGrid(m_oldFreq.Value());
        target = GetContext().SnapToChannelGrid(m_newFreq.Value());
    }
    m_ns = start / m_fpd;
    m_nt = target / m_fpd;
    m_ft = target;
    if (!PositiveFinite(m_nt)) TransientFailure(Format("target frequency of %g Hz is not above 0", target));
    m_invNt = 1 / m_nt;
    m_refPeriodPerRad = 1 / (kTwoPi * m_fpd);

    m_fv = kind == kPowerOn ? vco->FrequencyAt(kPowerOnVoltage) : m_ns * m_fpd;
    m_fd = m_fv / m_nt;
    m_fmax = std::max(m_nt / m_maxStep, 3 * (m_ft + m_fv));

    // The step record: the pump's currents from the PLL, current output.
    m_record.pumpCounter = 0;
    m_record.counterLimit = 0;
    m_record.icp = pll ? pll->m_icp.Value() : 0.0;
    m_record.leakage = pll ? pll->m_leakage.Value() : 0.0;
    m_record.outputMode = 1;
    m_record.rangeCheckOff = 0;
    // The digital lock-detect model runs for the design's digital kind.
    m_record.lockDetectMode = GetContext().GetSettings().lockDetectKind;
    filter->PrepareTransient(m_record);
    m_outputMode = m_record.outputMode;

    // State vector: the filter's nodes, the VCO's phase, tuning voltage and
    // frequency, the lock-detect output.
    int next = 0;
    filter->AssignStateIndices(&next);
    vco->m_phaseState = next++;
    vco->m_voltageState = next++;
    vco->m_frequencyState = next++;
    m_lockDetectIndex = next++;
    if (lockDetect) lockDetect->m_stateIndex = m_lockDetectIndex;
    m_stateCount = next;
    m_stateBlocks = (m_stateCount + kStateBlock - 1) / kStateBlock;
    const int padded = m_stateBlocks * kStateBlock;
    m_x.dimension(padded);
    m_trial.dimension(padded);
    for (int i = 0; i < padded; ++i)
        m_x[i] = m_trial[i] = 0.0;

    // A power-on starts from the VCO's frequency at (almost) 0 V, which a
    // tuning table need not reach: the state takes that voltage as it is
    // rather than looking it up again.
    double u = 0.0;
    if (kind == kPowerOn) {
        u = kPowerOnVoltage;
        m_x[vco->m_voltageState] = u;
        m_x[vco->m_frequencyState] = m_fv;
        m_x[vco->m_phaseState] = 0.0;
    } else {
        u = vco->StartTransient(m_x.items, m_fv);
    }
    const double w = filter->InitializeStates(m_record, m_x.items, u);
    m_x[m_lockDetectIndex] = lockDetect ? lockDetect->InitialOutput(m_record) : 0.0;
    m_record.Start(w);
    m_saved = m_x;

    m_countdown = 0;
    if (m_fastlock.enable) {
        if (m_fastlock.modeBits & 1) m_countdown = m_fastlock.count;
        if (m_fastlock.modeBits & 2)
            m_countdown = static_cast<std::int64_t>(std::ceil(m_fastlock.time * m_fpd));
    }

    m_lockSettings = LockTimeSettings{};
    if (PLLReport* report = Report()) {
        m_lockSettings.frequencyLock = report->m_freqLockEnabled;
        m_lockSettings.phaseLock = report->m_phaseLockEnabled;
        m_lockSettings.lockDetect = report->m_lockDetectEnabled;
        for (int i = 0; i < 2; ++i) {
            m_lockSettings.frequencyTolerance[i] = report->m_freqLockTolerance[i];
            m_lockSettings.phaseTolerance[i] = report->m_phaseLockTolerance[i];
        }
        m_lockSettings.lockDetectThreshold = report->m_lockDetectThreshold;
        if (report->m_mode == 0 || report->m_mode == 1) report->ClearLockTimes();
    }
    for (double& time : m_lockTimes)
        time = 0.0;
    m_lastFrequencyError = m_lastPhaseError = m_lastLockDetect = 0.0;
}

// ------------------------------------------------------------ event control

void ELOTimeDomain::LowerCountdown() {
    if (m_countdown != 0) --m_countdown;
}

int ELOTimeDomain::StepReferencePhase(double dt, int reset) {
    if (reset) {
        m_refPhase = 0.0;
        LowerCountdown();
        return 0;
    }
    m_refPhase += kTwoPi * m_fpd * dt;
    if (m_refPhase >= kTwoPi) {
        m_refPhase -= kTwoPi;
        LowerCountdown();
        return 1;
    }
    return 0;
}

void ELOTimeDomain::VcoOutOfRange() {
    TransientFailure("VCO frequency out of range");
}

int ELOTimeDomain::UpdateDividerPhase(int reset) {
    return DividerPhase(reset);
}

inline int ELOTimeDomain::DividerPhase(int reset) {
    ELO_VCO* vco = m_pVco;
    m_fv = m_x[vco->m_frequencyState];
    if (!(m_fv > 0) || m_fv >= m_fmax) [[unlikely]]
        VcoOutOfRange();
    m_fd = m_fv * m_invNt;
    double& phase = m_x[vco->m_phaseState];
    if (reset) {
        m_divPhase = 0.0;
        phase -= m_nt * kTwoPi;
        return 0;
    }
    m_divPhase = phase * m_invNt;
    if (m_divPhase >= kTwoPi) {
        m_divPhase -= kTwoPi;
        phase -= m_nt * kTwoPi;
        return 1;
    }
    return 0;
}

void ELOTimeDomain::ApplyPumpState(int s) {
    if (s == m_record.pumpState) return;
    m_record.SetPumpState(s);
    m_pFilter->StoreOutput(m_record, m_x.items);
    m_pVco->SetTuningVoltage(m_record, m_x.items);
}

inline int ELOTimeDomain::StepParts(double* state, bool lockDetect) {
    // A first try of a step starts from the state itself (which equals the
    // saved one): the passive filter, the VCO and the lock detect read each
    // old value before they write it, and the next step need not wait for
    // the copy. A retry starts from the saved state, as the refused step
    // wrote over the state.
    const double* old = m_record.retryCount == 0 && m_pFilterP3C ? m_x.items : m_saved.items;
    // The passive filter's step is called directly (and inlined): it is the
    // larger part of a step's work.
    const int filtered = m_pFilterP3C ? m_pFilterP3C->StepTransient(m_record, state, old)
                                      : m_pFilter->StepTransient(m_record, state, old);
    if (!filtered) return 0;
    if (!m_pVco->StepTransient(m_record, state, old)) return 0;
    if (lockDetect && m_pLockDetect) m_pLockDetect->StepFilter(m_record, state, old);
    return 1;
}

int ELOTimeDomain::StepToEvent(int edge, double dt, int trial) {
    m_record.dt = dt;
    m_record.time = m_t;
    if (dt > 0) {
        if (!StepParts(trial ? m_trial.items : m_x.items, !trial)) return 0;
        if (trial) {
            m_trialEnd = m_t + dt;
            return 1;
        }
    } else if (trial) {
        m_trial = m_saved;
        m_trialEnd = m_t + dt;
        return 1;
    } else {
        m_x = m_saved;
    }

    // The detector's reaction. Two edges in one step cancel: the pulse the
    // first would start is ended by the second.
    if (edge == 1) {
        DividerPhase(1);
        const int reference = StepReferencePhase(dt, 0);
        switch (m_record.pumpState) {
        case -1:
            m_record.StepCounter(-1);
            m_record.SetPumpState(-1);
            break;
        case 1:
            if (reference) m_record.StepCounter(+1);
            ApplyPumpState(0);
            break;
        default:
            if (!reference) ApplyPumpState(-1);
            break;
        }
    } else {
        LowerCountdown();
        m_refPhase = 0.0;
        const int divider = DividerPhase(0);
        switch (m_record.pumpState) {
        case -1:
            if (divider) m_record.StepCounter(-1);
            ApplyPumpState(0);
            break;
        case 1:
            // The up pulse goes on: its outputs are set again for the new cycle.
            m_record.StepCounter(+1);
            m_record.SetPumpState(+1);
            break;
        default:
            if (!divider) ApplyPumpState(+1);
            break;
        }
    }
    m_t += dt;
    return 1;
}

void ELOTimeDomain::NormalStep(double d) {
    m_record.dt = d;
    m_record.time = m_t;
    if (d <= 0) {
        m_x = m_saved;
    } else {
        if (!StepParts(m_x.items, true)) return;
    }
    DividerPhase(0);
    m_refPhase += kTwoPi * m_fpd * d;
    if (m_refPhase >= kTwoPi) {
        m_refPhase -= kTwoPi;
        LowerCountdown();
    }
    m_t += d;
}

void ELOTimeDomain::EventStep(bool dividerNext, double td, double tr) {
    if (!dividerNext) {
        StepToEvent(2, tr, 0);
        return;
    }
    // The divider edge time assumed the frequency at the start of the step;
    // a trial step to it shows the phase really reached, and one secant step
    // on the new frequency moves the edge onto 2 pi.
    double edge = td;
    if (StepToEvent(1, td, 1)) {
        // The divider phase still to go over the divider's angular
        // frequency, both scaled by N: one division, which the edge step
        // waits for.
        ELO_VCO* vco = m_pVco;
        const double phase = m_trial[vco->m_phaseState];
        const double fv = m_trial[vco->m_frequencyState];
        edge = td + (kTwoPi * m_nt - phase) / (kTwoPi * fv);
    } else {
        m_record.retryPending = 0;
    }
    if (edge > tr)
        StepToEvent(2, tr, 0);
    else
        StepToEvent(1, edge, 0);
}

void ELOTimeDomain::Step() {
    const double tr = (kTwoPi - m_refPhase) * m_refPeriodPerRad;
    const double td = (kTwoPi - m_divPhase) / (kTwoPi * m_fd);
    const bool dividerNext = td < tr;
    double d = dividerNext ? td : tr;
    const bool retry = m_record.retryPending != 0;
    if (retry)
        d = m_record.proposedStep;
    else
        for (int b = 0; b < m_stateBlocks; ++b) // both sized by PrepareRun
            std::memcpy(m_saved.items + b * kStateBlock, m_x.items + b * kStateBlock,
                        sizeof(double) * kStateBlock);
    if (m_record.retryCount > IntegrationContext::kMaxRetries)
        throw XRecalc(IDS_INTERNAL_ERROR, "Time Simulation - Iteration Timeout");
    ++m_record.stepCount;
    m_record.retryCount = retry ? m_record.retryCount + 1 : 0;
    m_record.retryPending = 0;
    m_eventStep = false;
    if (d > m_maxStep) {
        // Two calls rather than a selected value: most steps are the largest
        // step, whose length then does not wait for the edge times.
        const double half = d / 2;
        if (half > m_maxStep)
            NormalStep(m_maxStep);
        else
            NormalStep(half);
    } else if (!retry) {
        m_eventStep = true;
        EventStep(dividerNext, td, tr);
    } else {
        NormalStep(d);
    }
}

// ---------------------------------------------------------------- the run

void ELOTimeDomain::AllocateBuffers(int capacity, Vector<double>* buffers[6]) {
    for (int i = 0; i < 6; ++i)
        buffers[i]->dimension(capacity);
}

double ELOTimeDomain::OutputPhaseError() const {
    // The detector's phase error in degrees, within +-180, times the divider
    // ratio: the phase error at the VCO output.
    // At most two turns each way. While the loop slews the error runs through
    // every value, and a branch for each turn would be guessed wrong often:
    // each turn is subtracted as a multiple (0 or 1) of 360, which gives
    // exactly what the branch would (a negative error is turned up through
    // its negation, so that -0 stays -0).
    double phi = (m_divPhase - m_refPhase) * kDegPerRad;
    phi -= 360.0 * static_cast<double>(phi > 180);
    phi -= 360.0 * static_cast<double>(phi > 180);
    phi = -(-phi - 360.0 * static_cast<double>(phi < -180));
    phi = -(-phi - 360.0 * static_cast<double>(phi < -180));
    return phi * m_nt;
}

inline void ELOTimeDomain::TrackLockTimes(double outputPhase) {
    const LockTimeSettings& s = m_lockSettings;
    if (s.frequencyLock) {
        const double p = std::abs(m_ft - m_fv);
        for (int i = 0; i < 2; ++i)
            if (s.frequencyTolerance[i] < m_lastFrequencyError && p <= s.frequencyTolerance[i])
                m_lockTimes[kFreqLock1 + i] = m_t;
        m_lastFrequencyError = p;
    }
    if (s.phaseLock) {
        const double p = std::abs(outputPhase);
        for (int i = 0; i < 2; ++i)
            if (s.phaseTolerance[i] < m_lastPhaseError && p <= s.phaseTolerance[i])
                m_lockTimes[kPhaseLock1 + i] = m_t;
        m_lastPhaseError = p;
    }
    if (s.lockDetect) {
        const double p = m_x[m_lockDetectIndex];
        if (s.lockDetectThreshold > m_lastLockDetect && s.lockDetectThreshold <= p)
            m_lockTimes[kLockDetectTime] = m_t;
        m_lastLockDetect = p;
    }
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
    m_cancelled = false;
    PrepareRun();

    const double stop = m_stop;
    const double fpd = m_fpd;
    const double cycles = stop > 0 ? std::floor(fpd * stop) : 0.0;
    double spacing = std::max(kMinSampleCycles / fpd, stop / kIntervals);
    const double k = std::floor(spacing / m_maxStep);
    if (k > 0) spacing = k * 1.01 * m_maxStep;
    const double perCycle = std::ceil(1 / (fpd * spacing));
    const double wanted = std::floor((perCycle + 4) * cycles);
    const bool minMax = std::floor((perCycle + 2) * cycles) > kMinMaxPoints;
    int capacity =
        !(wanted > 0) ? kDefaultCapacity : static_cast<int>(std::min<double>(wanted, kMaxCapacity));
    // Min/max mode keeps two points per interval, and the run (which ends
    // before the Stop Time) closes at most one interval more: buffers for
    // every step would only cost memory and page faults on long runs.
    if (minMax) capacity = std::min(capacity, 2 * kIntervals + 2);

    Vector<double> time, frequency, pdOutput, nodeVoltage, phaseError, lockDetect;
    Vector<double>* buffers[6] = {&time, &frequency, &pdOutput, &phaseError, &nodeVoltage, &lockDetect};
    try {
        AllocateBuffers(capacity, buffers);
    } catch (const XMemError&) {
        for (Vector<double>* b : buffers)
            b->dimension(0);
        throw XRecalc(IDS_OUT_OF_MEMORY, "Time Simulation");
    } catch (const std::bad_alloc&) {
        for (Vector<double>* b : buffers)
            b->dimension(0);
        throw XRecalc(IDS_OUT_OF_MEMORY, "Time Simulation");
    }

    VectorSampler sampler;
    sampler.xPoints = &time;
    sampler.capacity = capacity;
    sampler.minSpacing = spacing;
    if (minMax) {
        sampler.minMaxMode = 1;
        sampler.intervals = kIntervals;
        sampler.start = 0.0;
        sampler.end = stop;
    }
    // Trace indices 0 to 4, in this order.
    sampler.AddTrace(&frequency);
    sampler.AddTrace(&pdOutput);
    sampler.AddTrace(&phaseError);
    sampler.AddTrace(&nodeVoltage);
    sampler.AddTrace(&lockDetect);
    sampler.Reset();

    const double limitValue = 4 * stop / std::min(1 / fpd, m_maxStep);
    const std::int64_t limit = limitValue > 9e18 ? std::numeric_limits<std::int64_t>::max()
                                                 : static_cast<std::int64_t>(std::max(limitValue, 0.0));
    IProcessorClock* clock = m_pClock;
    // One clock for the runs of this thread, so that runs in quick
    // succession share its readings.
    thread_local ProcessClock processClock;
    if (!clock) clock = &processClock;
    const double startMs = clock->ProcessorMilliseconds();
    ProgressSession progress;
    std::int64_t counted = 0;
    int untilProgress = kProgressInterval;
    bool firstSample = true, afterEvent = false;

    while (m_t < stop && counted < limit) {
        if (--untilProgress == 0) {
            untilProgress = kProgressInterval;
            const double elapsed = clock->ProcessorMilliseconds() - startMs;
            const int percent = static_cast<int>(m_t * 100 / stop);
            if (!progress.IsOpen() && elapsed > kProgressDelayMs && percent < kProgressLatestPercent) {
                if (IProgressDialog* dialog = GetProgressDialog()) progress.Open(dialog);
            }
            if (progress.IsOpen() && progress.Update(percent)) {
                m_cancelled = true;
                break;
            }
        }

        const double outputPhase = OutputPhaseError();
        if (!m_record.retryPending) {
            const double pd =
                m_outputMode == 1 ? m_record.pumpCurrent : m_record.upOutput - m_record.downOutput;
            const double node = m_x[2];
            const double ld = m_x[m_lockDetectIndex];
            if (sampler.minMaxMode) {
                sampler.AddMinMaxX(m_t);
                sampler.AddMinMaxY(m_fv, 0);
                sampler.AddMinMaxY(pd, 1);
                sampler.AddMinMaxY(outputPhase, 2);
                sampler.AddMinMaxY(node, 3);
                sampler.AddMinMaxY(ld, 4);
            } else {
                const int stored =
                    (firstSample || afterEvent) ? sampler.AddBreakSample(m_t) : sampler.AddSample(m_t);
                if (stored) {
                    const int i = sampler.currentIndex;
                    frequency[i] = m_fv;
                    pdOutput[i] = pd;
                    phaseError[i] = outputPhase;
                    nodeVoltage[i] = node;
                    lockDetect[i] = ld;
                }
            }
            firstSample = false;
        }

        TrackLockTimes(outputPhase);

        Step();
        afterEvent = m_eventStep;
        if (!m_record.retryPending) ++counted;
    }

    // Hand-over: the closed points of the run.
    const int points = sampler.minMaxMode ? std::min(2 * sampler.intervalIndex, capacity)
                                          : std::max(sampler.currentIndex, 0);
    auto keep = [points](Vector<double>& into, const Vector<double>& from) {
        into.dimension(points);
        for (int i = 0; i < points; ++i)
            into[i] = from[i];
    };
    keep(m_time, time);
    keep(m_vcoFrequency, frequency);
    keep(m_pdOutput, pdOutput);
    keep(m_nodeVoltage, nodeVoltage);
    keep(m_phaseError, phaseError);
    keep(m_lockDetectOutput, lockDetect);
    HandOver();
}

void ELOTimeDomain::HandOver() {
    const LockTimeSettings& s = m_lockSettings;
    // A lock time counts when the loop stayed inside for a few more cycles
    // and is still inside at the end.
    const double confirmed = m_t - kLockConfirmCycles / m_fpd;
    auto reached = [&](int i, bool inside) {
        const double time = m_lockTimes[i];
        return time > 0 && time < confirmed && inside;
    };
    bool report[kLockTimeCount] = {};
    if (s.frequencyLock) {
        report[kFreqLock1] = reached(kFreqLock1, s.frequencyTolerance[0] > m_lastFrequencyError);
        report[kFreqLock2] = reached(kFreqLock2, s.frequencyTolerance[1] > m_lastFrequencyError);
    }
    if (s.phaseLock) {
        report[kPhaseLock1] = reached(kPhaseLock1, s.phaseTolerance[0] > m_lastPhaseError);
        report[kPhaseLock2] = reached(kPhaseLock2, s.phaseTolerance[1] > m_lastPhaseError);
    }
    if (s.lockDetect)
        report[kLockDetectTime] = reached(kLockDetectTime, s.lockDetectThreshold < m_lastLockDetect);
    for (int i = 0; i < kLockTimeCount; ++i)
        m_reportedLockTimes[i] = report[i] ? m_lockTimes[i] : 0.0;

    PLLReport* pllReport = Report();
    if (!pllReport) return;
    pllReport->SetTransientRun(m_oldFreq.Value(), m_newFreq.Value(), m_stopTime.Value(),
                               m_lockTime.GetSelectedId());
    if (report[kFreqLock1]) pllReport->SetFreqLockTime1(m_lockTimes[kFreqLock1]);
    if (report[kFreqLock2]) pllReport->SetFreqLockTime2(m_lockTimes[kFreqLock2]);
    if (report[kPhaseLock1]) pllReport->SetPhaseLockTime1(m_lockTimes[kPhaseLock1]);
    if (report[kPhaseLock2]) pllReport->SetPhaseLockTime2(m_lockTimes[kPhaseLock2]);
    if (report[kLockDetectTime]) pllReport->SetLockDetectTime(m_lockTimes[kLockDetectTime]);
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
        values = &m_vcoFrequency;
        result->m_yLabel = option == kTransientResponse ? "Frequency" : "Abs Frequency Error";
        result->m_yUnit = "Hz";
        break;
    case kPhaseDetectorOutput:
        values = &m_pdOutput;
        result->m_yLabel = "PD Out";
        result->m_yUnit = m_outputMode == 1 ? "A" : "V";
        break;
    case kNodeOutput:
        values = &m_nodeVoltage;
        result->m_yLabel = "Node Voltage";
        result->m_yUnit = "V";
        break;
    case kOutputPhaseError:
        values = &m_phaseError;
        result->m_yLabel = "Phase Error";
        result->m_yUnit = "deg";
        break;
    case kLockDetectOutput:
        values = &m_lockDetectOutput;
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
    const int n = std::min(m_time.count, values->count);
    if (m_time.count == 0 || values->count == 0) return 1;

    auto* range = new NQVectorRange;
    Vector<double> points(n);
    for (int i = 0; i < n; ++i)
        points[i] = m_time[i];
    range->AssignPoints(points);
    result->SetRange(range);
    result->m_xFirst = m_time[0];
    result->m_xSecond = m_time[n - 1];
    result->m_values.dimension(n);
    for (int i = 0; i < n; ++i)
        result->m_values[i] = (*values)[i];

    switch (option) {
    case kTransientResponse:
        result->m_displayFlags |= 0x1000000;
        result->m_displayFlags |= 0x7;
        break;
    case kFrequencyError: {
        const double target = m_fpd * m_nt;
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            // Never exactly 0, so that a logarithmic axis can show it.
            result->m_values[i] = std::abs(result->m_values[i] - target) + 1e-14;
            largest = std::max(largest, result->m_values[i]);
        }
        result->m_ySecond = largest;
        result->m_yFirst = largest > 10 ? 0.1 : largest / 100;
        result->m_displayFlags |= 0x4d;
        break;
    }
    case kPhaseDetectorOutput:
        result->m_displayFlags |= 0x5;
        result->m_displayFlags = (result->m_displayFlags & ~0x6000) | 0x9000;
        break;
    case kOutputPhaseError:
        result->m_yFirst = -50;
        result->m_ySecond = 50;
        result->m_displayFlags |= 0xd;
        break;
    default:
        result->m_displayFlags |= 0x5;
        break;
    }
    return 1;
}

// ---------------------------------------------------------------- storage

void ELOTimeDomain::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion;
    } else {
        WORD version = 0;
        ar >> version;
    }
    m_transientSim.Serialize(ar);
    m_lockTime.Serialize(ar);
    m_frequency.Serialize(ar);
    m_oldFreq.Serialize(ar);
    m_newFreq.Serialize(ar);
    m_maxTimestep.Serialize(ar);
    m_stopTime.Serialize(ar);
}
