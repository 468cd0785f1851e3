#pragma once
// An x/y table (a VCO's tuning voltage against frequency) that answers values
// and slopes by linear or natural-cubic-spline interpolation, holds or
// extrapolates beyond its ends, follows slowly moving sweeps cheaply and
// answers the inverse lookup.

#include "core/containers.h"
#include "core/network/results.h"

#include <limits>

class Archive;

class NQInterpolatingTable : public NQResultsSource {
public:
    enum Mode : int {
        kModeOff = 0, // lookups inside the table answer 0
        kModeLinear = 1,
        kModeSpline = 2, // natural cubic spline
    };

    // A results source "TuningTable" of the member's workbook; no points.
    explicit NQInterpolatingTable(NQWorkbookDocObject* member);

    // Pairs x0, y0, x1, y1, ... with x rising; switches to linear mode.
    // Fewer than two pairs answer 0 and leave the table as it was.
    int SetPoints(const Vector<double>& pairs);
    // End slopes and, in spline mode, the spline; a zero-width end interval
    // switches interpolation off.
    void PrepareEnds();
    // slope may be null. Outside the table: the end value with slope 0 when
    // clamped, else a straight continuation with the end slope.
    double ValueAt(double x, double* slope);
    // The same value, found by hunting from the previous interval: cheap for
    // an x that moves in small steps (a control voltage during a transient).
    // slope may be null.
    double ValueAtSweep(double x, double* slope = nullptr) {
        // Most lookups land in the interval of the previous one, which the
        // table keeps with its reciprocal width and its slope.
        const Sweep& s = m_sweep;
        if (x >= s.xl && x <= s.xh) {
            const double a = (s.xh - x) * s.r;
            const double b = (x - s.xl) * s.r;
            if (slope) *slope = s.slope;
            return a * s.yl + b * s.yh;
        }
        return HuntAndEvaluate(x, slope);
    }
    // Whether x lies in the interval the last sweep lookup answered from
    // (none after one beyond the table's ends): there the value is the
    // straight line through that lookup's value with its slope.
    bool SweepHolds(double x) const { return x >= m_sweep.xl && x <= m_sweep.xh; }
    // Linear whatever the mode: x where the first rising interval reaches y
    // (answers 1), else x extrapolated on the end interval (answers 0).
    int InverseValueAt(double y, double* x) const;
    void PrepareSpline();
    void ScaleY(double factor);
    void Serialize(Archive& ar);

    int GetCount() const { return m_count; }
    int GetMode() const { return m_mode; }
    // Selects the interpolation; spline mode needs PrepareEnds afterwards.
    void SetMode(int mode) {
        m_mode = mode;
        m_sweep = Sweep{};
    }
    int GetClamp() const { return m_clamp; }
    void SetClamp(int clamp) { m_clamp = clamp; }
    const Vector<double>& GetX() const { return m_x; }
    const Vector<double>& GetY() const { return m_y; }
    double GetLowerSlope() const { return m_lowerSlope; }
    double GetUpperSlope() const { return m_upperSlope; }

private:
    // ValueAtSweep when x left the previous interval, or for a spline.
    double HuntAndEvaluate(double x, double* slope);
    double ValueBelow(double x, double* slope) const;
    double ValueAbove(double x, double* slope) const;
    void FindInterval(double x);
    double EvaluateInterval(double x, double* slope) const;

    Vector<double> m_x;
    Vector<double> m_y;
    Vector<double> m_second; // spline second derivatives
    int m_count = 0;
    int m_mode = kModeOff;
    int m_reserved = 0;
    double m_lowerSlope = 0;
    double m_upperSlope = 0;
    int m_clamp = 0;
    // The linear interval a sweep lookup found last; none (an empty range)
    // after any change of the points or the mode.
    struct Sweep {
        double xl = std::numeric_limits<double>::infinity();
        double xh = -std::numeric_limits<double>::infinity();
        double r = 0.0, yl = 0.0, yh = 0.0;
        double slope = 0.0;
    };
    Sweep m_sweep;
    int m_low = 0; // interval of the previous lookup
    int m_high = 0;
};
