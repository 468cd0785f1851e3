/*
 * Holds the per-run state of a transient step integration: a voltage range check with a tolerance
 * band, overshoot step retries, and a digital lock detector. Start resets the run and must come
 * before the other calls. After each step, CheckVoltageNearLimit either accepts the voltage or
 * asks for a retry with proposedStep. CheckLeave releases a voltage pinned at a limit once the net
 * current points back inward. UpdateLockDetect uses time + dt and pumpState.
 */
#include "synth/integration_context.h"

#include "core/exceptions.h"
#include "platform/format.h"
#include "res/string_table.h"

#include <algorithm>

// Throws XRecalc when the starting voltage lies outside [rangeBottom, rangeTop], but only after
// the lock-detector state has been reset; with rangeCheckOff it never throws.
void IntegrationContext::Start(double v) {
    time = 0.0;
    pulseStart = 0.0;
    stepCount = 0;
    tolerance = 0.001;
    inRangeLow = rangeBottom + tolerance;
    inRangeHigh = rangeTop - tolerance;
    retryCount = 0;
    lockDetectActive = lockDetectMode == kDigitalLockDetectMode ? 1 : 0;
    if (lockDetectActive && (lockDetectOptions & 1)) {
        lockDetectState = kUnlocked;
        lockDetectOutput = unlockLevel;
    } else {
        lockDetectState = kLocked;
        lockDetectOutput = lockLevel;
    }
    retryPending = 0;
    pumpCounter = 0;
    pumpState = 0;
    pumpCurrent = leakage;
    upOutput = upOff;
    downOutput = downOff;
    lockDetectOutput = lockLevel;
    if (lockDetectActive) UpdateLockDetect();
    if (rangeCheckOff) return;
    rangeState = kInRange;
    lastInRangeVoltage = v;
    rangeMiddle = (rangeTop + rangeBottom) / 2;
    if (v < rangeBottom || v > rangeTop)
        throw XRecalc(IDS_TRANSIENT_FAILURE, Format("%12.6f Volts is out of Phase Detector Range", v));
}

// Returns 1 to accept the step, 0 to ask for a retry with proposedStep. Within the tolerance of a
// limit, the voltage is pinned as saturated rather than retried.
int IntegrationContext::CheckVoltageNearLimit(double v) {
    if (rangeState != kInRange) return 1;
    const double top = rangeTop, bottom = rangeBottom, e = tolerance;
    if (v > bottom + e && v < top - e) {
        lastInRangeVoltage = v;
        return 1;
    }
    if (v > bottom - e && v <= bottom + e) {
        boundaryVoltage = v;
        rangeState = kSaturatedBottom;
        return 1;
    }
    if (v >= top - e && v < top + e) {
        boundaryVoltage = v;
        rangeState = kSaturatedTop;
        return 1;
    }
    // An overshoot past the tolerance band: a step that had crossed the limit
    // must be taken again, shorter. The secant toward the limit gives the
    // step that would have ended on it.
    const double last = lastInRangeVoltage;
    if (v == last) return 1;
    const double limit = v >= top + e ? top : bottom;
    const double h = dt;
    // Example: last 2.0, v 5.2, top 5 gives s = 3 / 3.2 h = 0.9375 h.
    double s = (limit - last) / (v - last) * h;
    if (s <= 0) s = h / 2;
    // Odd retries shorten the secant step a little more each time, so that
    // a retry that lands just beyond the limit again does not repeat.
    const int n = retryCount;
    // With n = 5, s is scaled by 0.75. From the 20th retry on, the step is simply halved.
    if (n % 2 == 1) {
        if (n >= 3 && n <= 19)
            s *= 1.0 - n / 20.0;
        else if (n >= 20)
            s = h / 2;
    }
    retryPending = 1;
    proposedStep = s;
    return 0;
}

// Returns 1 while the voltage stays pinned (current still pushing outward), and 0 once it is back
// in range or was never pinned.
int IntegrationContext::CheckLeave(double netCurrent) {
    if (rangeState == kSaturatedTop) {
        if (netCurrent < 0) {
            rangeState = kInRange;
            return 0;
        }
        return 1;
    }
    if (rangeState == kSaturatedBottom) {
        if (netCurrent > 0) {
            rangeState = kInRange;
            return 0;
        }
        return 1;
    }
    return 0;
}

void IntegrationContext::UpdateLockDetect() {
    const double end = time + dt;
    if (pumpState != 0) {
        // A pulse begins: the output holds the state's level until it ends.
        pulseStart = end;
        lockDetectOutput = lockDetectState == kLocked ? lockLevel : unlockLevel;
        return;
    }
    // Because pulseStart moves to each pulse end, width is the time since the pump last ran.
    const double width = end - pulseStart;
    switch (lockDetectState) {
    case kLocked:
        if (width > unlockWindow) {
            lockDetectState = kUnlocked;
            lockDetectOutput = unlockLevel;
        } else {
            lockDetectOutput = lockLevel;
        }
        break;
    case kUnlocked:
        if (width < lockWindow) {
            lockDetectCount = 1;
            if (lockCount == 1) {
                lockDetectState = kLocked;
                lockDetectOutput = lockLevel;
            } else {
                lockDetectState = kCounting;
                lockDetectOutput = unlockLevel;
            }
        } else {
            lockDetectOutput = unlockLevel;
        }
        break;
    default: // counting
        // Locking needs lockCount successive short widths. With lockCount 3, the unlocked state
        // counts 1, and two more short widths lock; one long width falls back to unlocked.
        if (width < lockWindow) {
            ++lockDetectCount;
            if (lockDetectCount >= lockCount) {
                lockDetectState = kLocked;
                lockDetectOutput = lockLevel;
            } else {
                lockDetectOutput = unlockLevel;
            }
        } else {
            lockDetectState = kUnlocked;
            lockDetectOutput = unlockLevel;
        }
        break;
    }
}
