#include "synth/integration_context.h"

#include "core/exceptions.h"
#include "platform/format.h"
#include "res/string_table.h"

#include <gtest/gtest.h>

namespace {

// A record in range with the detector's default range 0 .. 5 V.
IntegrationContext RecordAt(double lastInRange, double step, int retryCount = 0) {
    IntegrationContext r;
    r.Start(lastInRange);
    r.dt = step;
    r.retryCount = retryCount;
    return r;
}

TEST(IntegrationContextRange, VoltagesWithinTheToleranceOfALimitSaturateAndAreAccepted) {
    struct Case {
        double v;
        int state;
    } const cases[] = {
        {4.9995, IntegrationContext::kSaturatedTop},    // within 1 mV below the top
        {5.0009, IntegrationContext::kSaturatedTop},    // within 1 mV above it
        {0.0005, IntegrationContext::kSaturatedBottom}, // within 1 mV of the bottom
        {-0.0009, IntegrationContext::kSaturatedBottom}, {2.0, IntegrationContext::kInRange},
    };
    for (const Case& c : cases) {
        IntegrationContext r = RecordAt(2.5, 1e-7);
        EXPECT_EQ(r.CheckVoltage(c.v), 1) << c.v;
        EXPECT_EQ(r.rangeState, c.state) << c.v;
        EXPECT_EQ(r.retryPending, 0) << c.v;
        if (c.state == IntegrationContext::kInRange) {
            EXPECT_EQ(r.lastInRangeVoltage, c.v);
        } else {
            EXPECT_EQ(r.boundaryVoltage, c.v);
        }
        // A saturated node accepts whatever the filter reports.
        if (c.state != IntegrationContext::kInRange) {
            EXPECT_EQ(r.CheckVoltage(9.0), 1);
        }
    }
}

TEST(IntegrationContextRange, AnOvershootProposesTheSecantStepToTheLimit) {
    const double h = 1e-7;
    // From 4.8 V to 5.2 V the top (5 V) lies half-way: half the step.
    IntegrationContext r = RecordAt(4.8, h);
    EXPECT_EQ(r.CheckVoltage(5.2), 0);
    EXPECT_EQ(r.retryPending, 1);
    EXPECT_DOUBLE_EQ(r.proposedStep, 0.5 * h);
    EXPECT_EQ(r.rangeState, IntegrationContext::kInRange);

    // Below the bottom likewise: from 1 V to -1 V, half-way again.
    IntegrationContext low = RecordAt(1.0, h);
    EXPECT_EQ(low.CheckVoltage(-1.0), 0);
    EXPECT_DOUBLE_EQ(low.proposedStep, 0.5 * h);

    // Odd retries from the third shorten the secant step by n / 20; even
    // ones take it as it is; from 20 on an odd retry halves the step.
    struct Case {
        int retry;
        double factor; // of the secant step, 1/3 of h here (4.8 V -> 5.4 V)
    } const cases[] = {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 0.85}, {4, 1.0}, {5, 0.75}, {19, 0.05}, {21, 1.5}};
    for (const Case& c : cases) {
        IntegrationContext retry = RecordAt(4.8, h, c.retry);
        EXPECT_EQ(retry.CheckVoltage(5.4), 0);
        EXPECT_NEAR(retry.proposedStep, c.factor * h / 3, 1e-22) << "retry " << c.retry;
    }
}

TEST(IntegrationContextRange, SaturationEndsWhenTheCurrentDrivesTheNodeBack) {
    struct Case {
        int state;
        double current;
        int answer;
        int after;
    } const cases[] = {
        {IntegrationContext::kSaturatedTop, -1e-6, 0, IntegrationContext::kInRange},
        {IntegrationContext::kSaturatedTop, 1e-6, 1, IntegrationContext::kSaturatedTop},
        {IntegrationContext::kSaturatedBottom, 1e-6, 0, IntegrationContext::kInRange},
        {IntegrationContext::kSaturatedBottom, -1e-6, 1, IntegrationContext::kSaturatedBottom},
        {IntegrationContext::kInRange, 1e-6, 0, IntegrationContext::kInRange},
    };
    for (const Case& c : cases) {
        IntegrationContext r;
        r.rangeState = c.state;
        EXPECT_EQ(r.CheckLeave(c.current), c.answer);
        EXPECT_EQ(r.rangeState, c.after);
    }
}

TEST(IntegrationContextRange, AStartOutsideTheDetectorRangeIsRefused) {
    IntegrationContext r;
    try {
        r.Start(5.25);
        FAIL() << "no failure";
    } catch (const XRecalc& e) {
        EXPECT_EQ(e.messageId, IDS_TRANSIENT_FAILURE);
        EXPECT_EQ(e.text, "    5.250000 Volts is out of Phase Detector Range");
    }
    EXPECT_NO_THROW(r.Start(5.0));
    EXPECT_NO_THROW(r.Start(0.0));
}

TEST(IntegrationContextPump, PumpStatesDriveCurrentAndOutputs) {
    IntegrationContext r;
    r.icp = 5e-3;
    r.leakage = 1e-9;
    r.upOn = 3.0;
    r.downOn = 2.0;
    r.Start(2.5);
    EXPECT_EQ(r.pumpCurrent, 1e-9);
    r.SetPumpState(+1);
    EXPECT_EQ(r.pumpCurrent, 5e-3 + 1e-9);
    EXPECT_EQ(r.upOutput, 3.0);
    EXPECT_EQ(r.lockDetectOutput, r.unlockLevel);
    r.SetPumpState(-1);
    EXPECT_EQ(r.pumpCurrent, -5e-3 + 1e-9);
    EXPECT_EQ(r.upOutput, 0.0);
    EXPECT_EQ(r.downOutput, 2.0);
    r.SetPumpState(2); // not a pump state
    EXPECT_EQ(r.pumpState, -1);
    // Without a counter limit the counter never moves.
    EXPECT_EQ(r.StepCounter(+1), 0);
    EXPECT_EQ(r.pumpCurrent, -5e-3 + 1e-9);
    r.counterLimit = 1;
    EXPECT_EQ(r.StepCounter(+1), 1);
    EXPECT_EQ(r.StepCounter(+1), 1);
    EXPECT_EQ(r.pumpCurrent, 0.0 + 1e-9);
    r.SetPumpState(0);
    EXPECT_EQ(r.lockDetectOutput, r.lockLevel);
}

// The digital lock detect, driven by pulses of given widths (s).
struct DigitalLockDetect {
    IntegrationContext r;
    double t = 0.0;
    explicit DigitalLockDetect(bool startUnlocked) {
        r.lockDetectMode = IntegrationContext::kDigitalLockDetectMode;
        r.lockDetectOptions = startUnlocked ? 1 : 0;
        r.dt = 0.0;
        r.Start(2.5);
    }
    // One pulse: the pump turns on at the end of one step and off at the
    // end of the next, w later.
    void Pulse(double w) {
        r.time = t;
        r.dt = 1e-7;
        r.SetPumpState(+1);
        r.time = t + 1e-7;
        r.dt = w;
        r.SetPumpState(0);
        t += 1e-6;
    }
};

TEST(IntegrationContextLockDetect, NarrowPulsesLockAndAWidePulseUnlocks) {
    DigitalLockDetect ld(false);
    ASSERT_EQ(ld.r.lockDetectActive, 1);
    EXPECT_EQ(ld.r.lockDetectState, IntegrationContext::kLocked);
    ld.Pulse(150e-9);
    EXPECT_EQ(ld.r.lockDetectState, IntegrationContext::kUnlocked);
    EXPECT_EQ(ld.r.lockDetectOutput, ld.r.unlockLevel);
    for (int pulse = 1; pulse <= 5; ++pulse) {
        ld.Pulse(15e-9);
        EXPECT_EQ(ld.r.lockDetectState,
                  pulse < 5 ? IntegrationContext::kCounting : IntegrationContext::kLocked)
            << pulse;
        EXPECT_EQ(ld.r.lockDetectOutput, pulse < 5 ? ld.r.unlockLevel : ld.r.lockLevel) << pulse;
    }
    // A 50 ns pulse is neither narrow nor wide: a locked detector stays locked.
    ld.Pulse(50e-9);
    EXPECT_EQ(ld.r.lockDetectState, IntegrationContext::kLocked);
    EXPECT_EQ(ld.r.lockDetectOutput, ld.r.lockLevel);
    ld.Pulse(150e-9);
    EXPECT_EQ(ld.r.lockDetectState, IntegrationContext::kUnlocked);
    EXPECT_EQ(ld.r.lockDetectOutput, ld.r.unlockLevel);

    // A counting detector goes back to unlocked on a 50 ns pulse.
    ld.Pulse(15e-9);
    ld.Pulse(15e-9);
    ASSERT_EQ(ld.r.lockDetectState, IntegrationContext::kCounting);
    ld.Pulse(50e-9);
    EXPECT_EQ(ld.r.lockDetectState, IntegrationContext::kUnlocked);
    EXPECT_EQ(ld.r.lockDetectOutput, ld.r.unlockLevel);
}

TEST(IntegrationContextLockDetect, OtherModesFollowThePump) {
    IntegrationContext r;
    r.lockDetectMode = 2;
    r.Start(2.5);
    EXPECT_EQ(r.lockDetectActive, 0);
    EXPECT_EQ(r.lockDetectOutput, 5.0);
    r.SetPumpState(-1);
    EXPECT_EQ(r.lockDetectOutput, 0.0);
    r.SetPumpState(0);
    EXPECT_EQ(r.lockDetectOutput, 5.0);
}

} // namespace
