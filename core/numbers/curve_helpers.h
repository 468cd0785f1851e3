#pragma once
// Curve tools shared by the numeric engines: log-log interpolation and
// integration of noise densities, phase unwrapping, crossing searches in flat
// x/y tables, and the thinning of long simulated waveforms into plot points.

#include "core/containers.h"

// y on the straight line through (x1, y1) and (x2, y2) on log-log axes. A
// non-positive y counts as 1e-60; x1 <= 0 or x1 >= x2 answers y1.
double InterpolateLogLog(double x1, double y1, double x2, double y2, double x);

// Integral from x1 to x2 of the power law through the two points (0 when
// x2 <= x1); near the exponent -1 the logarithmic form is taken.
double IntegrateLogLogSegment(double x1, double y1, double x2, double y2);

// Removes the 360-degree jumps of a phase curve in place (at most one
// correction of 360 per step).
void UnwrapPhaseDegrees(Vector<double>& phase);

// In a flat pair table x0, y0, x1, y1, ...: x where the curve first reaches
// y (answers 1), or 0 when no segment reaches it; x is then unchanged.
int FindXAtY(double y, double& x, const Vector<double>& table);
// y where the curve first reaches x (answers 1), or 0; y is then unchanged.
int FindYForX(double x, double& y, const Vector<double>& table);

// In a flat table of rows (x, value 0, ..., value columns - 1): linear across
// the first pair of rows that brackets x, and across columns by the
// fractional column number. Answers 0 (value unchanged) when no rows bracket x.
int InterpolateTableColumns(const Vector<double>& table, double& value, int columns, double x, double column);

// Thins a long simulated run into plot points, either by a least x spacing
// between kept points or, for very long runs, into the minimum and maximum of
// every trace in each of a fixed number of x intervals. The owner sets the
// capacity, spacing, mode, intervals and span, registers its vectors and
// calls Reset before the run.
class VectorSampler {
public:
    static constexpr int kMaxTraces = 10;

    VectorSampler();
    VectorSampler(const VectorSampler&) = delete;
    VectorSampler& operator=(const VectorSampler&) = delete;
    virtual ~VectorSampler() = default;

    void Reset();
    // Spacing mode: chooses the point for x and writes x there; the owner then
    // writes each trace's y at currentIndex. 0 once the capacity is reached.
    int AddSample(double x) {
        // Within the spacing of the last kept point: the sample overwrites the open one.
        if (!newPoint && !(x > lastKeptX + minSpacing)) {
            xPoints->items[currentIndex] = x;
            return 1;
        }
        return AddSampleAtNewPoint(x);
    }
    // As AddSample, and the next sample starts a new point (a discontinuity).
    int AddBreakSample(double x) {
        const bool stored = StartPointIfDue(x, true);
        newPoint = 1;
        if (!stored) return 0;
        xPoints->items[currentIndex] = x;
        return 1;
    }
    // Min/max mode: the x of the next sample; closes the open interval once
    // x reaches its end.
    void AddMinMaxX(double x) {
        lastX = x;
        if (x >= intervalEnd) CloseInterval();
    }
    // Min/max mode: one trace's y for the current x.
    void AddMinMaxY(double y, int trace) {
        if (trace < 0 || trace >= kMaxTraces) return;
        current[trace] = y;
        // Selected rather than branched on: while a loop settles the extremes
        // move on some steps and not on others.
        minima[trace] = y < minima[trace] ? y : minima[trace];
        maxima[trace] = y > maxima[trace] ? y : maxima[trace];
    }
    // Registers an output vector of y values; 0 when kMaxTraces are registered.
    int AddTrace(Vector<double>* trace);

    Vector<double>* xPoints = nullptr;
    Vector<double>* traces[kMaxTraces] = {};
    int traceCount = 0;
    int capacity = 0;
    double minSpacing = 0;
    int currentIndex = -1;
    double lastKeptX = 0;
    int newPoint = 0;
    int minMaxMode = 0;
    int intervals = 0;
    double start = 0;
    double end = 0;
    double halfWidth = 0;
    int intervalIndex = 0;
    double intervalStart = 0;
    double intervalEnd = 0;
    double lastX = 0;
    double current[kMaxTraces] = {};
    double minima[kMaxTraces] = {};
    double maxima[kMaxTraces] = {};

private:
    // AddSample when a new point is due.
    int AddSampleAtNewPoint(double x) {
        if (!StartPointIfDue(x, false)) return 0;
        xPoints->items[currentIndex] = x;
        return 1;
    }
    // Stores the extremes of the interval x reached the end of and opens the next.
    void CloseInterval();
    // Moves to the next point when one is due; false when the output is full.
    bool StartPointIfDue(double x, bool keepFlag) {
        if (!newPoint && !(x > lastKeptX + minSpacing)) return true;
        if (!keepFlag) newPoint = 0;
        if (currentIndex >= 0)
            lastKeptX = xPoints->items[currentIndex];
        else
            newPoint = 1; // the second sample starts a point of its own too
        if (currentIndex + 1 >= Room()) return false;
        ++currentIndex;
        return true;
    }
    // Points the output can take: the capacity, but never past the x vector.
    int Room() const {
        if (!xPoints) return 0;
        return capacity < xPoints->count ? capacity : xPoints->count;
    }
};
