#pragma once
// The step record of the transient simulation, shared by the simulation and
// the step operations of the loop filter, the VCO and the lock-detect
// circuit: the step being taken, the charge pump's state and current, the
// phase detector's output range with its saturation states, the retry of a
// step that overshot the range, and the digital lock-detect model.
//
// The simulation owns one record, calls Start for every run and switches
// the pump at the reference and divider edges; the loop filter reports the
// pump-node voltage of each in-range step through CheckVoltage and the net
// node current while saturated through CheckLeave.

#include <algorithm>
#include <cstdint>

class IntegrationContext {
public:
    // Range states of the phase detector's output node.
    static constexpr int kSaturatedTop = 0;
    static constexpr int kInRange = 1;
    static constexpr int kSaturatedBottom = 2;
    // Digital lock-detect states.
    static constexpr int kLocked = 0;
    static constexpr int kUnlocked = 1;
    static constexpr int kCounting = 2;
    // The lock-detect mode that selects the digital model (the design's
    // digital lock-detect kind).
    static constexpr int kDigitalLockDetectMode = 3;
    // More consecutive retries than this stop the run.
    static constexpr int kMaxRetries = 20;

    IntegrationContext() = default;
    virtual ~IntegrationContext() = default;

    // Resets for a run that starts with the pump-node voltage v; throws
    // XRecalc 215 when v lies outside the phase detector's range (unless the
    // range check is off).
    void Start(double v);
    // The pump-node voltage v after an in-range step: 1 accepts the step
    // (entering saturation when v is within the tolerance of a limit); 0
    // refuses an overshoot and proposes a shorter step toward the limit.
    int CheckVoltage(double v) {
        // Nearly every step ends well inside the range.
        if (rangeState == kInRange && v > inRangeLow && v < inRangeHigh) {
            lastInRangeVoltage = v;
            return 1;
        }
        return CheckVoltageNearLimit(v);
    }
    // The net current into the node while saturated: 0 when it drives the
    // node back into the range (the node is in range again), else 1.
    int CheckLeave(double netCurrent);
    // s = -1 down current, 0 off, +1 up current; other values are ignored.
    void SetPumpState(int s) {
        if (s < -1 || s > 1) return;
        pumpState = s;
        ApplyPumpOutputs(s);
        if (lockDetectActive) UpdateLockDetect();
    }
    // Moves the extra pump units by delta within +-counterLimit; nothing
    // with a limit of 0. Answers the counter.
    int StepCounter(int delta) {
        if (counterLimit <= 0) return pumpCounter;
        pumpCounter = std::clamp(pumpCounter + delta, -counterLimit, counterLimit);
        pumpCurrent = (pumpCounter + pumpState) * icp + leakage;
        return pumpCounter;
    }
    // The digital lock-detect model, at the end of the current step.
    void UpdateLockDetect();

    // --- Digital lock-detect model.
    std::int32_t lockDetectActive = 0;
    double pulseStart = 0.0; // s
    std::int32_t lockDetectCount = 0;
    std::int32_t lockDetectState = kLocked;
    std::int32_t lockDetectOptions = 0; // bit 0: start unlocked

    // --- The step.
    double dt = 0.0;   // s, length of the step being taken
    double time = 0.0; // s, time at the start of the step
    std::int32_t stepCount = 0;
    bool stepBlocked = false; // the parts refuse every step
    std::int32_t retryPending = 0;
    double proposedStep = 0.0; // s
    std::int32_t retryCount = 0;
    std::int32_t rangeCheckOff = 0;

    // --- Charge pump and phase-detector range.
    std::int32_t pumpState = 0; // -1, 0, +1
    double outputVoltage = 0.0; // V, the loop filter's output (VCO tuning voltage)
    // V, the tuning voltage averaged over the step the filter took last (the
    // VCO's phase advances at the frequency of that mean).
    double meanOutputVoltage = 0.0;
    double boundaryVoltage = 0.0; // V, the held pump-node voltage while saturated
    double icp = 0.0;             // A
    double leakage = 0.0;         // A
    double pumpCurrent = 0.0;     // A, into the loop filter now
    std::int32_t rangeState = kInRange;
    double rangeTop = 5.0;           // V
    double rangeBottom = 0.0;        // V
    double tolerance = 0.001;        // V
    double lastInRangeVoltage = 2.5; // V
    // The voltages well inside the range, (bottom + tolerance, top - tolerance),
    // as Start finds them: the range is set before a run starts.
    double inRangeLow = rangeBottom + tolerance, inRangeHigh = rangeTop - tolerance; // V
    double rangeMiddle = 2.5;                                                        // V
    std::int32_t pumpCounter = 0;
    std::int32_t counterLimit = 0;
    double upOutput = 0.0;                                       // V, voltage-mode detector outputs
    double downOutput = 0.0;                                     // V
    double upOff = 0.0, upOn = 0.0, downOff = 0.0, downOn = 0.0; // V
    std::int32_t outputMode = 1;                                 // 1 current (charge pump), 0 voltage
    std::int32_t lockDetectMode = 0;

    // --- Lock-detect output.
    double lockLevel = 5.0;        // V
    double unlockLevel = 0.0;      // V
    double lockDetectOutput = 5.0; // V
    double lockWindow = 2e-8;      // s, a shorter pulse counts toward lock
    double unlockWindow = 1e-7;    // s, a longer pulse breaks lock
    std::int32_t lockCount = 5;

    // --- Left by the VCO's step.
    double vcoPhase = 0.0;     // rad, the VCO's output phase
    double vcoFrequency = 0.0; // Hz

private:
    // CheckVoltage for a step that ends near or beyond a limit (or while saturated).
    int CheckVoltageNearLimit(double v);
    // Pump current and detector outputs for pump state s.
    void ApplyPumpOutputs(int s) {
        pumpCurrent = (pumpCounter + s) * icp + leakage;
        upOutput = s == 1 ? upOn : upOff;
        downOutput = s == -1 ? downOn : downOff;
        lockDetectOutput = s != 0 ? unlockLevel : lockLevel;
    }
};
