#pragma once
// The transient simulation of the synthesizer ("TIME_DOMAIN"): the loop
// after a power-on or a channel change, stepped in time (the run itself is
// synth/transient_run.h). The object keeps the run's parameters and their
// defaults, sets up each run from the design, shows a progress dialog with
// Cancel on long runs, keeps the six waveforms of the last run (frequency,
// frequency error, detector output, filter node voltage, output phase error,
// lock-detect output) as its results and hands the lock times to the PLL
// report. It runs on the user-interface thread inside the recalculation.

#include "chipdata/design_object.h"
#include "core/containers.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "synth/lock_detect.h"
#include "synth/pll_report.h"
#include "synth/transient_run.h"

class ELO_LockDetect;
class ELO_LoopFilter;
class ELO_PLL;
class ELO_VCO;
class PLLReport;

// The processor time the program has used, read by long runs to decide when
// to show progress.
class IProcessorClock {
public:
    virtual ~IProcessorClock() = default;
    virtual double ProcessorMilliseconds() = 0;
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
    // The longest run, in reference cycles, and the shortest "Max Timestep",
    // in reference periods: together they bound a run's steps, whatever a
    // design file holds.
    static constexpr double kMaxStopCycles = 1e6;
    static constexpr double kMinStepCycles = 0.01;

    explicit ELOTimeDomain(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    // "Frequency", "Old Freq" and "New Freq" beyond the band are held at the
    // grid frequency nearest within it, which is said.
    bool HoldsAsAnother(int itemId, double x, double* held) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    int ComputeResult(NQResult* result, int arg) override;
    void OnPassFailed(const std::string& failure) override;
    // Logs the standing warnings of the last set-up; nonzero while any remains.
    int ReportWarnings() override;
    // Standing warnings: the run's Stop Time or Max Timestep was brought
    // within the bounds above.
    enum Warning : int {
        kWarnStopTimeLimited = 1,
        kWarnStepRaised = 2,
    };
    int GetWarnings() const { return m_warnings; }

    // One run: set-up, the loop with progress, hand-over to the report.
    void Simulate();
    // The set-up of a run from the parameters and the design.
    TransientSetup RunSetup();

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

    // The waveforms and lock times of the last run.
    const TransientResult& LastRun() const { return m_lastRun; }
    // Runs started (a run is never re-entered from the progress dialog's pump).
    int RunCount() const { return m_runCount; }
    // The step record each run starts from (the detector's range, the
    // lock-detect model's options).
    IntegrationContext& StepRecord() { return m_record; }

protected:
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;

private:
    ELO_LoopFilter& Filter() const { return m_filter.Get(); }
    ELO_VCO& Vco() const { return m_vco.Get(); }
    IPLLDesign& Pll() const { return m_pll.Get(); }
    ELO_LockDetect& LockDetect() const { return m_lockDetect.Get(); }
    PLLReport* Report() const { return m_report.Get(); }
    // The report holds no run of this object (no lock times, no run data).
    void ForgetReportedRun();

    // The loop it simulates and the report it writes its lock times into.
    DesignInput<ELO_LoopFilter> m_filter{*this, "Loop Filter"};
    DesignInput<ELO_VCO> m_vco{*this, "VCO"};
    DesignInput<IPLLDesign> m_pll{*this, "PLL"};
    DesignInput<ELO_LockDetect> m_lockDetect{*this, "Lock Detect"};
    DesignOutput<PLLReport> m_report{*this};
    void ApplyDefaults(NQRecalcManager* manager);
    // The Stop Time cut to kMaxStopCycles reference cycles, with a standing
    // warning when it was longer.
    double LimitedStopTime(double stop, double fpd);
    // noStep: a channel change from a frequency to itself, which has no
    // frequency or phase lock time.
    void HandOver(bool noStep);

    IntegrationContext m_record;
    FastlockContext m_fastlock;
    TransientResult m_lastRun;
    int m_runCount = 0;
    IProcessorClock* m_pClock = nullptr;
    bool m_running = false;
    int m_warnings = 0;
};
