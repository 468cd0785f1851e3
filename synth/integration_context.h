#pragma once
// The step record of the transient simulation as the loop filter and the VCO
// step on it: the charge-pump current and step of the current time step, the
// phase detector's range state and boundary voltage, and the outputs the
// parts leave for the next part in the loop. The transient simulation owns
// and fills it; this holds the fields the synthesizer parts use.

class IntegrationContext {
public:
    // Range states of the phase detector's output node.
    static constexpr int kSaturatedTop = 0;
    static constexpr int kInRange = 1;
    static constexpr int kSaturatedBottom = 2;

    virtual ~IntegrationContext() = default;

    // Called with the net current into the held node while saturated: a
    // current that drives the node back into the range ends the saturation.
    virtual void CheckLeave(double netCurrent) {
        if ((rangeState == kSaturatedTop && netCurrent < 0) ||
            (rangeState == kSaturatedBottom && netCurrent > 0))
            rangeState = kInRange;
    }
    // Called with the new pump-node voltage of an in-range step: 1 accepts
    // the step; 0 refuses it and holds the node at the limit it crossed.
    virtual int CheckVoltage(double v) {
        if (v > highVoltage) {
            rangeState = kSaturatedTop;
            boundaryVoltage = highVoltage;
            return 0;
        }
        if (v < lowVoltage) {
            rangeState = kSaturatedBottom;
            boundaryVoltage = lowVoltage;
            return 0;
        }
        return 1;
    }

    double dt = 0.0;              // s
    double pumpCurrent = 0.0;     // A, into the loop filter
    int rangeState = kInRange;    // kSaturatedTop, kInRange, kSaturatedBottom
    double boundaryVoltage = 0.0; // V, the held pump-node voltage while saturated
    double lowVoltage = 0.0;      // V, the charge pump's output range
    double highVoltage = 1e300;   // V
    bool stepBlocked = false;     // the parts do not step
    double outputVoltage = 0.0;   // V, the loop filter's output (VCO tuning voltage)
    double time = 0.0;            // s
    double vcoPhase = 0.0;        // rad, the VCO's output phase
    double vcoFrequency = 0.0;    // Hz
};
