#pragma once
// The transient simulation of the synthesizer ("TIME_DOMAIN"): the loop
// after a power-on or a channel change, stepped in time. The loop filter's
// node voltages, the VCO's tuning voltage, frequency and phase, the
// three-state phase-frequency detector with its charge pump, and the
// lock-detect circuit advance together, with steps that end exactly on the
// reference and divider edges where the detector switches its pump:
//
//   reference edge: the up current starts (or a running down pulse ends)
//   divider edge:   the down current starts (or a running up pulse ends)
//
// The run keeps six waveforms (frequency, frequency error, detector output,
// filter node voltage, output phase error, lock-detect output), finds the
// lock times for the PLL report and shows a progress dialog with Cancel on
// long runs. It runs on the user-interface thread inside the recalculation.

#include "chipdata/design_object.h"
#include "core/containers.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "synth/integration_context.h"

#include <cstdint>

class ELO_LockDetect;
class ELO_LoopFilter;
class ELO_LoopFilterP3C;
class ELO_PLL;
class ELO_VCO;
class ELOCrystalOsc;
class PLLReport;

// The processor time the program has used, read by long runs to decide when
// to show progress.
class IProcessorClock {
public:
    virtual ~IProcessorClock() = default;
    virtual double ProcessorMilliseconds() = 0;
};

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
// The bands a run's errors are tested against: each error's wider and
// narrower tolerance (quiet NaN when its lock time is off).
struct LockBands {
    double frequencyWide = 0.0, frequencyNarrow = 0.0; // Hz
    double phaseWide = 0.0, phaseNarrow = 0.0;         // degrees
    double lockDetectThreshold = 0.0;                  // V
    bool lockDetect = false;                           // the lock-detect output is tracked
};

struct LockTimeSettings {
    std::int32_t frequencyLock = 1;
    std::int32_t phaseLock = 1;
    std::int32_t lockDetect = 1;
    double frequencyTolerance[2] = {1000.0, 10.0}; // Hz
    double phaseTolerance[2] = {10.0, 1.0};        // degrees
    double lockDetectThreshold = 2.5;              // V
};

class ELOTimeDomain : public ELObject {
public:
    enum Item : int {
        kLockTime = 1,
        kFrequency = 2,
        kOldFreq = 3,
        kNewFreq = 4,
        kMaxTimestep = 5,
        kStopTime = 6,
        kTransientSim = 7,
    };
    // Result options.
    enum Option : int {
        kTransientResponse = 1,
        kFrequencyError = 2,
        kPhaseDetectorOutput = 3,
        kNodeOutput = 4,
        kOutputPhaseError = 5,
        kLockDetectOutput = 6,
    };
    // "Lock Time" option ids; "Transient Sim." 0 runs nothing.
    static constexpr int kPowerOn = 1;
    static constexpr int kChannelChange = 2;
    static constexpr int kNoSimulation = 0;
    // Lock times, in the order the report takes them.
    enum LockTimeIndex : int {
        kFreqLock1,
        kFreqLock2,
        kPhaseLock1,
        kPhaseLock2,
        kLockDetectTime,
        kLockTimeCount
    };
    // The clock is read every this many iterations.
    static constexpr int kProgressInterval = 501;
    // The longest calculated run, in reference cycles.
    static constexpr double kMaxStopCycles = 1e6;
    // Most waveform points a run keeps.
    static constexpr int kMaxCapacity = 1000000;

    explicit ELOTimeDomain(QELDesignContext& context);

    void ConfigureParameters() override;
    void ConnectInputs() override;
    int OnUpdate(int itemId) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    int ComputeResult(NQResult* result, int arg) override;

    // One run: set-up, the loop with progress, hand-over to the report.
    void Simulate();
    // The set-up of a run (state, record, lock-time settings).
    void PrepareRun();

    // --- Event control.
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

    // The clock progress is timed with; null: the process's processor time.
    void SetClock(IProcessorClock* clock) { m_pClock = clock; }

    // --- Parameters.
    ELModel m_transientSim;
    ELModel m_lockTime;
    ELDouble m_frequency;   // Hz
    ELDouble m_oldFreq;     // Hz
    ELDouble m_newFreq;     // Hz
    ELDouble m_maxTimestep; // s
    ELDouble m_stopTime;    // s

    // --- Waveforms of the last run.
    Vector<double> m_time, m_vcoFrequency, m_pdOutput, m_nodeVoltage, m_phaseError, m_lockDetectOutput;

    // --- Run state.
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
    double m_trialEnd = 0.0;        // s
    std::int32_t m_outputMode = 1;
    int m_lockDetectIndex = 0;
    int m_stateCount = 0;
    // The state vectors are sized in blocks of this many values, so that the
    // saving of the state before each step copies whole blocks of a fixed size.
    static constexpr int kStateBlock = 8;
    int m_stateBlocks = 0;
    FastlockContext m_fastlock;
    std::int64_t m_countdown = 0;

    // --- Lock times.
    LockTimeSettings m_lockSettings;
    LockBands m_lockBands;
    double m_lockTimes[kLockTimeCount] = {};
    // The lock times the last run handed over (0 where none).
    double m_reportedLockTimes[kLockTimeCount] = {};
    double m_lastFrequencyError = 0.0;
    double m_lastPhaseError = 0.0;
    double m_lastLockDetect = 0.0;
    // Whether the last run was ended by Cancel.
    bool m_cancelled = false;
    // Runs started (a run is never re-entered from the progress dialog's pump).
    int m_runCount = 0;

protected:
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;
    // Sizes the six run buffers; throws XMemError when they cannot be had.
    virtual void AllocateBuffers(int capacity, Vector<double>* buffers[6]);

private:
    ELO_LoopFilter* Filter() const;
    ELO_VCO* Vco() const;
    ELO_PLL* Pll() const;
    ELO_LockDetect* LockDetect() const;
    PLLReport* Report() const;
    void ApplyDefaults(NQRecalcManager* manager);
    void HandOver();
    [[noreturn, gnu::cold]] static void VcoOutOfRange();

    // The step operations are written once for a run state R: the object
    // itself (the public step calls above) or LocalRun, a local copy of the
    // run's values that the run's loop steps. A loop over the object's
    // members would load and store each value around every write into the
    // state vector, which might alias any of them.
    struct LocalRun;
    // The state saved before a step, in whole blocks.
    void SaveState();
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
    template <class R> static void NormalStep(R& r, double d);
    template <class R> static void EventStep(R& r, bool dividerNext, double td, double tr);
    template <class R> static void Step(R& r);
    template <class R> static double OutputPhaseError(const R& r);
    // outputPhase: the output phase error now (degrees).
    template <class R> static void TrackLockTimes(R& r, double outputPhase);
    // The loop of a run, from the first step until the Stop Time, the
    // iteration limit or Cancel.
    template <class R> void RunLoop(R& r, LoopSetup& setup);

    IProcessorClock* m_pClock = nullptr;
    // The parts of the current run.
    ELO_LoopFilter* m_pFilter = nullptr;
    ELO_LoopFilterP3C* m_pFilterP3C = nullptr; // the filter when it is the passive third-order one
    ELO_VCO* m_pVco = nullptr;
    ELO_LockDetect* m_pLockDetect = nullptr; // null when the design has no lock detect to step
    bool m_running = false;
    bool m_eventStep = false; // the last step ended on an edge
};
