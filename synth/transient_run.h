#pragma once
// One transient run of the charge-pump loop: the loop filter's node
// voltages, the VCO's tuning voltage, frequency and phase, the three-state
// phase-frequency detector with its charge pump, and the lock-detect circuit
// advance together, with steps that end exactly on the reference and
// divider edges where the detector switches its pump:
//
//   reference edge: the up current starts (or a running down pulse ends)
//   divider edge:   the down current starts (or a running up pulse ends)
//
// A run is made from a set-up record (frequencies, PD frequency, step and
// stop time, the step record's settings, the lock-time tolerances and the
// loop's parts, which step themselves) and hands back the waveforms and the
// lock times it found. It knows nothing of the design object that sets it
// up, its parameters, its progress dialog or its results.

#include "core/containers.h"
#include "synth/integration_context.h"

#include <cstdint>

class ELO_LockDetect;
class ELO_LoopFilter;
class ELO_LoopFilterP3C;
class ELO_VCO;

// A fast-lock switch-over of the charge pump: counted in reference cycles
// or timed. Nothing sets it yet; a run derives its countdown from it.
struct FastlockContext {
    std::int32_t enable = 0;
    std::int32_t modeBits = 0; // bit 1: by count, bit 2: by time
    std::int32_t count = 0;
    double time = 0.0; // s
    double spare = 0.0;
};

// What a run tracks for the lock times: the report's switches, tolerances
// and threshold.
struct LockTimeSettings {
    std::int32_t frequencyLock = 1;
    std::int32_t phaseLock = 1;
    std::int32_t lockDetect = 1;
    double frequencyTolerance[2] = {1000.0, 10.0}; // Hz
    double phaseTolerance[2] = {10.0, 1.0};        // degrees
    double lockDetectThreshold = 2.5;              // V
};

// The bands a run's errors are tested against: each error's wider and
// narrower tolerance (quiet NaN when its lock time is off).
struct LockBands {
    double frequencyWide = 0.0, frequencyNarrow = 0.0; // Hz
    double phaseWide = 0.0, phaseNarrow = 0.0;         // degrees
    double lockDetectThreshold = 0.0;                  // V
    bool lockDetect = false;                           // the lock-detect output is tracked
    bool lockDetectCanRise = false;                    // ... and can rise above the threshold
};

// Everything a run starts from.
struct TransientSetup {
    // A power-on starts the VCO near 0 V; otherwise the loop changes channel,
    // settled on the start frequency.
    bool powerOn = false;
    double start = 0.0;   // Hz, the channel-change start frequency, on the synthesizer's grid
    double target = 0.0;  // Hz, on the grid
    double fpd = 0.0;     // Hz, the phase-detector frequency
    double maxStep = 0.0; // s, the largest integration step
    double stop = 0.0;    // s, the simulated time span
    // A lock time holds once its error has stayed inside its band for this
    // long after it (s): the closed loop's settling span, a period of its
    // slowest ringing where the ringing outlasts its period, so that a
    // ringing error which touches the band between two of its swings is not
    // taken as settled. Not above 0: three reference periods.
    double settlingSpan = 0.0;
    // A lock run whose Stop Time was estimated goes on past it, unrecorded,
    // until every tracked lock time holds, at most until this time (s); 0
    // ends every run at the Stop Time.
    double extendUntil = 0.0;
    // The step record as a run starts it: the pump's currents, the
    // detector's range and the lock-detect model's settings. The run resets
    // what Start resets, the pump counter and the step.
    IntegrationContext record;
    FastlockContext fastlock;
    LockTimeSettings lockSettings;
    // The loop's parts. The run gives them their state indices.
    ELO_LoopFilter* filter = nullptr;
    ELO_VCO* vco = nullptr;
    ELO_LockDetect* lockDetect = nullptr; // null: no lock detect in the design
};

// What a run hands back.
struct TransientResult {
    // Lock times, in the order the report takes them.
    enum LockTime : int { kFreqLock1, kFreqLock2, kPhaseLock1, kPhaseLock2, kLockDetectTime, kLockTimeCount };

    // The waveforms: time (s), VCO frequency (Hz), phase-detector output
    // (A or V), filter node voltage (V), output phase error (degrees),
    // lock-detect output (V).
    Vector<double> time, vcoFrequency, pdOutput, nodeVoltage, phaseError, lockDetectOutput;
    // How a lock time stands at the end of a run: the error is not inside
    // its band; it is inside but entered less than the settling span before
    // the end; it entered and stayed inside for the settling span.
    enum Standing : std::int8_t { kNotReached, kUnconfirmed, kHeld };

    // The time each error last fell to within its tolerance (0: never; an
    // error inside from the start that is still inside has its lock time 0).
    double lockTimes[kLockTimeCount] = {};
    Standing standing[kLockTimeCount] = {};
    bool cancelled = false;
    double endTime = 0.0; // s
    // The settling span the run held its lock times to (s).
    double settlingSpan = 0.0;
    // The Stop Time with which a run of the same set-up would end once every
    // tracked lock time holds (or at the set-up's extendUntil): 0 when the
    // run's lock times held at its Stop Time, or it was not to go on.
    double settledStop = 0.0; // s
    // The lock-detect output as the run last tracked it (V).
    double lastLockDetect = 0.0;
    double targetFrequency = 0.0; // Hz, Fpd times the target division ratio
    double divisionRatio = 0.0;   // the target division ratio Nt
    std::int32_t outputMode = 1;  // 1 the detector drives a current, 0 a voltage
    // The step record as the run left it (its step count among others).
    IntegrationContext record;
};

// Asked every few hundred iterations whether a run goes on.
class ITransientProgress {
public:
    virtual ~ITransientProgress() = default;
    // percent: the share of the Stop Time simulated. True ends the run.
    virtual bool Cancel(int percent) = 0;
};

class TransientRun {
public:
    // Progress is asked every this many iterations.
    static constexpr int kProgressInterval = 501;
    // Most waveform points a run keeps.
    static constexpr int kMaxCapacity = 1000000;

    // The set-up of the run: state indices, the state vector at the start,
    // the step record started. Throws XRecalc when the set-up cannot be
    // simulated (no filter or VCO, a step, PD or target frequency not above
    // 0, a start outside the VCO's or the detector's range).
    explicit TransientRun(const TransientSetup& setup);
    virtual ~TransientRun();
    TransientRun(const TransientRun&) = delete;
    TransientRun& operator=(const TransientRun&) = delete;

    // The run until the Stop Time, the iteration limit or Cancel; the
    // waveforms and lock times go into `into` once the loop ends (a run that
    // fails leaves `into` as it was). Throws XRecalc on failure.
    void Run(ITransientProgress* progress, TransientResult& into);

    // --- Event control, one operation at a time.
    // Advances the reference phase by dt; 1 on a reference edge.
    int StepReferencePhase(double dt, int reset);
    // The divider phase from the VCO phase; 1 on a divider edge.
    int UpdateDividerPhase(int reset);
    // Switches the pump to s and carries the filter's output to the VCO.
    void ApplyPumpState(int s);
    // One step of dt ending on an edge (1 divider, 2 reference); with trial
    // the step goes into the trial copy and nothing else changes. 0 when the
    // filter or the VCO refuses the step.
    int StepToEvent(int edge, double dt, int trial);
    // One iteration's step: a normal step, a retry, or an event step.
    void Step();
    // Saves the state as the start of the next step.
    void SaveState();

    // --- The run's state.
    IntegrationContext& Record() { return m_record; }
    double* State() { return m_x.items; }
    double Time() const { return m_t; }                  // s
    double ReferencePhase() const { return m_refPhase; } // rad
    void SetReferencePhase(double phase) { m_refPhase = phase; }
    double DividerPhase() const { return m_divPhase; } // rad

protected:
    // Sizes the six waveform buffers; throws XMemError when they cannot be had.
    virtual void AllocateBuffers(int capacity, Vector<double>* buffers[6]);

private:
    // The step operations are written once for a run state R: the run
    // itself (the step calls above) or LocalRun, a local copy of the run's
    // values that the run's loop steps. A loop over the run's members would
    // load and store each value around every write into the state vector,
    // which might alias any of them.
    struct LocalRun;
    struct LoopSetup;
    // Where the VCO's phase and frequency and the lock-detect output are in
    // R's state (constants for a local run).
    template <class R> static int PhaseIndex(const R& r);
    template <class R> static int FrequencyIndex(const R& r);
    template <class R> static int LockDetectIndex(const R& r);
    template <class R> static void LowerCountdown(R& r);
    template <class R> static int StepReferencePhase(R& r, double dt, int reset);
    template <class R> static int DividerPhase(R& r, int reset);
    template <class R> static void ApplyPumpState(R& r, int s);
    // The filter's, the VCO's and the lock detect's step into state.
    template <class R> static int StepParts(R& r, double* state, bool lockDetect);
    // A step of dt from the state into `into` (the state or the trial copy):
    // the parts' steps, or the saved state as it is for a length of 0 or
    // less; 0 when a part refuses the step.
    template <class R, class S> static int StepInto(R& r, double dt, S& into, bool lockDetect);
    // StepToEvent's trial: the step into the trial copy.
    template <class R> static int TrialStep(R& r, double dt);
    template <class R> static int StepToEvent(R& r, int edge, double dt, int trial);
    // The divider's edge step of dt taken on from the trial copy, a step of
    // `done` from the same start (the passive filter in range, dt - done in
    // its short reach); 0 when a part refuses it.
    template <class R> static int StepOnFromTrial(R& r, double dt, double done);
    // The detector's reaction to the edge (1 divider, 2 reference) that
    // ends a step of dt, and the time moved on (inlined into its two
    // callers, two edges a reference cycle).
    template <class R> static void ReactToEdge(R& r, int edge, double dt);
    template <class R> static void NormalStep(R& r, double d);
    template <class R> static void EventStep(R& r, bool dividerNext, double td, double tr);
    template <class R> static void Step(R& r);
    template <class R> static double OutputPhaseError(const R& r);
    // outputPhase: the output phase error now (degrees).
    template <class R> static void TrackLockTimes(R& r, double outputPhase);
    // The largest frequency error at the tuning voltage's turns in the step
    // just taken (0 where it has none, or where none can leave the band that
    // matters: the narrower tolerance when `held`, the larger error at the
    // step's two points, is within it, else the wider).
    template <class R> static double TurnError(const R& r, double held);
    // The loop of a run, from the first step until the Stop Time, the
    // iteration limit or Cancel; true when Cancel ended it.
    template <class R> static bool RunLoop(R& r, LoopSetup& setup);
    // Every tracked lock time holds at the run's time now.
    template <class R> static bool LockTimesHold(const R& r);
    // The run goes on past its Stop Time, recording nothing, until every
    // lock time holds and the next step is taken, or until `until`, the
    // iteration limit or Cancel; true when Cancel ended it.
    template <class R>
    static bool RunUntilSettled(R& r, double until, std::int64_t limit, ITransientProgress* progress);
    // How each lock time stands at the end of the run.
    void StandLockTimes(TransientResult::Standing standing[TransientResult::kLockTimeCount]) const;

    // The state vectors are sized in blocks of this many values, so that the
    // saving of the state before each step copies whole blocks of a fixed size.
    static constexpr int kStateBlock = 8;

    IntegrationContext m_record;
    Vector<double> m_x, m_saved, m_trial;
    double m_refPhase = 0.0; // rad
    double m_divPhase = 0.0; // rad
    double m_t = 0.0;        // s
    double m_fv = 0.0;       // Hz
    double m_fd = 0.0;       // Hz
    double m_fpd = 0.0;      // Hz
    double m_ns = 0.0, m_nt = 0.0;
    double m_invNt = 0.0;           // 1 / Nt
    double m_refPeriodPerRad = 0.0; // s per radian of reference phase
    double m_refOmega = 0.0;        // rad/s, 2 pi Fpd
    double m_cyclePhase = 0.0;      // rad, the VCO phase of one divider cycle, 2 pi Nt
    double m_ft = 0.0;              // Hz
    double m_fmax = 0.0;            // Hz
    double m_maxStep = 0.0;         // s
    double m_stop = 0.0;            // s
    double m_extendUntil = 0.0;     // s
    double m_settlingSpan = 0.0;    // s
    double m_trialEnd = 0.0;        // s
    std::int32_t m_outputMode = 1;
    int m_lockDetectIndex = 0;
    int m_stateCount = 0;
    int m_stateBlocks = 0;
    std::int64_t m_countdown = 0;
    bool m_eventStep = false; // the last step ended on an edge

    LockTimeSettings m_lockSettings;
    LockBands m_lockBands;
    // The tuning voltages between which the VCO frequency is inside the
    // narrower and the wider frequency tolerance (a little within each;
    // none, low above high, where the law cannot say).
    double m_tuningBand[2][2] = {};
    // The pump current held from the last step point the lock times looked
    // at (kept from the first within the wider frequency band on).
    double m_trackCurrent = 0.0;
    double m_lockTimes[TransientResult::kLockTimeCount] = {};
    double m_lastFrequencyError = 0.0;
    double m_lastPhaseError = 0.0;
    double m_lastLockDetect = 0.0;

    // The parts of the run.
    ELO_LoopFilter* m_pFilter = nullptr;
    ELO_LoopFilterP3C* m_pFilterP3C = nullptr; // the filter when it is the passive third-order one
    ELO_VCO* m_pVco = nullptr;
    ELO_LockDetect* m_pLockDetect = nullptr; // null when the design has no lock detect to step
};
