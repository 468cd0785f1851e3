/*
 * Interpolates and integrates power-law segments on log-log axes, unwraps phase curves in degrees,
 * searches flat interleaved tables for crossings and column values, and fills VectorSampler's
 * min/max output. Both crossing searches go through FindCrossing, which stops at the first
 * bracketing segment. VectorSampler::Reset must run after the owner sets start, end and intervals,
 * because the interval bounds come from them.
 */
#include "core/numbers/curve_helpers.h"

#include <cmath>

double InterpolateLogLog(double x1, double y1, double x2, double y2, double x) {
    if (x1 <= 0 || x1 >= x2) return y1;
    // A density of zero has no logarithm; a tiny floor keeps the line finite.
    const double ly1 = std::log(y1 > 0 ? y1 : 1e-60);
    const double ly2 = std::log(y2 > 0 ? y2 : 1e-60);
    // m is the fraction of the log distance from x1 to x2: for (1,1), (100,100) and x=10, m=0.5
    // and the answer is 10.
    const double m = std::log(x / x1) / std::log(x2 / x1);
    return std::exp(m * ly2 + (1 - m) * ly1);
}

double IntegrateLogLogSegment(double x1, double y1, double x2, double y2) {
    if (x2 <= x1) return 0;
    const double g = std::log(x2 / x1);
    // k is the power-law exponent: for (1,1) to (2,4), k=2 and the integral is (8-1)/3 = 7/3.
    const double k = std::log(std::fabs(y2 / (std::fabs(y1) + 1e-60)) + 1e-60) / g;
    // y ~ 1/x integrates to a logarithm; the general form divides by k + 1.
    if (std::fabs(k + 1) < 0.01) return x1 * y1 * g;
    return (x2 * y2 - x1 * y1) / (k + 1);
}

void UnwrapPhaseDegrees(Vector<double>& phase) {
    if (phase.count < 2) return;
    // offset carries every earlier correction, so later samples stay on the unwrapped branch: 170
    // then -170 becomes 170, 190, with offset 360.
    double offset = 0;
    double previous = phase[0];
    for (int i = 1; i < phase.count; ++i) {
        double v = phase[i] + offset;
        if (v - previous > 180) {
            v -= 360;
            offset -= 360;
        } else if (v - previous <= -180) {
            v += 360;
            offset += 360;
        }
        phase[i] = v;
        previous = v;
    }
}

namespace {

// The first segment of the pair table whose ends straddle or touch the target
// in coordinate `along` (0 = x, 1 = y); writes the other coordinate there.
int FindCrossing(double target, double& out, const Vector<double>& table, int along) {
    const int pairs = table.count / 2;
    if (table.count < 4) return 0;
    const int other = 1 - along;
    for (int i = 0; i + 1 < pairs; ++i) {
        const double a = table[2 * i + along];
        const double b = table[2 * i + 2 + along];
        // A product at or below zero means the target lies between the two ends or on one of them.
        if ((a - target) * (b - target) > 0) continue;
        const double oa = table[2 * i + other];
        const double ob = table[2 * i + 2 + other];
        // Equal ends answer the first point's other coordinate instead of dividing by zero.
        out = b == a ? oa : oa + (target - a) * (ob - oa) / (b - a);
        return 1;
    }
    return 0;
}

} // namespace

int FindXAtY(double y, double& x, const Vector<double>& table) {
    return FindCrossing(y, x, table, 1);
}

int FindYForX(double x, double& y, const Vector<double>& table) {
    return FindCrossing(x, y, table, 0);
}

int InterpolateTableColumns(const Vector<double>& table, double& value, int columns, double x,
                            double column) {
    if (columns < 1) return 0;
    const int width = columns + 1;
    const int rows = table.count / width;
    if (table.count < 4 || rows < 2) return 0;
    for (int r = 0; r + 1 < rows; ++r) {
        const double* first = table.items + r * width;
        const double* second = first + width;
        if ((first[0] - x) * (second[0] - x) > 0) continue;
        // Rows with the same x bracket only that x; answering 0 avoids dividing by zero.
        if (first[0] == second[0]) return 0;
        const double t = (x - first[0]) / (second[0] - first[0]);
        // For columns=3 and column=1.25, f=1 and g=0.25, a quarter of the way from column 1 to
        // column 2. Clamped column numbers leave g at 0, so f+1 is never read past the row.
        int f = static_cast<int>(std::floor(column));
        double g = column - f;
        if (column < 0) {
            f = 0;
            g = 0;
        } else if (column >= columns - 1) {
            f = columns - 1;
            g = 0;
        }
        auto v = [&](int j) { return first[1 + j] + t * (second[1 + j] - first[1 + j]); };
        value = g == 0 ? v(f) : v(f) + g * (v(f + 1) - v(f));
        return 1;
    }
    return 0;
}

VectorSampler::VectorSampler() {
    Reset();
}

void VectorSampler::Reset() {
    lastKeptX = -1e300;
    currentIndex = -1;
    newPoint = 1;
    if (!minMaxMode) return;
    for (int t = 0; t < kMaxTraces; ++t) {
        current[t] = 0;
        minima[t] = 1e300;
        maxima[t] = -1e300;
    }
    intervalIndex = 0;
    // For start=0, end=10 and intervals=5, halfWidth is 1 and the first interval runs from 0 to 2.
    halfWidth = intervals > 0 ? (end - start) / (2.0 * intervals) : 0.0;
    intervalStart = start;
    intervalEnd = start + 2 * halfWidth;
    lastX = -1e300;
}

int VectorSampler::AddTrace(Vector<double>* trace) {
    if (traceCount >= kMaxTraces) return 0;
    traces[traceCount++] = trace;
    return 1;
}

void VectorSampler::CloseInterval() {
    // The extremes so far belong to the interval being closed, before this
    // sample's values arrive.
    const int k = 2 * intervalIndex;
    // Each interval takes two slots: its start x with the minimum, and its midpoint x with the
    // maximum. Past the room these are dropped, but the interval still advances.
    if (k + 1 < Room()) {
        xPoints->items[k] = intervalStart;
        xPoints->items[k + 1] = intervalStart + halfWidth;
        for (int t = 0; t < traceCount; ++t) {
            Vector<double>* trace = traces[t];
            if (!trace || k + 1 >= trace->count) continue;
            trace->items[k] = minima[t];
            trace->items[k + 1] = maxima[t];
        }
    }
    for (int t = 0; t < kMaxTraces; ++t) {
        minima[t] = 1e300;
        maxima[t] = -1e300;
    }
    ++intervalIndex;
    // Bounds come from start and the index, so rounding does not build up over many intervals.
    intervalStart = start + intervalIndex * 2 * halfWidth;
    intervalEnd = intervalStart + 2 * halfWidth;
}
