/*
 * Binds a plot trace to one result, copies the result's values and X range on each recalculation,
 * and reports to the host plot, which attaches or rescales the axes for the traces at index 0 and
 * 1. Draw paints the curve in every style its display flags switch on, one over another, with
 * DrawSpecial for level lines, corner marks and line pairs. The extent functions feed autoscaling,
 * the value lookups feed the marker, and MakeSavedCopy makes an unbound copy drawn under a saved
 * index.
 */
#include "views/plot/plot_trace.h"

#include "core/network/results.h"
#include "core/numbers/range.h"
#include "views/plot/plot_axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// True only when both values are finite; NaN or infinity in either one breaks the curve or skips
// the point.
bool Finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

// The real result's plot parameter, or 0 for any other result kind; it serves as the special kind
// and as the segment stride.
int DisplayParameter(const NQResult* r) {
    const auto* real = dynamic_cast<const NQRealResult*>(r);
    return real ? real->m_plotParameter : 0;
}

// Moves each of the three low byte channels 5/8 of the way to 255, rounded down: channel 0 becomes
// 0 + 1275/8 = 159, 255 stays 255, and 128 becomes 128 + 635/8 = 207.
PlotColour Lighter(PlotColour c) {
    PlotColour out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int channel = static_cast<int>((c >> shift) & 0xFF);
        out |= static_cast<PlotColour>(channel + (1275 - 5 * channel) / 8) << shift;
    }
    return out;
}

} // namespace

NQPlotTrace::~NQPlotTrace() = default;

// The trace owns the range: the previous one is deleted, and a null argument leaves none.
void NQPlotTrace::SetRange(NQRange* range) {
    m_range.reset(range);
}

// Points that have both an X and a value: a range of 101 points with 100 values gives 100; no
// range gives 0.
int NQPlotTrace::CommonCount() const {
    if (!m_range) return 0;
    return std::min(m_values.count, m_range->GetCount());
}

// ------------------------------------------------------------------ binding

void NQPlotTrace::SetResult(NQResult* r) {
    // The trace registers as a user of the result's primary source when it has one, otherwise of
    // the result itself; a null result leaves the trace unbound.
    if (!r) return;
    m_result = r;
    NQDataSource* source = r->m_pPrimary ? static_cast<NQDataSource*>(r->m_pPrimary) : r;
    source->AddUser(this, -1, 1);
    m_hasData = r->m_state;
    m_onY2 = r->m_y2Axis;
    m_preferredYStep = r->GetYThird();
    // The legend label is the second label, or the result's name when that is empty.
    m_label = r->m_secondLabel.empty() ? std::string(r->GetName()) : r->m_secondLabel;
    m_components = r->m_hasCompanions == kHasCompanionsWithDisplayOption ? 1 : 0;
    // Without data, the later recalculation finds m_hasData 0 and attaches the axes.
    if (m_hasData) Recalculate(nullptr, 0);
}

void NQPlotTrace::Recalculate(NQRecalcManager*, int) {
    if (!m_result) return;
    NQResult* r = m_result;
    const int f = r->m_displayFlags;
    // Visibility is set even for a result without state, so a hidden trace stays hidden.
    m_visible = r->HasData() && !(f & kPlotTraceHidden);
    m_traceFlags = 0;
    // A result without state keeps the old values and range and only reports the change; with
    // kPlotHidden it also hides the whole plot.
    if (r->m_state == 0) {
        if ((f & kPlotHidden) && m_host) m_host->SetPlotShown(false);
        if (m_host) m_host->TraceChanged(this);
        return;
    }
    m_name = r->m_secondLabel;
    // Only the head trace sets the plot title and whether the plot is shown.
    if (m_index == 0 && m_host) {
        if (f & kPlotTitleFromResult) m_host->SetTitle(r->m_label);
        m_host->SetPlotShown(!(f & kPlotHidden));
    }

    // Clock lanes (result kind 6) are not drawn: no result makes them.
    if (r->GetResultType() == kResultClockWaveform) {
        m_values.dimension(0);
    } else if (Vector<double>* values = r->GetValues(0)) {
        m_values = *values;
    } else {
        m_values.dimension(0);
    }

    const NQRange* range = r->GetRange();
    // The trace's own range is reused when it takes the result's range. Otherwise it is dropped
    // and replaced by a clone, or left empty when the result has none, which turns off every
    // drawing style that needs a range.
    if (m_range && (!range || !m_range->Assign(*range))) m_range.reset();
    if (!m_range && range) m_range.reset(range->Clone());

    // Lines are on unless kPlotNoLines is set; each other style follows its own flag.
    m_lines = !(f & kPlotNoLines);
    m_pointMarkers = (f & kPlotPointMarkers) != 0;
    m_stems = (f & kPlotStems) != 0;
    m_staircase = (f & kPlotStaircase) != 0;
    m_bars = (f & kPlotBars) != 0;
    if (f & kPlotSpecialDisplay) {
        m_specialKind = DisplayParameter(r);
        // A level line (a limit mask) stays in view: the plot's autoscale
        // takes its levels. Corner marks and full-height lines stand where
        // the curve is and keep out of it.
        m_traceFlags |= kTraceNotSaved | (m_specialKind == kSpecialLevelLine ? 0 : kTraceNoAutoscale);
        m_colour = kSpecialColour;
        m_lines = 0;
    } else {
        m_specialKind = 0;
    }
    if (f & kPlotSegments) {
        m_segmentStride = DisplayParameter(r);
        m_lines = 0;
    } else {
        m_segmentStride = 0;
    }

    if (m_host) {
        // First data, or the reattach flag, makes the host attach the axes anew; after that only
        // their scale is updated. Index 0 goes to the primary axes and index 1 to Y2; any other
        // index only reports the change.
        if (!m_hasData || (f & kPlotReattach)) {
            m_hasData = 1;
            if (m_index == 0) m_host->AttachPrimaryTrace(this);
            if (m_index == 1) m_host->AttachY2Trace(this);
        } else {
            if (m_index == 0) m_host->UpdatePrimaryScale(this);
            if (m_index == 1) m_host->UpdateY2Scale(this);
        }
        m_host->TraceChanged(this);
    } else {
        // With no host the trace simply counts as having data.
        m_hasData = 1;
    }
}

void NQPlotTrace::OnPassFailed(const std::string&) {
    // Clearing m_hasData first makes this recalculation take the attach path instead of the scale
    // update.
    m_hasData = 0;
    Recalculate(nullptr, 0);
}

// ------------------------------------------------------------------ drawing

void NQPlotTrace::DrawPolyline(ClippedDC& dc, const RectPlotAxis& x, const RectPlotAxis& y,
                               int firstValue) const {
    // firstValue offsets the values against the range, so segment curves can reuse one range;
    // drawing stops at the end of the values.
    const int n = m_range->GetCount();
    // A geometric sweep on a decade axis: the logarithm of point i is
    // ln(start) + i·ln(ratio), one multiply-add instead of a log per point.
    double ratio = 0;
    const bool logSweep = x.m_logarithmic && m_range->GetLogRatio(&ratio) && ratio > 0 &&
                          m_range->GetStart() > 0 && std::isfinite(std::log(ratio));
    const double lnStart = logSweep ? std::log(m_range->GetStart()) : 0;
    // Example: start 1 and ratio 10 give point 2 the logarithm 0 + 2·ln 10 = ln 100.
    const double lnRatio = logSweep ? std::log(ratio) : 0;
    NQRangeIterator it;
    bool penDown = false;
    for (m_range->Begin(it); it.valid && it.index < n; m_range->Next(it)) {
        const int i = firstValue + it.index;
        if (i >= m_values.count) break;
        // A value that is not finite breaks the curve.
        if (!Finite(it.value, m_values[i])) {
            penDown = false;
            continue;
        }
        const int px = logSweep ? x.ToPixelFromLn(lnStart + it.index * lnRatio) : x.ToPixel(it.value);
        const int py = y.ToPixel(m_values[i]);
        if (penDown)
            dc.LineTo(px, py);
        else
            dc.MoveTo(px, py);
        penDown = true;
    }
}

void NQPlotTrace::Draw(ClippedDC& dc, const RectPlotAxis& x, const RectPlotAxis& yPrimary,
                       const RectPlotAxis& y2) const {
    // A trace without data, or one switched off, draws nothing; a trace marked for the second Y
    // axis is drawn against it.
    if (!m_hasData || !m_shown) return;
    const RectPlotAxis& y = m_onY2 ? y2 : yPrimary;
    IPlotDevice* device = dc.Device();
    device->SetPen(m_colour);
    const int n = CommonCount();

    // Each enabled style is drawn in turn with the same pen, so several can overlay one curve.
    if (m_range && m_lines) DrawPolyline(dc, x, y, 0);

    if (m_range && m_pointMarkers) {
        for (int i = 0; i < n; ++i) {
            // Point markers ask the range for each X by index instead of iterating it.
            const double xv = m_range->ValueAt(i);
            if (Finite(xv, m_values[i])) device->PointMarker(x.ToPixel(xv), y.ToPixel(m_values[i]));
        }
    }

    NQRangeIterator it;
    if (m_range && m_stems) {
        for (m_range->Begin(it); it.valid && it.index < n; m_range->Next(it)) {
            if (!Finite(it.value, m_values[it.index])) continue;
            const int px = x.ToPixel(it.value);
            // Stems rise from the Y axis's pixel start to the value.
            dc.MoveTo(px, y.m_pixelStart);
            dc.LineTo(px, y.ToPixel(m_values[it.index]));
        }
    }

    double linearStep = 0;
    // Bars need a constant step. Each bar spans from the previous sample's X to this one, at the
    // previous sample's height, so the last sample has no bar; a non-finite value ends the run.
    if (m_range && m_bars && m_range->GetLinearStep(&linearStep)) {
        // The first-curve colour gets its own bar colour; any other colour is lightened.
        const PlotColour barColour = m_colour == kFirstCurveColour ? kBarColour : Lighter(m_colour);
        bool havePrevious = false;
        int previousX = 0;
        int previousY = 0;
        for (m_range->Begin(it); it.valid && it.index < n; m_range->Next(it)) {
            if (!Finite(it.value, m_values[it.index])) {
                havePrevious = false;
                continue;
            }
            const int px = x.ToPixel(it.value);
            if (havePrevious) {
                // The bar of the previous sample, cut to the plot rectangle.
                const int left = std::max(std::min(previousX, px), dc.Left());
                const int right = std::min(std::max(previousX, px), dc.Right());
                const int low = std::max(std::min(y.m_pixelStart, previousY), dc.Top());
                const int high = std::min(std::max(y.m_pixelStart, previousY), dc.Bottom());
                // A bar that the clip cuts to nothing is skipped.
                if (left < right && low < high) device->Rectangle(left, low, right, high, barColour);
            }
            previousX = px;
            previousY = y.ToPixel(m_values[it.index]);
            havePrevious = true;
        }
    }

    if (m_range && m_segmentStride > 0) {
        // Example: a range of 100 points, stride 50 and 400 values give (400 − 100) / 50 = 6
        // curves starting at values 0, 50, …, 250; the count is capped at kMaxSegmentCurves.
        const int curves = std::min(kMaxSegmentCurves,
                                    std::max(0, (m_values.count - m_range->GetCount()) / m_segmentStride));
        for (int k = 0; k < curves; ++k)
            DrawPolyline(dc, x, y, k * m_segmentStride);
    }

    // Each step runs horizontally at the previous level to the new X, then vertically to the new
    // value.
    if (m_range && m_staircase) {
        bool penDown = false;
        int previousY = 0;
        for (m_range->Begin(it); it.valid && it.index < n; m_range->Next(it)) {
            if (!Finite(it.value, m_values[it.index])) {
                penDown = false;
                continue;
            }
            const int px = x.ToPixel(it.value);
            const int py = y.ToPixel(m_values[it.index]);
            if (penDown) {
                dc.LineTo(px, previousY);
                dc.LineTo(px, py);
            } else {
                dc.MoveTo(px, py);
            }
            previousY = py;
            penDown = true;
        }
    }

    if (m_specialKind) DrawSpecial(dc, x, y);
}

void NQPlotTrace::DrawSpecial(ClippedDC& dc, const RectPlotAxis& x, const RectPlotAxis& y) const {
    const Vector<double>& v = m_values;
    switch (m_specialKind) {
    case kSpecialLevelLine: {
        // Triples (x, level in, level out): a level curve with steps where
        // the level changes at a point. An incomplete last triple is ignored.
        const int triples = v.count / 3;
        if (triples == 0) return;
        bool penDown = false;
        // Example: triples (0, 7, 1), (5, 1, 2), (10, 2, 7) move to (0, 1), draw to (5, 1), step
        // up to (5, 2) and draw to (10, 2); the 7s are never used.
        for (int k = 0; k < triples; ++k) {
            const double xk = v[3 * k], in = v[3 * k + 1], out = v[3 * k + 2];
            if (k == 0) {
                if (Finite(xk, out)) dc.MoveTo(x.ToPixel(xk), y.ToPixel(out));
                penDown = Finite(xk, out);
                continue;
            }
            if (!Finite(xk, in)) {
                penDown = false;
                continue;
            }
            const int px = x.ToPixel(xk);
            if (penDown)
                dc.LineTo(px, y.ToPixel(in));
            else
                dc.MoveTo(px, y.ToPixel(in));
            penDown = true;
            // The last triple draws only its level in; a non-finite level out lifts the pen, so
            // the next point starts a new piece.
            if (k != triples - 1 && out != in) {
                if (std::isfinite(out))
                    dc.LineTo(px, y.ToPixel(out));
                else
                    penDown = false;
            }
        }
        break;
    }
    case 2: {
        // Two corner marks; the writer stores seven values, a shorter list
        // cannot hold both corners.
        if (v.count < 6) return;
        // The left mark takes X from v[2] and its level from v[1]; the right mark takes X from
        // v[4] and its level from v[5]. Each is a right triangle with its corner at that point,
        // reaching outward along X and upward along Y.
        if (Finite(v[2], v[1])) {
            const int cx = x.ToPixel(v[2]), cy = y.ToPixel(v[1]);
            const int left[] = {cx - kCornerMarkSize, cy, cx, cy, cx, cy + kCornerMarkSize};
            dc.Device()->Polygon(left, 3, m_colour);
        }
        if (Finite(v[4], v[5])) {
            const int cx = x.ToPixel(v[4]), cy = y.ToPixel(v[5]);
            const int right[] = {cx + kCornerMarkSize, cy, cx, cy, cx, cy + kCornerMarkSize};
            dc.Device()->Polygon(right, 3, m_colour);
        }
        break;
    }
    case 3: {
        // Pairs (x1, x2): two full-height lines each; an incomplete last pair is ignored.
        const int pairs = v.count / 2;
        for (int k = 0; k < pairs; ++k) {
            for (int j = 0; j < 2; ++j) {
                if (!std::isfinite(v[2 * k + j])) continue;
                // Each finite X gives one line across the Y axis's whole pixel range.
                const int px = x.ToPixel(v[2 * k + j]);
                dc.MoveTo(px, y.m_pixelStart);
                dc.LineTo(px, y.m_pixelEnd);
            }
        }
        break;
    }
    default:
        break;
    }
}

// ------------------------------------------------------------ values and extents

bool NQPlotTrace::GetLevelLineExtent(double& xMin, double& xMax, double& yMin, double& yMax) const {
    // The levels drawn, as DrawSpecial draws them: the first triple's level
    // out, the last one's level in, both of every triple between. The first
    // level in and the last level out are not drawn.
    const Vector<double>& v = m_values;
    const int triples = v.count / 3;
    // The caller's running bounds are only widened; they stay unchanged, and false is returned,
    // when no drawn level is finite.
    bool any = false;
    auto widen = [&](double x, double level) {
        if (!Finite(x, level)) return;
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, level);
        yMax = std::max(yMax, level);
        any = true;
    };
    for (int k = 0; k < triples; ++k) {
        // With a single triple neither level is drawn, so the extent stays empty.
        if (k > 0) widen(v[3 * k], v[3 * k + 1]);
        if (k < triples - 1) widen(v[3 * k], v[3 * k + 2]);
    }
    return any;
}

bool NQPlotTrace::GetXExtent(double& min, double& max) const {
    // A level line's X extent comes from its triples; the Y bounds here are only scratch.
    if (m_specialKind == kSpecialLevelLine) {
        double yMin = 0, yMax = 0;
        return GetLevelLineExtent(min, max, yMin, yMax);
    }
    // Otherwise only the range's start and stop widen the caller's bounds; the values play no
    // part.
    if (!m_range || m_values.count == 0 || m_range->GetCount() == 0) return false;
    bool any = false;
    for (const double x : {m_range->GetStart(), m_range->GetStop()}) {
        if (!std::isfinite(x)) continue;
        min = std::min(min, x);
        max = std::max(max, x);
        any = true;
    }
    return any;
}

bool NQPlotTrace::GetYExtent(double& min, double& max) const {
    // Two independent running pairs, and selects instead of branches, so
    // that the walk over long results runs at memory speed. A value that is
    // not finite is replaced by one that changes neither end.
    if (m_specialKind == kSpecialLevelLine) {
        double xMin = 0, xMax = 0;
        return GetLevelLineExtent(xMin, xMax, min, max);
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double big = std::numeric_limits<double>::max();
    double lo[2] = {inf, inf};
    double hi[2] = {-inf, -inf};
    const double* v = m_values.count > 0 ? &m_values[0] : nullptr;
    const int n = m_values.count;
    int i = 0;
    for (; i + 1 < n; i += 2) {
        for (int k = 0; k < 2; ++k) {
            const double a = v[i + k];
            // fabs ≤ max is false for infinity, and for NaN too, since any comparison with NaN is
            // false.
            const bool finite = std::fabs(a) <= big;
            const double forMin = finite ? a : inf;
            const double forMax = finite ? a : -inf;
            lo[k] = forMin < lo[k] ? forMin : lo[k];
            hi[k] = forMax > hi[k] ? forMax : hi[k];
        }
    }
    // An odd count leaves one value over, which is added to the first pair.
    if (i < n && std::fabs(v[i]) <= big) {
        lo[0] = std::min(lo[0], v[i]);
        hi[0] = std::max(hi[0], v[i]);
    }
    // Example: values {1, NaN, 3}: the pair loop gives lo {1, inf} and hi {1, −inf}; the odd last
    // value widens pair 0 to 1..3, so low is 1 and high is 3.
    const double low = std::min(lo[0], lo[1]);
    const double high = std::max(hi[0], hi[1]);
    if (!(low <= high)) return false; // nothing finite
    min = std::min(min, low);
    max = std::max(max, high);
    return true;
}

bool NQPlotTrace::ValueAtNearest(double& x, int& index, double& value) const {
    const int n = CommonCount();
    if (n == 0) return false;
    // Snap moves x onto a sample and gives its index; below the first point the index becomes 0,
    // but x is not moved.
    m_range->Snap(x, index);
    if (index < 0) index = 0;
    if (index >= n) {
        // Points beyond the last value: the last point that has one.
        index = n - 1;
        x = m_range->ValueAt(index);
    }
    value = m_values[index];
    return true;
}

bool NQPlotTrace::ValueAtInterpolated(double x, double& value, int& index) const {
    const int n = CommonCount();
    if (n == 0) return false;
    // Locate gives the interval's first point in index and the fraction f of the way across it.
    const double f = m_range->Locate(x, index);
    if (index < 0) index = 0;
    if (index >= n - 1) {
        // At (or beyond) the last point that has a value: that value.
        index = n - 1;
        value = m_values[index];
    } else if (m_staircase) {
        // The held sample; at the range's stop that is the last sample.
        value = f >= 1 ? m_values[index + 1] : m_values[index];
    } else {
        // Example: values 2 and 6 with f 0.25 give 0.75·2 + 0.25·6 = 3.
        value = (1 - f) * m_values[index] + f * m_values[index + 1];
    }
    return true;
}

std::unique_ptr<NQPlotTrace> NQPlotTrace::MakeSavedCopy(bool onlyTrace) const {
    // The copy has no result, so Recalculate returns at once for it and its values stay as saved.
    // Adding 100 to the index puts it at PlotDocument's kSavedIndex or above.
    auto copy = std::make_unique<NQPlotTrace>();
    copy->m_host = m_host;
    copy->m_index = m_index + 100;
    copy->m_name = m_name;
    copy->m_label = m_label;
    copy->m_hasData = m_hasData;
    copy->m_shown = m_shown;
    copy->m_visible = m_visible;
    copy->m_lines = m_lines;
    copy->m_pointMarkers = m_pointMarkers;
    copy->m_stems = m_stems;
    copy->m_staircase = m_staircase;
    copy->m_bars = m_bars;
    copy->m_components = m_components;
    copy->m_segmentStride = m_segmentStride;
    copy->m_specialKind = m_specialKind;
    copy->m_traceFlags = m_traceFlags;
    // A lone trace's copy gets a fixed colour; any other copy gets a lighter shade of the
    // original.
    copy->m_colour = onlyTrace ? kSavedOnlyTraceColour : Lighter(m_colour);
    copy->m_onY2 = m_onY2;
    copy->m_values = m_values;
    copy->m_preferredYStep = m_preferredYStep;
    // The copy owns its own clone, so later changes to the original's range leave it unchanged.
    if (m_range) copy->m_range.reset(m_range->Clone());
    return copy;
}
