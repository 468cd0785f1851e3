/*
 * Holds an axis's numbers and turns them into pixels, ticks and label text. AxisScale is the
 * record the axes dialog edits; Normalize repairs it in place and reports whether anything
 * changed, and GetScale and SetScale copy between it and a RectPlotAxis. AutoScale,
 * SetLogarithmic, SetLogScale and SetLinearScale settle start, stop, step and divisions and, when
 * they change the scale, end in UpdateScale, which derives the pixel scale, the end bound
 * MajorTicks stops at, and the label multiplier, flags and digits. The decade setters also rebuild
 * the minor tick list, and SetPixelRange reruns UpdateScale for a new pixel range.
 */
#include "views/plot/plot_axis.h"

#include "core/numbers/eng_numbers.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int ClampCoordinate(double p) {
    constexpr double limit = RectPlotAxis::kCoordinateLimit;
    // On decades a value at or below zero has no place: far below the axis.
    if (std::isnan(p)) return -RectPlotAxis::kCoordinateLimit;
    // Infinities and values far off the axis clamp to the limit, so any point still maps to an
    // int.
    if (p > limit) return RectPlotAxis::kCoordinateLimit;
    if (p < -limit) return -RectPlotAxis::kCoordinateLimit;
    return static_cast<int>(p); // truncates toward zero
}

// An exponent for pow10 and for int use, from a value that may be huge or not finite.
int ClampExponent(double e) {
    if (std::isnan(e)) return 0;
    // The clamp keeps the int cast defined for huge or infinite exponents; ±400 lies beyond any
    // finite double's decimal exponent.
    return static_cast<int>(std::clamp(e, -400.0, 400.0));
}

double Pow10(int e) {
    return std::pow(10.0, e);
}

// The power-of-1000 group of a value's magnitude: floor(log10(q)/3), 0 for 0
// and for values that are not finite.
int GroupOfMagnitude(double q) {
    // 1500 gives log10 3.18 and group 1; 0.002 gives -2.7/3, floored to group -1.
    if (!(q > 0) || !std::isfinite(q)) return 0;
    return ClampExponent(std::floor(std::log10(q) / 3.0));
}

bool GroupHasPrefix(int g) {
    // Groups -5 to 4 other than 0 take a prefix letter here; group 0 and any other group show the
    // bare unit.
    return g >= -5 && g <= 4 && g != 0;
}

std::string PrefixedUnit(const std::string& title, int g, const std::string& unit) {
    if (GroupHasPrefix(g)) return title + " (" + SIPrefixLetter(g) + unit + ")";
    return title + " (" + unit + ")";
}

double PrefixMultiplier(int g) {
    return GroupHasPrefix(g) ? Pow10(SIPrefixExponent(SIPrefixLetter(g))) : 1.0;
}

// Decimals of a tick step given in label units, read off its "%12.6f" text:
// the first significant digit, moved one place on when the next digit is
// significant too (0.25 gives 2, 1.5 gives 1, 1.25 gives 1).
int DecimalsOfStep(double l) {
    const std::string s = Format("%12.6f", l);
    const int n = static_cast<int>(s.size());
    const char* point = std::strchr(s.c_str(), '.');
    const int d = point ? static_cast<int>(point - s.c_str()) : n;
    int p = n - 1;
    // The scan stops at the first nonzero digit: 0.25 prints as four spaces and 0.250000, with the
    // point at 5 and the 2 at 6.
    for (int i = 0; i < n; ++i) {
        if (s[i] >= '1' && s[i] <= '9') {
            p = i;
            break;
        }
    }
    // Every look-ahead stays inside the text: a step below a few millionths
    // has no significant digit in it, and the scan ends at its last character.
    auto at = [&](int j) { return j < n ? s[j] : '\0'; };
    // For 0.25 the digit after the 2 is 5, so p moves to 7 and the result is 7 - 5 = 2. For 50 p
    // stays on the 5 left of the point and the negative difference clamps to 0.
    int j = p + 1;
    if (at(j) == '.') ++j;
    if (j < n && s[j] != '0') p = j;
    ++j;
    if (at(j) == '.') ++j;
    if (j < n && s[j] != '0') p = j - 1;
    return std::clamp(p - d, 0, 4);
}

} // namespace

// ------------------------------------------------------------------ AxisScale

bool AxisScale::Normalize() {
    // Each repair clears unchanged, so true means the record was already a scale the axis can
    // take.
    bool unchanged = true;
    if (m_logarithmic) {
        // Decades have no centre mode and need positive ends: start -2 becomes 2, and stop 0
        // becomes 20, ten times the start, because |0| is not above 2.
        if (m_centreMode) m_centreMode = 0, unchanged = false;
        if (m_start <= 0) m_start = std::fabs(m_start), unchanged = false;
        if (m_stop <= 0) {
            m_stop = std::fabs(m_stop) > m_start ? std::fabs(m_stop) : m_start * 10.0;
            unchanged = false;
        }
    } else {
        double span = 0;
        if (m_centreMode) {
            if (m_stop <= 0) {
                // In centre mode m_stop holds the span: a span of 0 or less becomes |centre|, or 1
                // when the centre is 0.
                m_stop = std::fabs(m_start) != 0 ? std::fabs(m_start) : 1.0;
                unchanged = false;
            }
            span = m_stop;
        } else {
            if (m_start >= m_stop) {
                // A stop not above start moves up by |start| + |stop|: start 5, stop 3 gives 13;
                // start 0 with stop 0 gives 0, so the fallback makes it 1.
                m_stop = m_start + std::fabs(m_start) + std::fabs(m_stop);
                if (!(m_stop > m_start)) m_stop = m_start + 1.0;
                unchanged = false;
            }
            span = m_stop - m_start;
        }
        if (m_divisionsByCount) {
            if (m_divisions < 1 || m_divisions > RectPlotAxis::kMaxDivisions) {
                m_divisions = 10;
                m_step = span / m_divisions;
                unchanged = false;
            }
        } else if (m_step > 0) {
            // The count is the span over the step, rounded: span 10, step 3 gives floor(3.83) = 3
            // and the step stays. A count outside 1 to kMaxDivisions falls back to 10 divisions.
            const double n = std::floor(span / m_step + 0.5);
            if (n >= 1 && n <= RectPlotAxis::kMaxDivisions) {
                m_divisions = static_cast<int>(n);
            } else {
                m_divisions = 10;
                m_step = span / 10.0;
                unchanged = false;
            }
        } else {
            m_divisions = 10;
            m_step = span / 10.0;
            unchanged = false;
        }
    }
    // Only 0, 3 and 9 minor tics per decade are kept, whatever the axis type.
    if (m_minorPerDecade != 0 && m_minorPerDecade != 3 && m_minorPerDecade != 9) {
        m_minorPerDecade = 0;
        unchanged = false;
    }
    return unchanged;
}

// --------------------------------------------------------------- RectPlotAxis

int RectPlotAxis::ToPixel(double x) const {
    // Decades place ln x on a line through m_logOffset; a linear axis truncates the offset from
    // start in pixels before adding the pixel start.
    if (m_logarithmic) return ClampCoordinate(std::log(x) * m_scale + m_logOffset);
    return ClampCoordinate(std::trunc((x - m_start) * m_scale) + m_pixelStart);
}

int RectPlotAxis::ToPixelFromLn(double lnX) const {
    return ClampCoordinate(lnX * m_scale + m_logOffset);
}

double RectPlotAxis::FromPixel(int p) const {
    // A zero scale answers 0 instead of dividing by it.
    if (m_scale == 0) return 0;
    if (m_logarithmic) return std::exp((p - m_logOffset) / m_scale);
    return (p - m_pixelStart) / m_scale + m_start;
}

void RectPlotAxis::SetPixelRange(int start, int end) {
    m_pixelStart = start;
    m_pixelEnd = end;
    UpdateScale();
}

void RectPlotAxis::UpdateScale() {
    const double pixels = static_cast<double>(m_pixelEnd) - m_pixelStart;
    if (m_logarithmic) {
        // The scale is pixels per unit of ln: start 1, stop 1000 over 300 pixels from 0 gives 300
        // / ln 1000 = 43.4, and the offset puts ln 1 = 0 at pixel 0.
        m_scale = pixels / std::log(m_stop / m_start);
        m_logOffset = m_pixelStart - std::log(m_start) * m_scale;
        // The end bound sits a little past stop, so rounding in the repeated ×10 or +step of
        // MajorTicks does not drop the last tick.
        m_endBound = m_stop * 1.0000001;
        // The rounded decade exponents of the ends choose the unit prefix in UpdateLogLabels.
        m_firstDecade = ClampExponent(std::round(std::log10(m_start)));
        m_lastDecade = ClampExponent(std::round(std::log10(m_stop)));
        UpdateLogLabels();
    } else {
        m_scale = pixels / (m_stop - m_start);
        m_endBound = m_stop + m_step * 0.001;
        UpdateLinearLabels();
    }
}

void RectPlotAxis::SetDecades(int lo, int hi) {
    // Whole decades that a double can hold, at least one of them.
    lo = std::clamp(lo, -307, 307);
    hi = std::clamp(hi, lo + 1, 308);
    m_start = Pow10(lo);
    m_stop = Pow10(hi);
    // divisions counts decades: 10^-1 to 10^2 gives 3.
    m_divisions = ClampExponent(std::floor(std::log10(m_stop / m_start) + 0.5));
}

bool RectPlotAxis::AutoScale(double min, double max, double step) {
    if (m_logarithmic) {
        // With no positive maximum the axis falls back to 1 to 10; a minimum at or below 0 is put
        // one decade under the maximum.
        if (!(max > 0)) {
            min = 1;
            max = 10;
        } else if (!(min > 0)) {
            min = max * 0.1;
        }
        int lo = ClampExponent(std::floor(std::log10(min)));
        int hi = ClampExponent(std::ceil(std::log10(max)));
        // Data on one power of ten, such as 100 to 100, widens by a decade each side: lo 1, hi 3,
        // so 10 to 1000.
        if (lo == hi) {
            ++hi;
            --lo;
        }
        SetDecades(lo, hi);
        // Fewer decades get more minor tics: 1 or 2 decades get 9, 3 or 4 get 3, wider axes none.
        m_minorTics = m_divisions < 3 ? 9 : m_divisions < 5 ? 3 : 0;
        UpdateScale();
        BuildMinorTicks();
    } else {
        if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(max - min)) {
            min = 0;
            max = 10;
        }
        m_centreMode = 0;
        // An empty range, or one under a hundred-billionth of its magnitude, widens by five tenths
        // of |max| each side: min = max = 4 becomes 2 to 6 with f 0.4.
        double f = (max - min) / 10.0;
        if (f == 0 || f < (std::fabs(min) + std::fabs(max)) * 1e-11) {
            double g = std::fabs(max) * 0.1;
            if (g == 0) g = 1;
            min -= 5 * g;
            max += 5 * g;
            f = g;
        }
        // A tenth of the range rounds to 1, 2, 5 or 10 times a power of ten by the fraction of its
        // log: 0 to 37 gives f 3.7, log 0.568, so a step of 5.
        const double l = std::log10(f);
        const double r = std::floor(l);
        const double m = l - r;
        const double factor = m < 0.08 ? 1 : m < 0.302 ? 2 : m < 0.699 ? 5 : 10;
        const double nice = factor * Pow10(ClampExponent(r));
        // A caller's step larger than that one replaces it, and the range becomes four of those
        // steps about the data's centre.
        if (step > 0 && step > nice) {
            m_step = step;
            const double centre = (min + max) / 2;
            min = centre - 2 * step;
            max = centre + 2 * step;
        } else {
            m_step = nice;
        }
        // The ends go out to whole multiples of the step: 0 to 37 with step 5 gives 0 to 40 and 8
        // divisions.
        m_start = std::floor(min / m_step) * m_step;
        m_stop = std::ceil(max / m_step) * m_step;
        m_divisions = static_cast<int>(std::floor((m_stop - m_start) / m_step + 0.5));
        m_minorTics = 0;
        m_minorTicks.dimension(0);
        UpdateScale();
    }
    m_autoscale = 1;
    return true;
}

bool RectPlotAxis::SetLogarithmic() {
    if (m_logarithmic) return true;
    // A stop at or below 0 makes the axis 1 to 10; a start at or below 0 becomes a tenth of the
    // stop.
    if (m_stop <= 0) {
        m_stop = 10;
        m_start = 1;
    }
    if (m_start <= 0) m_start = m_stop * 0.1;
    m_logarithmic = 1;
    int lo = ClampExponent(std::floor(std::log10(m_start)));
    int hi = ClampExponent(std::ceil(std::log10(m_stop)));
    if (hi <= lo) hi = lo + 1;
    SetDecades(lo, hi);
    // Under 4 decades get 9 tics, exactly 4 get 3, more get none.
    m_minorTics = m_divisions < 4 ? 9 : m_divisions == 4 ? 3 : 0;
    UpdateScale();
    // The list of the previous decades (if any) would draw at the wrong places.
    BuildMinorTicks();
    return true;
}

int RectPlotAxis::SetLogScale(double start, double stop, int minorTics) {
    // Every check comes before any member changes, so a refused call leaves the axis as it was.
    if (start <= 0) return kAxisLogStartNotPositive;
    if (stop <= 0) return kAxisLogStopNotPositive;
    if (stop <= start) return kAxisLogStopNotAboveStart;
    if (minorTics != 0 && minorTics != 3 && minorTics != 9) return kAxisLogMinorTicsInvalid;
    m_logarithmic = 1;
    // The hundredth of a decade lets an end just past a power of ten round onto it: stop 1000.5
    // gives ceil(3.0002 - 0.01) = 3.
    const int hi = ClampExponent(std::ceil(std::log10(stop) - 0.01));
    int lo = ClampExponent(std::floor(std::log10(start) + 0.01));
    // Both ends within a hundredth of a decade of one power of ten (10 to
    // 10.1) round onto it: the axis keeps the decade below.
    if (lo >= hi) lo = hi - 1;
    SetDecades(lo, hi);
    m_minorTics = minorTics;
    UpdateScale();
    m_autoscale = 0;
    BuildMinorTicks();
    return kAxisScaleDone;
}

int RectPlotAxis::SetLinearScale(int divisions, double startOrCentre, double stopOrSpan, int centreMode,
                                 int minorTics) {
    // As in SetLogScale, the checks come first and a refusal changes nothing.
    if (centreMode && stopOrSpan == 0) return kAxisZeroSpan;
    if (!centreMode && startOrCentre == stopOrSpan) return kAxisStartEqualsStop;
    if (divisions > kMaxDivisions) return kAxisTooManyDivisions;
    if (minorTics > kMaxMinorTics) return kAxisTooManyMinorTics;
    m_logarithmic = 0;
    if (centreMode) {
        m_centre = startOrCentre;
        m_span = stopOrSpan;
        // Centre 5 with span 4 gives start 3 and stop 7; centre and span are also kept for
        // GetScale.
        m_start = startOrCentre - stopOrSpan / 2;
        m_stop = startOrCentre + stopOrSpan / 2;
    } else {
        m_start = startOrCentre;
        m_stop = stopOrSpan;
    }
    m_centreMode = centreMode;
    m_divisions = divisions;
    m_minorTics = minorTics;
    // Linear axes draw no minor lines: a list left from decades would.
    m_minorTicks.dimension(0);
    m_step = (m_stop - m_start) / divisions;
    UpdateScale();
    m_autoscale = 0;
    return kAxisScaleDone;
}

void RectPlotAxis::GetScale(AxisScale& r) const {
    r.m_titleShown = m_titleShown;
    r.m_unit = m_unit;
    r.m_multiplier = m_multiplier;
    r.m_autoscale = m_autoscale;
    r.m_centreMode = m_centreMode;
    r.m_logarithmic = m_logarithmic;
    r.m_engMultipliers = m_engMultipliers;
    r.m_divisionsByCount = m_divisionsByCount;
    r.m_divisions = m_divisions;
    r.m_minorTics = m_minorTics;
    // Both record fields take m_minorTics; SetScale reads the per-decade one on decades and the
    // other on a linear axis.
    r.m_minorPerDecade = m_minorTics;
    // In centre mode the record's start and stop carry centre and span, and the step comes from
    // the span; with no divisions the record's step is left as it was.
    if (m_centreMode) {
        r.m_start = m_centre;
        r.m_stop = m_span;
        if (m_divisions > 0) r.m_step = m_span / m_divisions;
    } else {
        r.m_start = m_start;
        r.m_stop = m_stop;
        if (m_divisions > 0) r.m_step = (m_stop - m_start) / m_divisions;
    }
}

void RectPlotAxis::SetScale(const AxisScale& r) {
    m_titleShown = r.m_titleShown;
    m_unit = r.m_unit;
    m_multiplier = r.m_multiplier;
    m_engMultipliers = r.m_engMultipliers;
    m_divisionsByCount = r.m_divisionsByCount;
    // Both scale setters clear m_autoscale, so the record's flag is put back after them.
    if (r.m_logarithmic)
        SetLogScale(r.m_start, r.m_stop, r.m_minorPerDecade);
    else
        SetLinearScale(r.m_divisions, r.m_start, r.m_stop, r.m_centreMode, r.m_minorTics);
    m_autoscale = r.m_autoscale;
}

std::string RectPlotAxis::FormatTick(double x) const {
    std::string out;
    // Ticks are divided by the label multiplier so they read in the prefixed unit of the axis
    // text: with a multiplier of 0.001, 0.0025 shows as 2.5.
    FormatEngineering(out, "", m_labelFlags, x / m_multiplier, m_labelDigits);
    return out;
}

std::string RectPlotAxis::FormatValue(int extraDigits, double x) const {
    std::string out;
    // A value is not divided by the multiplier: it carries the unit, takes a prefix of its own
    // when engineering multipliers are on, and shows extraDigits more than the labels.
    FormatEngineering(out, m_unit.c_str(), m_labelFlags | (m_engMultipliers ? FE_SI_PREFIX : 0), x,
                      extraDigits + m_labelDigits);
    return out;
}

std::vector<double> RectPlotAxis::MajorTicks() const {
    std::vector<double> ticks;
    double x = m_start;
    // Ticks stop past m_endBound, at kMaxTicks, or once x is no longer finite.
    while (x <= m_endBound && std::isfinite(x) && static_cast<int>(ticks.size()) < kMaxTicks) {
        ticks.push_back(x);
        if (m_logarithmic) {
            x *= 10.0;
        } else {
            x += m_step;
            if (std::fabs(x) < m_step * 1e-5) x = 0; // 0 itself, not a rounding residue
        }
    }
    return ticks;
}

void RectPlotAxis::BuildMinorTicks() {
    m_minorTicks.dimension(0);
    // Fewer than 2 tics, or no decades, leave the list empty.
    if (m_minorTics < 2 || m_divisions <= 0) return;
    // 9 tics give eight lines per decade, 2·s to 9·s; 3 gives 2·s and 5·s. Above 100000 lines in
    // all, none are built.
    const int perDecade = m_minorTics == 3 ? 2 : m_minorTics - 1;
    const long long total = static_cast<long long>(perDecade) * m_divisions;
    if (total > 100000) return;
    m_minorTicks.dimension(static_cast<int>(total));
    int k = 0;
    for (int decade = 0; decade < m_divisions; ++decade) {
        // Each decade starts at start times ten to its index: start 0.1 gives 0.1, 1, 10 and so
        // on.
        const double s = m_start * Pow10(decade);
        if (m_minorTics == 3) {
            m_minorTicks[k++] = 2 * s;
            m_minorTicks[k++] = 5 * s;
        } else {
            for (int i = 2; i <= m_minorTics; ++i)
                m_minorTicks[k++] = i * s;
        }
    }
}

void RectPlotAxis::UpdateLogLabels() {
    const int engFlags = m_engMultipliers ? FE_SI_PREFIX : 0;
    m_multiplier = 1.0;
    if (m_unit.empty()) {
        m_labelFlags = engFlags;
        m_axisText = m_title;
    } else if (m_firstDecade / 3 == m_lastDecade / 3) {
        const int g = m_firstDecade / 3;
        m_labelFlags = 0;
        m_axisText = PrefixedUnit(m_title, g, m_unit);
        m_multiplier = PrefixMultiplier(g);
    } else {
        m_labelFlags = engFlags;
        m_axisText = m_title + " (" + m_unit + ")";
    }
    m_labelDigits = 1;
}

void RectPlotAxis::UpdateLinearLabels() {
    // q is the larger end over 1.2, so an axis ending at 1200 gives q 1000 and group 1.
    const double q = std::max(std::fabs(m_start), std::fabs(m_stop)) / 1.2;
    const int engFlags = m_engMultipliers ? FE_SI_PREFIX : 0;
    m_multiplier = 1.0;
    if (!m_unit.empty()) {
        const int g = GroupOfMagnitude(q);
        if (GroupHasPrefix(g)) {
            m_labelFlags = 0;
            m_multiplier = PrefixMultiplier(g);
        } else {
            m_labelFlags = engFlags;
        }
        m_axisText = PrefixedUnit(m_title, g, m_unit);
    } else {
        // With no unit, engineering notation is used only when it is switched on and q is above
        // 1000 or under 0.001.
        m_labelFlags = (q > 1000 || q < 0.001) ? engFlags : 0;
        m_axisText = m_title;
    }
    const double l = m_step / m_multiplier;
    // Label steps under 1000 take fixed decimals from the step's text; larger steps get a count of
    // significant digits from how many steps fit in q.
    if (std::fabs(l) < 1000) {
        m_labelDigits = DecimalsOfStep(l);
        m_labelFlags |= FE_KEEP_DIGITS;
    } else {
        // For 0 to 12000 with step 2000: q 10000, 1.2·q/step = 6, log10 0.78 rounds to 1, so 2
        // digits.
        const double digits = std::floor(std::log10(1.2 * q / m_step) + 0.5) + 1;
        m_labelDigits = std::isfinite(digits) ? static_cast<int>(std::clamp(digits, 0.0, 8.0)) : 8;
    }
}
