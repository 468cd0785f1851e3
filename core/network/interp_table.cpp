/*
 * Turns an x/y table into values, slopes and inverse values. SetPoints fills the x and y vectors,
 * and PrepareEnds derives the end slopes (and, in spline mode, the second derivatives) that the
 * lookups read. ValueAt binary-searches on every call. HuntAndEvaluate steps the remembered
 * interval m_low/m_high one point at a time and, in linear mode, caches it in m_sweep for the
 * inline ValueAtSweep. Changing the points, mode or y scale, or loading the table, resets m_sweep
 * so that a stale interval is not answered from. Serialize writes the raw vectors and settings
 * and, on loading, checks the count against the vectors before taking them.
 */
#include "core/network/interp_table.h"

#include "platform/archive.h"

NQInterpolatingTable::NQInterpolatingTable(NQWorkbookDocObject* member)
    : NQResultsSource(member, "TuningTable") {}

int NQInterpolatingTable::SetPoints(const Vector<double>& pairs) {
    // An odd trailing value is ignored: five values give two points.
    const int n = pairs.count / 2;
    if (n < 2) return 0;
    m_x.dimension(n);
    m_y.dimension(n);
    for (int i = 0; i < n; ++i) {
        m_x[i] = pairs[2 * i];
        m_y[i] = pairs[2 * i + 1];
    }
    m_count = n;
    // Spline mode has to be selected after this, followed by another PrepareEnds.
    m_mode = kModeLinear;
    PrepareEnds();
    return 1;
}

void NQInterpolatingTable::PrepareEnds() {
    m_sweep = Sweep{};
    m_low = 0;
    m_high = m_count - 1;
    if (m_count < 2) return;
    const int n = m_count;
    // A zero-width end interval would divide by zero in the end slopes below; interior duplicates
    // are not checked.
    if (m_x[1] == m_x[0] || m_x[n - 1] == m_x[n - 2]) {
        m_mode = kModeOff;
        return;
    }
    // For example, points (0,1),(2,5) give a lower slope of 2, so unclamped x = -1 answers 1 +
    // (-1)·2 = -1.
    m_lowerSlope = (m_y[1] - m_y[0]) / (m_x[1] - m_x[0]);
    m_upperSlope = (m_y[n - 1] - m_y[n - 2]) / (m_x[n - 1] - m_x[n - 2]);
    if (m_mode == kModeSpline) PrepareSpline();
}

double NQInterpolatingTable::ValueBelow(double x, double* slope) const {
    if (slope) *slope = m_clamp ? 0 : m_lowerSlope;
    return m_clamp ? m_y[0] : m_y[0] + (x - m_x[0]) * m_lowerSlope;
}

double NQInterpolatingTable::ValueAbove(double x, double* slope) const {
    const int last = m_count - 1;
    if (slope) *slope = m_clamp ? 0 : m_upperSlope;
    return m_clamp ? m_y[last] : m_y[last] + (x - m_x[last]) * m_upperSlope;
}

void NQInterpolatingTable::FindInterval(double x) {
    int low = 0;
    int high = m_count - 1;
    // Keeps x >= m_x[low] and x < m_x[high] for an x inside the table. With x = {0,1,2,3} and x =
    // 1.5: mid 1 moves low to 1, mid 2 moves high to 2, and the loop stops. x equal to the last
    // point ends in the last interval.
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (x < m_x[mid])
            high = mid;
        else
            low = mid;
    }
    m_low = low;
    m_high = high;
    m_sweep = Sweep{};
}

double NQInterpolatingTable::EvaluateInterval(double x, double* slope) const {
    const double xl = m_x[m_low];
    const double xh = m_x[m_high];
    const double yl = m_y[m_low];
    const double yh = m_y[m_high];
    const double h = xh - xl;
    // Through the reciprocal width, as the sweep lookup takes it.
    const double r = 1 / h;
    // The weights of the two ends sum to 1: at x = xl, a = 1 and b = 0.
    const double a = (xh - x) * r;
    const double b = (x - xl) * r;
    if (m_mode == kModeLinear) {
        if (slope) *slope = (yh - yl) / h;
        return a * yl + b * yh;
    }
    if (m_mode == kModeSpline) {
        const double sl = m_second[m_low];
        const double sh = m_second[m_high];
        if (slope) *slope = (yh - yl) / h - h * (3 * a * a - 1) * sl / 6 + h * (3 * b * b - 1) * sh / 6;
        return a * yl + b * yh + h * h * ((a * a * a - a) * sl + (b * b * b - b) * sh) / 6;
    }
    // Off mode, or any unknown mode, answers 0 inside the table.
    if (slope) *slope = 0;
    return 0;
}

double NQInterpolatingTable::ValueAt(double x, double* slope) {
    // A table without an interval has nothing to interpolate.
    if (m_count < 2) {
        if (slope) *slope = 0;
        return 0;
    }
    // The ends are handled first, so FindInterval only sees an x within the table.
    if (x < m_x[0]) return ValueBelow(x, slope);
    if (x > m_x[m_count - 1]) return ValueAbove(x, slope);
    FindInterval(x);
    return EvaluateInterval(x, slope);
}

double NQInterpolatingTable::HuntAndEvaluate(double x, double* slope) {
    if (m_count < 2) {
        if (slope) *slope = 0;
        return 0;
    }
    // The remembered interval may be stale or never narrowed to one step.
    if (m_low < 0 || m_high > m_count - 1 || m_high - m_low != 1) FindInterval(x);
    // Walks one interval per step, cheap when x has moved little. Leaving the table clears the
    // sweep, so the next call hunts again.
    while (x < m_x[m_low]) {
        if (m_low == 0) {
            m_sweep = Sweep{};
            return ValueBelow(x, slope);
        }
        --m_low;
        --m_high;
    }
    while (x > m_x[m_high]) {
        if (m_high == m_count - 1) {
            m_sweep = Sweep{};
            return ValueAbove(x, slope);
        }
        ++m_low;
        ++m_high;
    }
    // Only linear intervals are cached. In spline mode the sweep stays empty (xl = +inf > xh =
    // -inf), so every lookup comes back here.
    if (m_mode == kModeLinear) {
        // As EvaluateInterval takes it.
        const double xl = m_x[m_low], xh = m_x[m_high];
        const double yl = m_y[m_low], yh = m_y[m_high];
        m_sweep = Sweep{xl, xh, 1 / (xh - xl), yl, yh, (yh - yl) / (xh - xl)};
    }
    return EvaluateInterval(x, slope);
}

int NQInterpolatingTable::InverseValueAt(double y, double* x) const {
    if (m_count < 2) return 0;
    auto along = [&](int i) {
        const double rise = m_y[i + 1] - m_y[i];
        // A flat end interval has no inverse: its first point stands in.
        if (rise == 0) return m_x[i];
        // For y rising from 0 to 4 over x from 10 to 12, y = 1 gives c = 0.75 and x = 0.25·12 +
        // 0.75·10 = 10.5.
        const double c = (m_y[i + 1] - y) / rise;
        return (1 - c) * m_x[i + 1] + c * m_x[i];
    };
    for (int i = 0; i + 1 < m_count; ++i) {
        // Only rising intervals match, and the first match wins.
        if (m_y[i] < m_y[i + 1] && m_y[i] <= y && y <= m_y[i + 1]) {
            if (x) *x = along(i);
            return 1;
        }
    }
    // A y below the first point extrapolates on the first interval; any other unmatched y uses the
    // last interval.
    if (x) *x = along(y < m_y[0] ? 0 : m_count - 2);
    return 0;
}

void NQInterpolatingTable::PrepareSpline() {
    const int n = m_count;
    m_second.dimension(n);
    if (n < 2) return;
    Vector<double> u(n);
    double* s = m_second.items;
    const double* x = m_x.items;
    const double* y = m_y.items;
    // Natural ends: the second derivative is 0 at both ends (s[0] here and s[n-1] below).
    s[0] = u[0] = 0;
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * s[i - 1] + 2;
        s[i] = (sig - 1) / p;
        u[i] = (6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                    (x[i + 1] - x[i - 1]) -
                sig * u[i - 1]) /
               p;
    }
    s[n - 1] = 0;
    // Back-substitution turns the decomposition factors held in s into the second derivatives.
    for (int k = n - 2; k >= 0; --k)
        s[k] = s[k] * s[k + 1] + u[k];
}

// Every derived quantity is linear in y, so scaling it needs no PrepareEnds.
void NQInterpolatingTable::ScaleY(double factor) {
    m_sweep = Sweep{};
    for (double& y : m_y)
        y *= factor;
    for (double& s : m_second)
        s *= factor;
    m_lowerSlope *= factor;
    m_upperSlope *= factor;
}

void NQInterpolatingTable::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        m_x.Serialize(ar);
        m_y.Serialize(ar);
        m_second.Serialize(ar);
        // The loading branch reads the fields back in this same order.
        ar << static_cast<std::int32_t>(m_clamp) << m_upperSlope << m_lowerSlope
           << static_cast<std::int32_t>(m_reserved) << static_cast<std::int32_t>(m_mode)
           << static_cast<std::int32_t>(m_count);
        return;
    }
    Vector<double> x;
    Vector<double> y;
    Vector<double> second;
    x.Serialize(ar);
    y.Serialize(ar);
    second.Serialize(ar);
    std::int32_t clamp = 0;
    std::int32_t reserved = 0;
    std::int32_t mode = 0;
    std::int32_t count = 0;
    double upper = 0;
    double lower = 0;
    ar >> clamp >> upper >> lower >> reserved >> mode >> count;
    // Every lookup indexes the vectors up to count - 1: a count they cannot
    // back is a damaged file, not a table.
    if (count < 0 || count > x.count || count > y.count || (mode == kModeSpline && count > second.count))
        ar.ThrowCorrupt("tuning table holds fewer points than its count");
    // Members are assigned only after the count check, so the table is untouched until the loaded
    // values pass it.
    m_x = x;
    m_y = y;
    m_second = second;
    m_clamp = clamp;
    m_upperSlope = upper;
    m_lowerSlope = lower;
    m_reserved = reserved;
    m_mode = mode;
    m_count = count;
    // A loaded table answers sweep lookups only after a hunt has refilled the sweep.
    m_sweep = Sweep{};
    m_low = 0;
    m_high = m_count - 1;
}
