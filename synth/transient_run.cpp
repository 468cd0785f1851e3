#include "synth/transient_run.h"

#include "chipdata/design_settings.h"
#include "core/exceptions.h"
#include "core/numbers/curve_helpers.h"
#include "platform/format.h"
#include "res/string_table.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/vco.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <type_traits>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegPerRad = 180 / std::numbers::pi;
// Waveform thinning: at least this spacing in reference periods, and at
// most this many intervals of one run.
constexpr double kMinSampleCycles = 0.1;
constexpr int kIntervals = 1000;
constexpr double kMinMaxPoints = 2500.0;
constexpr int kDefaultCapacity = 1000;
// A lock time holds once its error stayed inside for this many reference
// periods, where the closed loop does not ring.
constexpr double kLockConfirmCycles = 3.0;
// The tuning voltage a power-on starts from, V.
constexpr double kPowerOnVoltage = 1e-6;
// A half step above this share of the largest step is taken as the largest.
constexpr double kWholeStepShare = 1 - 1e-12;

bool PositiveFinite(double x) {
    return std::isfinite(x) && x > 0.0;
}

[[noreturn]] void TransientFailure(const std::string& detail) {
    throw XRecalc(IDS_TRANSIENT_FAILURE, detail);
}

[[noreturn, gnu::cold]] void VcoOutOfRange() {
    TransientFailure("VCO frequency out of range");
}

// The largest error from the target ft of the VCO frequency at the tuning
// voltage's turns within the step just taken (of the record's length, from
// `from`, with the pump current i held); 0 where it has none. Not for a
// refused step, nor for one that left the pump node held at a limit of the
// detector's range (far from lock).
[[gnu::noinline]] double TurnErrorAt(const ELO_LoopFilterP3C& filter, ELO_VCO& vco,
                                     const IntegrationContext& record, const double* from, int node1,
                                     int node2, int node3, double i, double ft) {
    const double h = record.dt;
    if (record.retryPending || record.rangeState != IntegrationContext::kInRange || !(h > 0)) return 0.0;
    double turns[2];
    const int count = filter.TuningTurns(from, node1, node2, node3, i, h, turns);
    double largest = 0.0;
    for (int k = 0; k < count; ++k)
        largest = std::max(largest, std::abs(ft - vco.RunFrequencyAt(turns[k])));
    return largest;
}

} // namespace

// ----------------------------------------------------------------- set-up

TransientRun::TransientRun(const TransientSetup& setup) : m_record(setup.record) {
    ELO_LoopFilter* filter = m_pFilter = setup.filter;
    ELO_VCO* vco = m_pVco = setup.vco;
    ELO_LockDetect* lockDetect = setup.lockDetect;
    if (!filter || !vco) TransientFailure("no loop filter or VCO in the design");
    m_pFilterP3C = dynamic_cast<ELO_LoopFilterP3C*>(filter);
    m_pLockDetect = lockDetect && lockDetect->m_kind != LOCK_DETECT_NONE ? lockDetect : nullptr;

    m_stop = setup.stop;
    m_extendUntil = setup.extendUntil;
    m_maxStep = setup.maxStep;
    m_fpd = setup.fpd;
    // Each of these would make the step or the iteration limit infinite.
    if (!PositiveFinite(m_fpd)) TransientFailure(Format("PD Frequency of %g Hz is not above 0", m_fpd));
    if (!PositiveFinite(m_maxStep))
        TransientFailure(Format("Max Timestep of %g s is not above 0", m_maxStep));
    m_settlingSpan = std::isfinite(setup.settlingSpan) && setup.settlingSpan > kLockConfirmCycles / m_fpd
                         ? setup.settlingSpan
                         : kLockConfirmCycles / m_fpd;
    m_refPhase = m_divPhase = 0.0;
    m_t = 0.0;

    const double start = setup.powerOn ? 0.0 : setup.start;
    const double target = setup.target;
    m_ns = start / m_fpd;
    m_nt = target / m_fpd;
    m_ft = target;
    if (!PositiveFinite(m_nt)) TransientFailure(Format("target frequency of %g Hz is not above 0", target));
    m_invNt = 1 / m_nt;
    m_refOmega = kTwoPi * m_fpd;
    m_refPeriodPerRad = 1 / m_refOmega;
    m_cyclePhase = m_nt * kTwoPi;

    // The VCO's gain spread scales the law the run steps along about the target.
    vco->SetRunTarget(target);
    m_fv = setup.powerOn ? vco->RunFrequencyAt(kPowerOnVoltage) : m_ns * m_fpd;
    m_fd = m_fv / m_nt;
    m_fmax = std::max(m_nt / m_maxStep, 3 * (m_ft + m_fv));

    // The step record: no extra pump units, current output, the detector's
    // range checked.
    m_record.pumpCounter = 0;
    m_record.counterLimit = 0;
    m_record.outputMode = 1;
    m_record.rangeCheckOff = 0;
    // No step is being taken when the run starts: the digital lock-detect
    // model's first update sees a pulse of no width.
    m_record.dt = 0.0;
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
    if (setup.powerOn) {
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
    const FastlockContext& fastlock = setup.fastlock;
    if (fastlock.enable) {
        if (fastlock.modeBits & 1) m_countdown = fastlock.count;
        if (fastlock.modeBits & 2) {
            const double cycles = std::ceil(fastlock.time * m_fpd);
            m_countdown = cycles > 0 && cycles < 9e18 ? static_cast<std::int64_t>(cycles) : 0;
        }
    }

    m_lockSettings = setup.lockSettings;
    for (double& time : m_lockTimes)
        time = 0.0;
    m_lastFrequencyError = m_lastPhaseError = m_lastLockDetect = 0.0;
    // A kind that is off has no band (a quiet NaN, which no error is within).
    const double off = std::numeric_limits<double>::quiet_NaN();
    const LockTimeSettings& s = m_lockSettings;
    auto wide = [off](bool on, const double t[2]) { return on ? std::fmax(t[0], t[1]) : off; };
    auto narrow = [off](bool on, const double t[2]) { return on ? std::fmin(t[0], t[1]) : off; };
    m_lockBands.frequencyWide = wide(s.frequencyLock, s.frequencyTolerance);
    m_lockBands.frequencyNarrow = narrow(s.frequencyLock, s.frequencyTolerance);
    m_lockBands.phaseWide = wide(s.phaseLock, s.phaseTolerance);
    m_lockBands.phaseNarrow = narrow(s.phaseLock, s.phaseTolerance);
    m_lockBands.lockDetectThreshold = s.lockDetect ? s.lockDetectThreshold : off;
    // Without a lock detect to step its output stays at 0 V and crosses nothing.
    m_lockBands.lockDetect = s.lockDetect && m_pLockDetect;
    // The output never rises above the level it starts from (the supply of an
    // open drain, the logic level of a digital output): at or below the
    // threshold there is no lock-detect time for a run to wait for.
    m_lockBands.lockDetectCanRise =
        m_lockBands.lockDetect && m_pLockDetect->InitialOutput(m_record) > s.lockDetectThreshold;
    // Each frequency band as tuning voltages, a little within it (more than
    // the law's rounding), so that a turn inside them is inside the band.
    const double tolerances[2] = {m_lockBands.frequencyNarrow, m_lockBands.frequencyWide};
    for (int b = 0; b < 2; ++b) {
        const double inside = tolerances[b] - std::max(1e-6 * tolerances[b], 1e-13 * m_ft);
        double low = 0.0, high = 0.0;
        if (inside > 0 && vco->RunVoltageAt(m_ft - inside, &low) && vco->RunVoltageAt(m_ft + inside, &high) &&
            std::isfinite(low) && std::isfinite(high)) {
            m_tuningBand[b][0] = std::min(low, high);
            m_tuningBand[b][1] = std::max(low, high);
        } else {
            m_tuningBand[b][0] = std::numeric_limits<double>::infinity();
            m_tuningBand[b][1] = -std::numeric_limits<double>::infinity();
        }
    }
    m_trackCurrent = m_record.pumpCurrent;
}

TransientRun::~TransientRun() = default;

// ------------------------------------------------------------ event control

// The values a run's steps read and write, the step record among them,
// copied from the run when the loop starts and back when it ends (however
// it ends), for a run of the passive filter (the program's loop filter) whose
// state fits one block. Any other run is stepped on the run itself. (The
// parts keep no reference to the record between steps.)
struct TransientRun::LocalRun {
    static constexpr int kCapacity = kStateBlock;
    struct State {
        double items[kCapacity];
        double& operator[](int i) { return items[i]; }
        double operator[](int i) const { return items[i]; }
    };

    explicit LocalRun(TransientRun& owner) : m_record(owner.m_record), m_owner(owner) {
        std::copy_n(owner.m_x.items, kCapacity, m_x.items);
        std::copy_n(owner.m_saved.items, kCapacity, m_saved.items);
        std::copy_n(owner.m_trial.items, kCapacity, m_trial.items);
        m_refPhase = owner.m_refPhase;
        m_divPhase = owner.m_divPhase;
        m_t = owner.m_t;
        m_fv = owner.m_fv;
        m_fd = owner.m_fd;
        m_fpd = owner.m_fpd;
        m_nt = owner.m_nt;
        m_invNt = owner.m_invNt;
        m_refPeriodPerRad = owner.m_refPeriodPerRad;
        m_refOmega = owner.m_refOmega;
        m_cyclePhase = owner.m_cyclePhase;
        m_ft = owner.m_ft;
        m_fmax = owner.m_fmax;
        m_maxStep = owner.m_maxStep;
        m_settlingSpan = owner.m_settlingSpan;
        m_trialEnd = owner.m_trialEnd;
        m_outputMode = owner.m_outputMode;
        m_lockDetectIndex = owner.m_lockDetectIndex;
        m_stateBlocks = owner.m_stateBlocks;
        m_countdown = owner.m_countdown;
        m_eventStep = owner.m_eventStep;
        m_pFilter = owner.m_pFilter;
        m_pFilterP3C = owner.m_pFilterP3C;
        m_pVco = owner.m_pVco;
        m_pLockDetect = owner.m_pLockDetect;
        m_lockSettings = owner.m_lockSettings;
        m_lockBands = owner.m_lockBands;
        std::copy(&owner.m_tuningBand[0][0], &owner.m_tuningBand[0][0] + 4, &m_tuningBand[0][0]);
        m_trackCurrent = owner.m_trackCurrent;
        std::copy(std::begin(owner.m_lockTimes), std::end(owner.m_lockTimes), m_lockTimes);
        m_lastFrequencyError = owner.m_lastFrequencyError;
        m_lastPhaseError = owner.m_lastPhaseError;
        m_lastLockDetect = owner.m_lastLockDetect;
    }
    LocalRun(const LocalRun&) = delete;
    LocalRun& operator=(const LocalRun&) = delete;
    ~LocalRun() {
        TransientRun& owner = m_owner;
        owner.m_record = m_record;
        std::copy_n(m_x.items, kCapacity, owner.m_x.items);
        std::copy_n(m_saved.items, kCapacity, owner.m_saved.items);
        std::copy_n(m_trial.items, kCapacity, owner.m_trial.items);
        owner.m_refPhase = m_refPhase;
        owner.m_divPhase = m_divPhase;
        owner.m_t = m_t;
        owner.m_fv = m_fv;
        owner.m_fd = m_fd;
        owner.m_trialEnd = m_trialEnd;
        owner.m_countdown = m_countdown;
        owner.m_eventStep = m_eventStep;
        owner.m_trackCurrent = m_trackCurrent;
        std::copy(std::begin(m_lockTimes), std::end(m_lockTimes), owner.m_lockTimes);
        owner.m_lastFrequencyError = m_lastFrequencyError;
        owner.m_lastPhaseError = m_lastPhaseError;
        owner.m_lastLockDetect = m_lastLockDetect;
    }
    // The state of a local run: the passive filter's three nodes, the VCO's
    // phase, tuning voltage and frequency, the lock-detect output.
    static constexpr int kNode1 = 0, kNode2 = 1, kNode3 = 2, kPhase = 3, kVoltage = 4, kFrequency = 5,
                         kLockDetect = 6;
    // A run of the passive filter whose state is laid out so (in one block).
    static bool Fits(const TransientRun& owner) {
        const ELO_LoopFilterP3C* filter = owner.m_pFilterP3C;
        const ELO_VCO* vco = owner.m_pVco;
        return filter && owner.m_stateBlocks == 1 && filter->m_node1 == kNode1 && filter->m_node2 == kNode2 &&
               filter->m_node3 == kNode3 && vco->m_phaseState == kPhase && vco->m_voltageState == kVoltage &&
               vco->m_frequencyState == kFrequency && owner.m_lockDetectIndex == kLockDetect;
    }
    // The state saved before a step: the one block.
    void SaveState() { std::memcpy(m_saved.items, m_x.items, sizeof(m_saved.items)); }

    State m_x, m_saved, m_trial;
    IntegrationContext m_record;
    double m_refPhase, m_divPhase, m_t, m_fv, m_fd, m_fpd, m_nt, m_invNt, m_refPeriodPerRad, m_refOmega,
        m_cyclePhase;
    double m_ft, m_fmax, m_maxStep, m_settlingSpan, m_trialEnd;
    std::int32_t m_outputMode;
    int m_lockDetectIndex, m_stateBlocks;
    std::int64_t m_countdown;
    bool m_eventStep;
    ELO_LoopFilter* m_pFilter;
    ELO_LoopFilterP3C* m_pFilterP3C;
    ELO_VCO* m_pVco;
    ELO_LockDetect* m_pLockDetect;
    LockTimeSettings m_lockSettings;
    LockBands m_lockBands;
    double m_tuningBand[2][2];
    double m_trackCurrent;
    double m_lockTimes[TransientResult::kLockTimeCount];
    double m_lastFrequencyError, m_lastPhaseError, m_lastLockDetect;

private:
    TransientRun& m_owner;
};

template <class R> inline int TransientRun::PhaseIndex(const R& r) {
    if constexpr (std::is_same_v<R, LocalRun>)
        return LocalRun::kPhase;
    else
        return r.m_pVco->m_phaseState;
}
template <class R> inline int TransientRun::FrequencyIndex(const R& r) {
    if constexpr (std::is_same_v<R, LocalRun>)
        return LocalRun::kFrequency;
    else
        return r.m_pVco->m_frequencyState;
}
template <class R> inline int TransientRun::LockDetectIndex(const R& r) {
    if constexpr (std::is_same_v<R, LocalRun>)
        return LocalRun::kLockDetect;
    else
        return r.m_lockDetectIndex;
}

template <class R> inline void TransientRun::LowerCountdown(R& r) {
    if (r.m_countdown != 0) --r.m_countdown;
}

template <class R> inline int TransientRun::StepReferencePhase(R& r, double dt, int reset) {
    if (reset) {
        r.m_refPhase = 0.0;
        LowerCountdown(r);
        return 0;
    }
    r.m_refPhase += r.m_refOmega * dt;
    if (r.m_refPhase >= kTwoPi) {
        r.m_refPhase -= kTwoPi;
        LowerCountdown(r);
        return 1;
    }
    return 0;
}

int TransientRun::StepReferencePhase(double dt, int reset) {
    return StepReferencePhase(*this, dt, reset);
}

template <class R> inline int TransientRun::DividerPhase(R& r, int reset) {
    r.m_fv = r.m_x[FrequencyIndex(r)];
    if (!(r.m_fv > 0) || r.m_fv >= r.m_fmax) [[unlikely]]
        VcoOutOfRange();
    r.m_fd = r.m_fv * r.m_invNt;
    double& phase = r.m_x[PhaseIndex(r)];
    if (reset) {
        r.m_divPhase = 0.0;
        phase -= r.m_cyclePhase;
        return 0;
    }
    r.m_divPhase = phase * r.m_invNt;
    if (r.m_divPhase >= kTwoPi) {
        r.m_divPhase -= kTwoPi;
        phase -= r.m_cyclePhase;
        return 1;
    }
    return 0;
}

int TransientRun::UpdateDividerPhase(int reset) {
    return DividerPhase(*this, reset);
}

template <class R> inline void TransientRun::ApplyPumpState(R& r, int s) {
    if (s == r.m_record.pumpState) return;
    r.m_record.SetPumpState(s);
    if constexpr (std::is_same_v<R, LocalRun>) {
        r.m_record.outputVoltage = r.m_x[LocalRun::kNode3];
        r.m_pVco->SetTuningVoltageAt(r.m_record, r.m_x.items, LocalRun::kVoltage, LocalRun::kFrequency);
    } else {
        if (r.m_pFilterP3C)
            r.m_pFilterP3C->StoreOutput(r.m_record, r.m_x.items);
        else
            r.m_pFilter->StoreOutput(r.m_record, r.m_x.items);
        r.m_pVco->SetTuningVoltage(r.m_record, r.m_x.items);
    }
}

void TransientRun::ApplyPumpState(int s) {
    ApplyPumpState(*this, s);
}

template <class R>
[[gnu::always_inline]] inline int TransientRun::StepParts(R& r, double* state, bool lockDetect) {
    // A first try of a step starts from the state itself (which equals the
    // saved one): the passive filter, the VCO and the lock detect read each
    // old value before they write it, and the next step need not wait for
    // the copy. A retry starts from the saved state, as the refused step
    // wrote over the state.
    IntegrationContext& record = r.m_record;
    // The passive filter's step is called directly (and inlined): it is the
    // larger part of a step's work. A local run always has that filter.
    ELO_LoopFilterP3C* passive = r.m_pFilterP3C;
    const bool isPassive = std::is_same_v<R, LocalRun> || passive;
    const double* old = record.retryCount == 0 && isPassive ? r.m_x.items : r.m_saved.items;
    if constexpr (std::is_same_v<R, LocalRun>) {
        if (!passive->StepTransientAt(record, state, old, LocalRun::kNode1, LocalRun::kNode2,
                                      LocalRun::kNode3))
            return 0;
        if (!r.m_pVco->StepTransientAt(record, state, old, LocalRun::kPhase, LocalRun::kVoltage,
                                       LocalRun::kFrequency))
            return 0;
    } else {
        const int filtered = isPassive ? passive->StepTransient(record, state, old)
                                       : r.m_pFilter->StepTransient(record, state, old);
        if (!filtered) return 0;
        if (!r.m_pVco->StepTransient(record, state, old)) return 0;
    }
    if (lockDetect && r.m_pLockDetect) r.m_pLockDetect->StepFilter(record, state, old);
    return 1;
}

template <class R, class S>
[[gnu::always_inline]] inline int TransientRun::StepInto(R& r, double dt, S& into, bool lockDetect) {
    r.m_record.dt = dt;
    r.m_record.time = r.m_t;
    if (dt > 0) return StepParts(r, into.items, lockDetect);
    into = r.m_saved;
    return 1;
}

template <class R> inline int TransientRun::TrialStep(R& r, double dt) {
    if (!StepInto(r, dt, r.m_trial, false)) return 0;
    r.m_trialEnd = r.m_t + dt;
    return 1;
}

template <class R> int TransientRun::StepToEvent(R& r, int edge, double dt, int trial) {
    if (trial) return TrialStep(r, dt);
    if (!StepInto(r, dt, r.m_x, true)) return 0;
    ReactToEdge(r, edge, dt);
    return 1;
}

template <class R> int TransientRun::StepOnFromTrial(R& r, double dt, double done) {
    IntegrationContext& record = r.m_record;
    record.dt = dt;
    record.time = r.m_t;
    const double rest = dt - done;
    double* const state = r.m_x.items;
    const double* const trial = r.m_trial.items;
    ELO_LoopFilterP3C& filter = *r.m_pFilterP3C;
    ELO_VCO& vco = *r.m_pVco;
    if (rest == 0) {
        // The trial ended on the edge (near lock, most divider edges): its
        // state is the step's.
        const int block = r.m_stateBlocks * kStateBlock;
        const int lockDetect = LockDetectIndex(r);
        const double detect = state[lockDetect];
        std::copy_n(trial, block, state);
        state[lockDetect] = detect;
        record.outputVoltage = state[filter.m_node3];
    } else if constexpr (std::is_same_v<R, LocalRun>) {
        if (!filter.StepOnAt(record, state, trial, LocalRun::kNode1, LocalRun::kNode2, LocalRun::kNode3,
                             rest))
            return 0;
        if (!vco.StepTransientAt(record, state, trial, LocalRun::kPhase, LocalRun::kVoltage,
                                 LocalRun::kFrequency, rest))
            return 0;
    } else {
        if (!filter.StepOnAt(record, state, trial, filter.m_node1, filter.m_node2, filter.m_node3, rest))
            return 0;
        if (!vco.StepTransientAt(record, state, trial, vco.m_phaseState, vco.m_voltageState,
                                 vco.m_frequencyState, rest))
            return 0;
    }
    // The lock detect's own step, over the whole step from its start.
    if (r.m_pLockDetect) r.m_pLockDetect->StepFilter(record, state, r.m_saved.items);
    return 1;
}

template <class R> [[gnu::always_inline]] inline void TransientRun::ReactToEdge(R& r, int edge, double dt) {
    IntegrationContext& record = r.m_record;

    // The detector's reaction. Two edges in one step cancel: the pulse the
    // first would start is ended by the second.
    if (edge == 1) {
        DividerPhase(r, 1);
        const int reference = StepReferencePhase(r, dt, 0);
        switch (record.pumpState) {
        case -1:
            record.StepCounter(-1);
            record.SetPumpState(-1);
            break;
        case 1:
            if (reference) record.StepCounter(+1);
            ApplyPumpState(r, 0);
            break;
        default:
            if (!reference) ApplyPumpState(r, -1);
            break;
        }
    } else {
        LowerCountdown(r);
        r.m_refPhase = 0.0;
        const int divider = DividerPhase(r, 0);
        switch (record.pumpState) {
        case -1:
            if (divider) record.StepCounter(-1);
            ApplyPumpState(r, 0);
            break;
        case 1:
            // The up pulse goes on: its outputs are set again for the new cycle.
            record.StepCounter(+1);
            record.SetPumpState(+1);
            break;
        default:
            if (!divider) ApplyPumpState(r, +1);
            break;
        }
    }
    r.m_t += dt;
}

int TransientRun::StepToEvent(int edge, double dt, int trial) {
    return StepToEvent(*this, edge, dt, trial);
}

template <class R> [[gnu::always_inline]] inline void TransientRun::NormalStep(R& r, double d) {
    r.m_record.dt = d;
    r.m_record.time = r.m_t;
    if (d <= 0) {
        r.m_x = r.m_saved;
    } else {
        if (!StepParts(r, r.m_x.items, true)) return;
    }
    DividerPhase(r, 0);
    r.m_refPhase += r.m_refOmega * d;
    if (r.m_refPhase >= kTwoPi) {
        r.m_refPhase -= kTwoPi;
        LowerCountdown(r);
    }
    r.m_t += d;
}

template <class R> inline void TransientRun::EventStep(R& r, bool dividerNext, double td, double tr) {
    int edge = 2;
    double length = tr;
    if (dividerNext) {
        // The divider edge time assumed the frequency at the start of the
        // step; a trial step to it shows the phase really reached, and one
        // secant step on the new frequency moves the edge onto 2 pi.
        double divider = td;
        const bool tried = TrialStep(r, td);
        if (tried) {
            // The divider phase still to go over the divider's angular
            // frequency, both scaled by N: one division, which the edge step
            // waits for.
            const double phase = r.m_trial[PhaseIndex(r)];
            const double fv = r.m_trial[FrequencyIndex(r)];
            divider = td + (r.m_cyclePhase - phase) / (kTwoPi * fv);
        } else {
            r.m_record.retryPending = 0;
        }
        // Otherwise the reference edge comes first after all.
        if (!(divider > tr)) {
            // The edge step is the trial's taken on by the little the edge
            // moved (the same solution, with no new exponentials), where the
            // passive filter is in range.
            ELO_LoopFilterP3C* passive = r.m_pFilterP3C;
            if (tried && passive && r.m_record.rangeState == IntegrationContext::kInRange &&
                passive->InShortReach(divider - td)) {
                if (StepOnFromTrial(r, divider, td)) ReactToEdge(r, 1, divider);
                return;
            }
            edge = 1;
            length = divider;
        }
    }
    StepToEvent(r, edge, length, 0);
}

template <class R> inline void TransientRun::Step(R& r) {
    IntegrationContext& record = r.m_record;
    const double tr = (kTwoPi - r.m_refPhase) * r.m_refPeriodPerRad;
    const double td = (kTwoPi - r.m_divPhase) / (kTwoPi * r.m_fd);
    const bool dividerNext = td < tr;
    double d = dividerNext ? td : tr;
    const bool retry = record.retryPending != 0;
    if (retry)
        d = record.proposedStep;
    else
        r.SaveState();
    if (record.retryCount > IntegrationContext::kMaxRetries)
        throw XRecalc(IDS_INTERNAL_ERROR, ": Time Simulation - Iteration Timeout");
    ++record.stepCount;
    record.retryCount = retry ? record.retryCount + 1 : 0;
    record.retryPending = 0;
    r.m_eventStep = false;
    if (d > r.m_maxStep) {
        // Two calls rather than a selected value: most steps are the largest
        // step, whose length then does not wait for the edge times. A half
        // step short of it by no more than rounding noise (near lock, where
        // the edges keep their places to a few zeptoseconds) is the largest
        // step: any length solves the filter exactly, and that one's factors
        // are kept.
        const double half = d / 2;
        if (half > r.m_maxStep * kWholeStepShare)
            NormalStep(r, r.m_maxStep);
        else
            NormalStep(r, half);
    } else if (!retry) {
        r.m_eventStep = true;
        EventStep(r, dividerNext, td, tr);
    } else {
        NormalStep(r, d);
    }
}

void TransientRun::SaveState() {
    for (int b = 0; b < m_stateBlocks; ++b) // both sized in whole blocks
        std::memcpy(m_saved.items + b * kStateBlock, m_x.items + b * kStateBlock,
                    sizeof(double) * kStateBlock);
}

void TransientRun::Step() {
    Step(*this);
}

// ---------------------------------------------------------------- the run

void TransientRun::AllocateBuffers(int capacity, Vector<double>* buffers[6]) {
    for (int i = 0; i < 6; ++i)
        buffers[i]->dimension(capacity);
}

template <class R> inline double TransientRun::OutputPhaseError(const R& r) {
    // The detector's phase error in degrees, within +-180, times the divider
    // ratio: the phase error at the VCO output.
    double phi = (r.m_divPhase - r.m_refPhase) * kDegPerRad;
    // Near lock (most steps) the error is within a turn already. Otherwise at
    // most two turns each way are taken off, a negative error through its
    // negation, so that -0 stays -0.
    if (!(std::abs(phi) <= 180)) [[unlikely]] {
        phi -= 360.0 * static_cast<double>(phi > 180);
        phi -= 360.0 * static_cast<double>(phi > 180);
        phi = -(-phi - 360.0 * static_cast<double>(phi < -180));
        phi = -(-phi - 360.0 * static_cast<double>(phi < -180));
    }
    return phi * r.m_nt;
}

template <class R> inline double TransientRun::TurnError(const R& r, double held) {
    const ELO_LoopFilterP3C* filter = r.m_pFilterP3C;
    if constexpr (!std::is_same_v<R, LocalRun>) {
        if (!filter) return 0.0;
    }
    int node1 = LocalRun::kNode1, node2 = LocalRun::kNode2, node3 = LocalRun::kNode3;
    if constexpr (!std::is_same_v<R, LocalRun>)
        node1 = filter->m_node1, node2 = filter->m_node2, node3 = filter->m_node3;
    const double* from = r.m_saved.items;
    const double* to = r.m_x.items;
    const double i = r.m_trackCurrent;
    const double h = r.m_record.dt;
    double reach = 0.0;
    if (i == 0) {
        // With the pump off (between the edges of a locked loop, most steps)
        // the tuning voltage turns only where its rate, (v1 - v3) / (R2 C3'),
        // changes sign between the step's ends, and then within the rate at
        // the start times the step of its start.
        const double d0 = from[node1] - from[node3];
        if (!(d0 * (to[node1] - to[node3]) < 0)) return 0.0;
        reach = std::abs(filter->TuningRate(d0)) * h;
    } else {
        reach = filter->TurnReach(from, to, node1, node2, node3, i, h);
        if (!(reach >= 0)) return 0.0;
    }
    // Mostly a turn cannot leave the band that matters.
    const double* band = r.m_tuningBand[held <= r.m_lockBands.frequencyNarrow ? 0 : 1];
    if (from[node3] - reach >= band[0] && from[node3] + reach <= band[1]) return 0.0;
    return TurnErrorAt(*filter, *r.m_pVco, r.m_record, from, node1, node2, node3, i, r.m_ft);
}

template <class R> inline void TransientRun::TrackLockTimes(R& r, double outputPhase) {
    const LockTimeSettings& s = r.m_lockSettings;
    const LockBands& band = r.m_lockBands;
    // A lock time is the time an error falls to within a tolerance. An error
    // that crosses either of its two tolerances ends within the wider one and
    // comes from beyond the narrower one: a step where neither error does so
    // (every step until an error nears its tolerances, and every step once it
    // is within both) takes one well-guessed branch.
    const double pf = std::abs(r.m_ft - r.m_fv);
    const double pp = std::abs(outputPhase);
    // Between two step points the frequency may leave a band that holds both
    // (the short spike after a pump pulse peaks between them): the error
    // comes from the larger of the last point's and the extreme between.
    // (Until the error first comes within the wider band, nothing more.)
    double lastF = r.m_lastFrequencyError;
    if (pf <= band.frequencyWide) {
        if (lastF <= band.frequencyWide) lastF = std::max(lastF, TurnError(r, std::max(pf, lastF)));
        // The pump current held over the next step.
        r.m_trackCurrent = r.m_record.pumpCurrent;
    }
    const bool nearF = (pf <= band.frequencyWide) & (lastF > band.frequencyNarrow);
    const bool nearP = (pp <= band.phaseWide) & (r.m_lastPhaseError > band.phaseNarrow);
    if (nearF | nearP) [[unlikely]] {
        auto crossings = [&r](const double tolerance[2], double last, double p, int first) {
            if (tolerance[0] < last && p <= tolerance[0]) r.m_lockTimes[first] = r.m_t;
            if (tolerance[1] < last && p <= tolerance[1]) r.m_lockTimes[first + 1] = r.m_t;
        };
        if (s.frequencyLock) crossings(s.frequencyTolerance, lastF, pf, TransientResult::kFreqLock1);
        if (s.phaseLock) crossings(s.phaseTolerance, r.m_lastPhaseError, pp, TransientResult::kPhaseLock1);
    }
    r.m_lastFrequencyError = pf;
    r.m_lastPhaseError = pp;
    if (band.lockDetect) {
        const double ld = r.m_x[LockDetectIndex(r)];
        if (band.lockDetectThreshold > r.m_lastLockDetect && band.lockDetectThreshold <= ld) [[unlikely]]
            r.m_lockTimes[TransientResult::kLockDetectTime] = r.m_t;
        r.m_lastLockDetect = ld;
    }
}

// What the loop of a run is given: its end, its waveforms and its progress.
struct TransientRun::LoopSetup {
    double stop = 0.0;
    std::int64_t limit = 0;
    VectorSampler* sampler = nullptr;
    Vector<double>*frequency = nullptr, *pdOutput = nullptr, *nodeVoltage = nullptr, *phaseError = nullptr,
    *lockDetect = nullptr;
    ITransientProgress* progress = nullptr;
};

template <class R> bool TransientRun::RunLoop(R& r, LoopSetup& setup) {
    const double stop = setup.stop;
    const std::int64_t limit = setup.limit;
    VectorSampler& sampler = *setup.sampler;
    ITransientProgress* const progress = setup.progress;
    IntegrationContext& record = r.m_record;
    std::int64_t counted = 0;
    int untilProgress = kProgressInterval;
    bool firstSample = true, afterEvent = false;
    // The waveforms keep their storage through the run.
    double* const frequency = setup.frequency->items;
    double* const pdOutput = setup.pdOutput->items;
    double* const phaseError = setup.phaseError->items;
    double* const nodeVoltage = setup.nodeVoltage->items;
    double* const lockDetect = setup.lockDetect->items;

    while (r.m_t < stop && counted < limit) {
        if (--untilProgress == 0) {
            untilProgress = kProgressInterval;
            const int percent = static_cast<int>(r.m_t * 100 / stop);
            if (progress && progress->Cancel(percent)) return true;
        }

        const double outputPhase = OutputPhaseError(r);
        if (!record.retryPending) {
            const double pd = r.m_outputMode == 1 ? record.pumpCurrent : record.upOutput - record.downOutput;
            const double node = r.m_x[2];
            const double ld = r.m_x[LockDetectIndex(r)];
            if (sampler.minMaxMode) {
                sampler.AddMinMaxX(r.m_t);
                sampler.AddMinMaxY(r.m_fv, 0);
                sampler.AddMinMaxY(pd, 1);
                sampler.AddMinMaxY(outputPhase, 2);
                sampler.AddMinMaxY(node, 3);
                sampler.AddMinMaxY(ld, 4);
            } else {
                const int stored =
                    (firstSample || afterEvent) ? sampler.AddBreakSample(r.m_t) : sampler.AddSample(r.m_t);
                if (stored) {
                    const int i = sampler.currentIndex;
                    frequency[i] = r.m_fv;
                    pdOutput[i] = pd;
                    phaseError[i] = outputPhase;
                    nodeVoltage[i] = node;
                    lockDetect[i] = ld;
                }
            }
            firstSample = false;
        }

        TrackLockTimes(r, outputPhase);

        Step(r);
        afterEvent = r.m_eventStep;
        if (!record.retryPending) ++counted;
    }
    return false;
}

template <class R> bool TransientRun::LockTimesHold(const R& r) {
    const LockTimeSettings& s = r.m_lockSettings;
    const double* times = r.m_lockTimes;
    // Each lock time is the last entry into its band; an error still inside
    // has stayed inside since then (since the start when it never left).
    const double latest = r.m_t - r.m_settlingSpan;
    auto held = [&](int i, bool inside) { return times[i] <= latest && inside; };
    if (s.frequencyLock &&
        !(held(TransientResult::kFreqLock1, s.frequencyTolerance[0] > r.m_lastFrequencyError) &&
          held(TransientResult::kFreqLock2, s.frequencyTolerance[1] > r.m_lastFrequencyError)))
        return false;
    if (s.phaseLock && !(held(TransientResult::kPhaseLock1, s.phaseTolerance[0] > r.m_lastPhaseError) &&
                         held(TransientResult::kPhaseLock2, s.phaseTolerance[1] > r.m_lastPhaseError)))
        return false;
    // Without a lock detect to step, or one whose output cannot rise above
    // the threshold, there is no lock-detect time to wait for.
    if (r.m_lockBands.lockDetectCanRise &&
        !held(TransientResult::kLockDetectTime, s.lockDetectThreshold < r.m_lastLockDetect))
        return false;
    return true;
}

template <class R>
bool TransientRun::RunUntilSettled(R& r, double until, std::int64_t limit, ITransientProgress* progress) {
    IntegrationContext& record = r.m_record;
    std::int64_t counted = 0;
    int untilProgress = kProgressInterval;
    while (r.m_t < until && counted < limit) {
        if (--untilProgress == 0) {
            untilProgress = kProgressInterval;
            if (progress && progress->Cancel(static_cast<int>(r.m_t * 100 / until))) return true;
        }
        TrackLockTimes(r, OutputPhaseError(r));
        if (LockTimesHold(r)) {
            // A run whose Stop Time is the end of the step that follows
            // tracks this state last, as this one did.
            const double now = r.m_t;
            while (!(r.m_t > now))
                Step(r);
            return false;
        }
        Step(r);
        if (!record.retryPending) ++counted;
    }
    return false;
}

void TransientRun::Run(ITransientProgress* progress, TransientResult& into) {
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
    // NaN (a time that is no number) runs nothing; no such value reaches the conversion.
    const std::int64_t limit = limitValue > 9e18 ? std::numeric_limits<std::int64_t>::max()
                               : limitValue > 0  ? static_cast<std::int64_t>(limitValue)
                                                 : 0;
    LoopSetup setup;
    setup.stop = stop;
    setup.limit = limit;
    setup.sampler = &sampler;
    setup.frequency = &frequency;
    setup.pdOutput = &pdOutput;
    setup.nodeVoltage = &nodeVoltage;
    setup.phaseError = &phaseError;
    setup.lockDetect = &lockDetect;
    setup.progress = progress;
    bool cancelled = false;
    // The iteration limit of a run that goes on to `until`.
    auto limitUntil = [this, fpd](double until) -> std::int64_t {
        const double value = 4 * until / std::min(1 / fpd, m_maxStep);
        return value > 9e18 ? std::numeric_limits<std::int64_t>::max()
               : value > 0  ? static_cast<std::int64_t>(value)
                            : 0;
    };
    double settledStop = 0.0;
    auto runOn = [&](auto& run) {
        cancelled = RunLoop(run, setup);
        if (cancelled || !(m_extendUntil > stop) || LockTimesHold(run)) return;
        // The lock times have not held yet: the run goes on to find the Stop
        // Time they need, which a second run of the same set-up records.
        cancelled = RunUntilSettled(run, m_extendUntil, limitUntil(m_extendUntil), progress);
        if (!cancelled) settledStop = run.m_t;
    };
    if (LocalRun::Fits(*this)) {
        LocalRun run(*this);
        runOn(run);
    } else {
        runOn(*this);
    }

    // Hand-over: the closed points of the run.
    const int points = sampler.minMaxMode ? std::min(2 * sampler.intervalIndex, capacity)
                                          : std::max(sampler.currentIndex, 0);
    auto keep = [points](Vector<double>& into, Vector<double>& from) {
        from.Truncate(points);
        into.Swap(from);
    };
    keep(into.time, time);
    keep(into.vcoFrequency, frequency);
    keep(into.pdOutput, pdOutput);
    keep(into.nodeVoltage, nodeVoltage);
    keep(into.phaseError, phaseError);
    keep(into.lockDetectOutput, lockDetect);
    std::copy(std::begin(m_lockTimes), std::end(m_lockTimes), into.lockTimes);
    StandLockTimes(into.standing);
    into.settlingSpan = m_settlingSpan;
    into.cancelled = cancelled;
    into.settledStop = settledStop;
    into.lastLockDetect = m_lastLockDetect;
    into.endTime = m_t;
    into.targetFrequency = m_fpd * m_nt;
    into.divisionRatio = m_nt;
    into.outputMode = m_outputMode;
    into.record = m_record;
}

void TransientRun::StandLockTimes(TransientResult::Standing standing[TransientResult::kLockTimeCount]) const {
    const LockTimeSettings& s = m_lockSettings;
    // A lock time is reached when its error is inside at the end: an error
    // with no entry into its band was inside from the start (the lock-detect
    // output, above the threshold throughout, has no time of its own). It
    // holds when the error then stayed inside for the settling span.
    auto stand = [&](int i, bool inside, bool fromStart) {
        const double time = m_lockTimes[i];
        if (!inside || (!fromStart && !(time > 0))) return TransientResult::kNotReached;
        return m_t - time >= m_settlingSpan ? TransientResult::kHeld : TransientResult::kUnconfirmed;
    };
    for (int i = 0; i < TransientResult::kLockTimeCount; ++i)
        standing[i] = TransientResult::kNotReached;
    if (s.frequencyLock) {
        standing[TransientResult::kFreqLock1] =
            stand(TransientResult::kFreqLock1, s.frequencyTolerance[0] > m_lastFrequencyError, true);
        standing[TransientResult::kFreqLock2] =
            stand(TransientResult::kFreqLock2, s.frequencyTolerance[1] > m_lastFrequencyError, true);
    }
    if (s.phaseLock) {
        standing[TransientResult::kPhaseLock1] =
            stand(TransientResult::kPhaseLock1, s.phaseTolerance[0] > m_lastPhaseError, true);
        standing[TransientResult::kPhaseLock2] =
            stand(TransientResult::kPhaseLock2, s.phaseTolerance[1] > m_lastPhaseError, true);
    }
    if (s.lockDetect)
        standing[TransientResult::kLockDetectTime] =
            stand(TransientResult::kLockDetectTime, s.lockDetectThreshold < m_lastLockDetect, false);
}
