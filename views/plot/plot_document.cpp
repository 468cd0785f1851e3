/*
 * Builds and draws a rectangular plot of network results, with traces, an X axis, a left Y axis,
 * an optional right-hand Y2 axis, a marker, a title and a legend, painted with QPainter. Results
 * enter through AddTraceByName or AddResultTraces, and each becomes a primary trace plus one trace
 * per companion. Attaching a trace copies titles, units, log mode and autoscaling from the
 * result's display flags onto the axes. Layout turns the owner's rectangle into margins, axis
 * pixel ranges and title and legend positions, and DrawPlot paints from those stored positions;
 * changes that move the margins set m_layoutNeeded or call Relayout. OnMenuCommand dispatches the
 * plot menu, and most actions end in Refresh.
 */
#include "views/plot/plot_document.h"

#include "core/network/results.h"
#include "core/ui/parameter_dialogs.h"
#include "views/drawing/worksheet.h"
#include "views/plot/axis_scale_page.h"
#include "views/plot/axis_scale_sheet.h"
#include "views/plot/plot_data.h"
#include "views/plot/plot_doc_context.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Autoscale extents start from this huge low and its negative high, so the first real point a
// trace reports replaces both.
constexpr double kExtentStart = 1.5e308;
// Extents beyond this magnitude make AutoScaleY fall back to a fixed 0 to 10 range.
constexpr double kYLimit = 1e300;
// Colour value used for axes and text, and for the grid in black-and-white mode.
constexpr PlotColour kBlack = 0;

} // namespace

// The title shows only when it is non-empty. The marker gets pointers to this document's three
// axes and starts with the tick font.
PlotDocument::PlotDocument(const std::string& title) : m_title(title), m_titleShown(title.empty() ? 0 : 1) {
    m_marker.m_flags = PlotMarker::kPlotFlags;
    m_marker.m_colour = PlotRgb(128, 0, 0);
    m_marker.SetAxes(&m_x, &m_y, &m_y2);
    m_marker.m_font = m_tickFont;
}

PlotDocument::~PlotDocument() {
    // Clears the marker's pointers into m_traces, whose traces are owned by this document and are
    // destroyed with it.
    m_marker.m_firstTrace = nullptr;
    m_marker.m_secondTrace = nullptr;
}

// ------------------------------------------------------------------ traces

void PlotDocument::AddTraceByName(const std::string& path, ISheetWorkbook* workbook) {
    if (path.empty() || !workbook) return;
    // While the workbook still has deferred setup to do, its results cannot be looked up yet. The
    // path is queued for ResolvePendingTraces, and only the latest workbook passed is kept for
    // that lookup.
    if (workbook->IsDeferredInitPending()) {
        m_pendingWorkbook = workbook;
        m_pendingNames.push_back(path);
        return;
    }
    if (NQResult* r = workbook->FindResultPath(path)) AddResultTraces(r);
}

void PlotDocument::ResolvePendingTraces() {
    ISheetWorkbook* workbook = m_pendingWorkbook;
    // The names are taken out and the list cleared before any lookup, so the queue is empty
    // afterwards even where a path finds no result. A moved-from vector is only valid but
    // unspecified, hence the clear.
    const std::vector<std::string> names = std::move(m_pendingNames);
    m_pendingNames.clear();
    m_pendingWorkbook = nullptr;
    if (!workbook) return;
    for (const std::string& name : names)
        if (NQResult* r = workbook->FindResultPath(name)) AddResultTraces(r);
}

int PlotDocument::AddResultTraces(NQResult* r) {
    if (!r) return 0;
    int made = 0;
    auto primary = std::make_unique<NQPlotTrace>();
    NQPlotTrace* trace = primary.get();
    // Index 0 marks the document's primary trace: it is given only when no trace exists yet. Only
    // an index-0 trace titles the plot and attaches to the X and Y axes.
    trace->m_index = m_traces.empty() ? 0 : 2;
    trace->m_colour = kTraceColours[0];
    trace->m_host = this;
    // The primary goes to the front of m_traces, while companions are appended behind it.
    m_traces.insert(m_traces.begin(), std::move(primary));
    trace->SetResult(r);
    ++made;

    // Component display follows the newest primary trace, and is switched on whenever that trace
    // has components.
    m_componentsAvailable = trace->m_components;
    if (m_componentsAvailable) m_showComponents = 1;
    if (trace->m_index == 0) {
        if (m_title.empty()) SetTitle(r->m_label);
        if (r->m_state) AttachPrimaryTrace(trace);
    }

    int i = 1;
    for (NQResult* c = r->m_pNextCompanion; c; c = c->m_pNextCompanion, ++i) {
        auto companion = std::make_unique<NQPlotTrace>();
        NQPlotTrace* t = companion.get();
        // Only the first companion flagged for Y2, across the whole document, takes index 1 and
        // the Y2 axis. Later ones keep their running number. For example, with companions A (Y2),
        // B (Y2) and C, A gets 1, B gets 2 and C gets 3.
        if (c->m_y2Axis && !m_y2Present) {
            t->m_index = 1;
            m_y2Present = 1;
        } else {
            t->m_index = i;
        }
        // Colours cycle through ten entries by companion number, so companion 11 reuses companion
        // 1's colour.
        t->m_colour = kTraceColours[i % 10];
        t->m_host = this;
        m_traces.push_back(std::move(companion));
        t->SetResult(c);
        ++made;
        if (t->m_index == 1 && r->m_state) AttachY2Trace(t);
    }

    // The legend's form follows the number of traces; whether it shows is
    // what the primary result's flags asked when it attached.
    m_legend = (m_legend & kLegendShownBit) | (made < 4 ? kLegendRow : kLegendColumn);
    // Returns the number of traces created. For example, a result with two companions makes 3
    // traces, which is under 4, so the legend is laid out as a row.
    return made;
}

// Returns the first trace in list order with that index, or null when none has it.
NQPlotTrace* PlotDocument::FirstTraceWithIndex(int index) const {
    for (const auto& t : m_traces)
        if (t->m_index == index) return t.get();
    return nullptr;
}

// Decides whether a trace feeds autoscaling. It needs data, must be visible, must not be flagged
// out of autoscaling, and saved traces count only while saved traces are shown.
bool PlotDocument::TakesPart(const NQPlotTrace& t) const {
    return t.m_hasData && t.m_visible && !(t.m_traceFlags & kTraceNoAutoscale) &&
           (t.m_index < kSavedIndex || m_showSavedTraces);
}

void PlotDocument::SetTitle(const std::string& title) {
    const int shown = title.empty() ? 0 : 1;
    // A change between shown and hidden moves the plot area, so the next draw must lay out again.
    if (shown != m_titleShown) m_layoutNeeded = 1; // the title takes a line of its own
    m_title = title;
    m_titleShown = shown;
}

// --------------------------------------------------------- attach and scale

void PlotDocument::MakeLinear(RectPlotAxis& axis) {
    // SetLinearScale takes the autoscale setting with it, so it is saved here and put back.
    // Divisions are clamped into 1 to kMaxDivisions, while start and stop are kept.
    const int autoscale = axis.m_autoscale;
    axis.SetLinearScale(std::clamp(axis.m_divisions, 1, RectPlotAxis::kMaxDivisions), axis.m_start,
                        axis.m_stop, 0, 0);
    axis.m_autoscale = autoscale;
}

// Uses the range the result states when its flags ask for that, and otherwise the extents of the
// traces taking part.
void PlotDocument::AutoScaleXFromResult(NQPlotTrace* trace) {
    const NQResult* r = trace->m_result;
    if (r && (r->m_displayFlags & kPlotXRangeFromResult))
        m_x.AutoScale(r->GetXFirst(), r->GetXSecond(), 0);
    else
        AutoScaleX();
}

// Like AutoScaleXFromResult, but the result also supplies the third AutoScale argument, which
// AutoScaleY fills with the head trace's preferred step.
void PlotDocument::AutoScaleYFromResult(NQPlotTrace* trace) {
    const NQResult* r = trace->m_result;
    if (r && (r->m_displayFlags & kPlotYRangeFromResult))
        m_y.AutoScale(r->GetYFirst(), r->GetYSecond(), r->GetYThird());
    else
        AutoScaleY();
}

// Makes the trace the marker's first trace and, when it has a result, copies non-empty labels and
// units onto X and Y. The flags then set the legend's shown bit, engineering multipliers, log or
// linear mode, and an optional autoscale. A null trace only clears the marker's trace and
// refreshes.
void PlotDocument::AttachPrimaryTrace(NQPlotTrace* trace) {
    m_layoutNeeded = 1;
    m_marker.m_firstTrace = trace;
    NQResult* r = trace ? trace->m_result : nullptr;
    if (r) {
        if (const std::string t = r->GetXLabel(); !t.empty()) {
            m_x.m_title = t;
            m_x.m_titleShown = 1;
        }
        if (const std::string t = r->GetYLabel(); !t.empty()) {
            m_y.m_title = t;
            m_y.m_titleShown = 1;
        }
        if (const std::string u = r->GetXUnit(); !u.empty()) m_x.m_unit = u;
        if (const std::string u = r->GetYUnit(); !u.empty()) m_y.m_unit = u;
        const int f = r->m_displayFlags;
        // Only the shown bit is replaced, so the row or column form chosen by AddResultTraces
        // stays.
        m_legend = (m_legend & ~kLegendShownBit) | ((f & kPlotLegendShown) ? kLegendShownBit : 0);
        m_x.m_engMultipliers = (f & kPlotXNoMultipliers) ? 0 : 1;
        // X becomes logarithmic if either the flags or the trace's range say so. Otherwise a log
        // axis is switched back to linear, keeping its limits and autoscale setting.
        if ((f & kPlotXLogarithmic) || (trace->Range() && trace->Range()->IsLogarithmic()))
            m_x.SetLogarithmic();
        else if (m_x.m_logarithmic)
            MakeLinear(m_x);
        if (f & kPlotAutoscaleOnAttach) AutoScaleXFromResult(trace);
        m_y.m_engMultipliers = (f & kPlotYNoMultipliers) ? 0 : 1;
        if (f & kPlotYLogarithmic)
            m_y.SetLogarithmic();
        else if (m_y.m_logarithmic)
            MakeLinear(m_y);
        if (f & kPlotAutoscaleOnAttach) AutoScaleYFromResult(trace);
    }
    // A new primary result invalidates the X and Y scales saved for Last Scale.
    m_lastScaleSet[0] = m_lastScaleSet[1] = 0;
    Refresh();
}

// Y2 counterpart of AttachPrimaryTrace. It only ever switches Y2 to logarithmic and never back to
// linear. With the result range it autoscales without a step argument.
void PlotDocument::AttachY2Trace(NQPlotTrace* trace) {
    m_layoutNeeded = 1;
    m_marker.m_secondTrace = trace;
    NQResult* r = trace ? trace->m_result : nullptr;
    if (r) {
        if (const std::string t = r->GetYLabel(); !t.empty()) {
            m_y2.m_title = t;
            m_y2.m_titleShown = 1;
        }
        if (const std::string u = r->GetYUnit(); !u.empty()) m_y2.m_unit = u;
        const int f = r->m_displayFlags;
        m_y2.m_engMultipliers = (f & kPlotY2NoMultipliers) ? 0 : 1;
        if (f & kPlotYLogarithmic) m_y2.SetLogarithmic();
        if (f & kPlotAutoscaleOnAttach) {
            if (f & kPlotYRangeFromResult)
                m_y2.AutoScale(r->GetYFirst(), r->GetYSecond(), 0);
            else
                AutoScaleY2();
        }
    }
    // Only the Y2 saved scale is dropped, so X and Y keep theirs.
    m_lastScaleSet[2] = 0;
    Refresh();
}

// Called when the primary result changes. Axes are autoscaled again only if they are still in
// autoscale mode and the result asks for it every time.
void PlotDocument::UpdatePrimaryScale(NQPlotTrace* trace) {
    if (const NQResult* r = trace ? trace->m_result : nullptr) {
        const int f = r->m_displayFlags;
        if (m_x.m_autoscale && (f & kPlotAutoscaleAlways)) AutoScaleXFromResult(trace);
        if (f & kPlotYLogarithmic) m_y.SetLogarithmic();
        if (m_y.m_autoscale && (f & kPlotAutoscaleAlways)) AutoScaleYFromResult(trace);
    }
    Refresh();
}

void PlotDocument::UpdateY2Scale(NQPlotTrace* trace) {
    if (const NQResult* r = trace ? trace->m_result : nullptr) {
        const int f = r->m_displayFlags;
        if (f & kPlotYLogarithmic) m_y2.SetLogarithmic();
        if (m_y2.m_autoscale && (f & kPlotAutoscaleAlways)) {
            if (f & kPlotYRangeFromResult)
                m_y2.AutoScale(r->GetYFirst(), r->GetYSecond(), 0);
            else
                AutoScaleY2();
        }
    }
    Refresh();
}

// Any trace change redraws without rescaling.
void PlotDocument::TraceChanged(NQPlotTrace*) {
    Refresh();
}

// Moves the marker only while it shows, then has the owning object repaint.
void PlotDocument::Refresh() {
    if (m_markerEnabled) m_marker.Update();
    if (m_owner) m_owner->Invalidate();
}

// Only when the primary trace takes part are the X extents of every taking-part trace, saved ones
// included while shown, merged into one range.
void PlotDocument::AutoScaleX() {
    NQPlotTrace* head = FirstTraceWithIndex(0);
    if (!head || !TakesPart(*head)) return;
    // Each GetXExtent call widens lo and hi to cover its trace, starting from the inverted extreme
    // pair.
    double lo = kExtentStart, hi = -kExtentStart;
    for (const auto& t : m_traces)
        if (t.get() == head || TakesPart(*t)) t->GetXExtent(lo, hi);
    m_x.AutoScale(lo, hi, 0);
}

// Merges Y extents from the primary and from the taking-part traces not on Y2, then applies the
// primary's preferred step.
void PlotDocument::AutoScaleY() {
    NQPlotTrace* head = FirstTraceWithIndex(0);
    if (!head || !TakesPart(*head)) return;
    double lo = kExtentStart, hi = -kExtentStart;
    for (const auto& t : m_traces)
        if (t.get() == head || (TakesPart(*t) && !t->m_onY2)) t->GetYExtent(lo, hi);
    const double step = head->m_preferredYStep;
    // lo above hi means no trace reported a point, and the negation also catches a NaN bound.
    // Either case, or bounds past 1e300, gives 0 to 10 instead.
    if (!(lo <= hi) || lo < -kYLimit || hi > kYLimit)
        m_y.AutoScale(0, 10, step);
    else
        m_y.AutoScale(lo, hi, step);
}

// Needs the index-1 trace to take part and at least one Y2 trace with data. Unlike X and Y, this
// function saves the Y2 scale for Last Scale itself.
void PlotDocument::AutoScaleY2() {
    NQPlotTrace* second = FirstTraceWithIndex(1);
    if (!second || !TakesPart(*second)) return;
    double lo = kExtentStart, hi = -kExtentStart;
    bool any = false;
    for (const auto& t : m_traces)
        if (TakesPart(*t) && t->m_onY2) any = t->GetYExtent(lo, hi) || any;
    if (!any) return;
    SaveLastScale(2);
    m_y2.AutoScale(lo, hi, 0);
}

// Axis 0 is X, 1 is Y and any other value is Y2. The stored scale is what Last Scale swaps back
// in.
void PlotDocument::SaveLastScale(int axis) {
    const RectPlotAxis& a = axis == 0 ? m_x : axis == 1 ? m_y : m_y2;
    a.GetScale(m_lastScale[axis]);
    m_lastScaleSet[axis] = 1;
}

// Exchanges each saved scale with the axis's current one, so a second Last Scale returns to where
// the first began. Axes with nothing saved are left alone.
void PlotDocument::SwapLastScales() {
    RectPlotAxis* axes[3] = {&m_x, &m_y, &m_y2};
    for (int k = 0; k < 3; ++k) {
        if (!m_lastScaleSet[k]) continue;
        AxisScale current;
        axes[k]->GetScale(current);
        axes[k]->SetScale(m_lastScale[k]);
        m_lastScale[k] = current;
    }
}

// ------------------------------------------------------------------ layout

void PlotDocument::Layout(const RECT& rect) {
    // A rectangle from a damaged record may reach the ends of int: the
    // layout adds character widths to its edges, so keep it in the band
    // the axes map into (a worksheet is far smaller).
    constexpr int kLimit = RectPlotAxis::kCoordinateLimit;
    // The rectangle is normalized and then clamped edge by edge to plus or minus kCoordinateLimit.
    RECT r = NormalizeRect(rect);
    r = RECT{std::clamp(r.left, -kLimit, kLimit), std::clamp(r.top, -kLimit, kLimit),
             std::clamp(r.right, -kLimit, kLimit), std::clamp(r.bottom, -kLimit, kLimit)};
    const int L = r.left, R = r.right, B = r.top, T = r.bottom; // top is the smaller y
    m_outer = RECT{L, B, R, T};
    const PlotFontMetrics m = m_text.Metrics(m_tickFont);
    const int h = m.height, a = m.ascent, cw = m.averageWidth, lh = m.height + m.externalLeading;
    m_charWidth = cw;
    m_ascent = a;
    m_lineHeight = lh;

    // Y grows upward here: B is the smaller-y edge, the X axis stands above it, and the title sits
    // above m_yt. As an example, with a character width of 8 and a line height of 16, the left
    // margin is 96, the right margin 16 (or 96 with Y2), and m_yb is 48 or 64 above B.
    m_x0 = L + 12 * cw;
    m_x1 = R - (m_y2Present ? 12 : 2) * cw;
    // Below the axis: the tick labels, the line of the X title and, while the
    // marker shows, a line of its own for the read-out, which is long enough
    // to run into the title.
    m_yb = B + (m_markerEnabled ? 4 : 3) * lh;
    m_yt = T - lh;
    if (m_titleShown) m_yt -= lh;
    // The title is centred across the whole rectangle, not just the plot area.
    m_titleX = (L + R) / 2;
    m_titleY = m_yt + lh / 2;

    if (m_legend & kLegendShownBit) {
        // The low four bits hold the legend's form, and kLegendShownBit is kept separate from
        // them.
        const int kind = m_legend & 0xF;
        if (kind == kLegendRow) {
            m_yt -= lh;
            m_legendX = m_x0;
            m_legendTextY = m_yt + lh / 4;
            m_legendLineY = m_legendTextY + lh / 2;
        } else if (kind == kLegendColumn) {
            // A column legend needs a plot more than 30 character widths wide and takes 16 of them
            // from the right. With a character width of 8, a 300-unit plot keeps 172 units. A
            // narrower plot hides the legend instead.
            if (m_x1 - m_x0 > 30 * cw) {
                m_legendRight = m_x1;
                m_x1 -= 16 * cw;
                m_legendX = m_x1 + cw;
                m_legendTextY = m_yt;
            } else {
                m_legend &= ~kLegendShownBit;
            }
        }
    }

    // The tick length is a quarter of the font height, which sets both the tick marks and the
    // label offsets below.
    m_tick = h / 4;
    m_tickLabelOffset = cw;
    m_halfWidth = cw / 2;
    m_halfAscent = a / 2;

    m_y.m_titleX = L + cw;
    m_y.m_titleY = (m_yt + m_yb) / 2;
    m_y2.m_titleX = R - 5 * cw;
    m_y2.m_titleY = m_y.m_titleY;
    m_x.m_titleX = m_x1;
    // The X title sits one line below the tick labels, which hang two tick lengths under the axis.
    m_x.m_titleY = m_yb - 2 * m_tick - lh;

    // A zero-width span cannot map values to pixels, so the axis only recomputes its scale.
    if (m_x0 != m_x1)
        m_x.SetPixelRange(m_x0, m_x1);
    else
        m_x.UpdateScale();
    if (m_yb != m_yt) {
        m_y.SetPixelRange(m_yb, m_yt);
        m_y2.SetPixelRange(m_yb, m_yt);
    } else {
        m_y.UpdateScale();
        m_y2.UpdateScale();
    }
    m_marker.m_font = m_tickFont;
    // The marker's read-out goes below the tick labels, and it drops one line further while the
    // marker shows.
    m_marker.Layout(m_x0, m_yb - 2 * m_tick - (m_markerEnabled ? 2 : 1) * lh);
    m_layoutNeeded = 0;
}

// Without an owner there is no rectangle to use, so the layout waits for the next chance.
void PlotDocument::Relayout() {
    if (m_owner)
        Layout(m_owner->GetBounds());
    else
        m_layoutNeeded = 1;
}

// ------------------------------------------------------------------ drawing

namespace {

void Line(QPainter& p, int x0, int y0, int x1, int y1) {
    p.drawLine(QPoint(x0, y0), QPoint(x1, y1));
}

} // namespace

// Draws grid lines at every major tick on both axes. X minor lines appear only when X asks for
// minor ticks, while Y draws whatever minor ticks it returns. Style 0 is solid and style 2 is used
// otherwise, and black-and-white mode forces black.
void PlotDocument::DrawGrid(DrawDC& dc) {
    QPainter& p = dc.painter;
    p.setPen(MakeSheetPen(dc, m_solidGrid ? 0 : 2, 1, m_blackWhite ? kBlack : m_gridColour));
    for (const double v : m_x.MajorTicks()) {
        const int px = m_x.ToPixel(v);
        Line(p, px, m_yb, px, m_yt);
    }
    if (m_x.m_minorTics != 0) {
        const Vector<double>& minor = m_x.MinorTicks();
        for (int i = 0; i < minor.count; ++i) {
            const int px = m_x.ToPixel(minor[i]);
            Line(p, px, m_yb, px, m_yt);
        }
    }
    for (const double v : m_y.MajorTicks()) {
        const int py = m_y.ToPixel(v);
        Line(p, m_x0, py, m_x1, py);
    }
    const Vector<double>& minor = m_y.MinorTicks();
    for (int i = 0; i < minor.count; ++i) {
        const int py = m_y.ToPixel(minor[i]);
        Line(p, m_x0, py, m_x1, py);
    }
}

// Draws the axis lines, ticks, tick labels and axis titles. The Y2 axis is drawn only when a Y2
// trace exists.
void PlotDocument::DrawAxes(DrawDC& dc) {
    QPainter& p = dc.painter;
    const int cw = m_charWidth;
    const int a = m_text.Metrics(m_tickFont).ascent;
    auto black = [&] { p.setPen(MakeSheetPen(dc, 0, 1, kBlack)); };

    // X: ticks below the axis, labels centred under them, the title at the right.
    black();
    Line(p, m_x0, m_yb, m_x1, m_yb);
    // A label that would run into the one before it is left out (its tick
    // stays), so a narrow plot shows every second or third value instead of
    // the digits run together.
    bool labelled = false;
    int labelEnd = 0;
    for (const double v : m_x.MajorTicks()) {
        const int px = m_x.ToPixel(v);
        black();
        Line(p, px, m_yb, px, m_yb - m_tick);
        const std::string label = m_x.FormatTick(v);
        const int width = m_text.TextWidth(m_tickFont, label);
        const int left = px - width / 2;
        // A label is skipped when it would start less than one character width after the end of
        // the last drawn label. For example, with width 30 labels at pixels 100 and 125 and a
        // character width of 8, the first ends at 115 and the second would start at 110, which is
        // below 123, so it is skipped.
        if (labelled && left < labelEnd + cw) continue;
        m_text.DrawText(p, m_tickFont, left, m_yb - 2 * m_tick, label, kBlack);
        labelled = true;
        labelEnd = left + width;
    }
    if (m_x.m_titleShown && !m_x.m_axisText.empty())
        m_text.DrawText(p, m_axisTitleFont, m_x.m_titleX - m_text.TextWidth(m_axisTitleFont, m_x.m_axisText),
                        m_x.m_titleY, m_x.m_axisText, kBlack);

    // Y on the left, Y2 on the right: labels on the baseline half an ascent
    // below the tick, the titles turned to read upward.
    auto drawY = [&](RectPlotAxis& axis, int x, int side) {
        black();
        Line(p, x, m_yb, x, m_yt);
        for (const double v : axis.MajorTicks()) {
            const int py = axis.ToPixel(v);
            black();
            Line(p, x, py, x + side * cw, py);
            const std::string label = axis.FormatTick(v);
            const int w = m_text.TextWidth(m_tickFont, label);
            // A side of -1 puts the labels left of the axis, right-aligned, and +1 puts them to
            // the right. Ticks point outward by one character width.
            const int lx = side < 0 ? x - cw - m_halfWidth - w : x + cw + m_halfWidth;
            m_text.DrawText(p, m_tickFont, lx, py - m_halfAscent + a, label, kBlack);
        }
        if (axis.m_titleShown && !axis.m_axisText.empty()) {
            const int w = m_text.TextWidth(m_rotatedFont, axis.m_axisText);
            m_text.DrawText(p, m_rotatedFont, axis.m_titleX, axis.m_titleY - w / 2, axis.m_axisText, kBlack);
        }
    };
    drawY(m_y, m_x0, -1);
    if (m_y2Present) drawY(m_y2, m_x1, 1);
}

// Everything is drawn through a device clipped to the plot area, then flushed once at the end.
void PlotDocument::DrawTraces(DrawDC& dc) {
    // A plot without traces, or whose primary trace shows nothing, draws
    // only its axes and title.
    const NQPlotTrace* head = HeadTrace();
    if (!head || !head->m_visible) return;
    QPainterPlotDevice device(&dc.painter);
    ClippedDC clip(&device, m_x0, m_yb, m_x1, m_yt);
    const bool noComponents = !m_componentsAvailable;
    // Saved traces are drawn first, so they lie behind the live ones. While components exist but
    // are hidden, only the kSavedIndex copy is drawn.
    if (m_showSavedTraces) {
        for (const auto& t : m_traces)
            if (t->m_index >= kSavedIndex && t->m_visible &&
                (noComponents || t->m_index == kSavedIndex || m_showComponents))
                t->Draw(clip, m_x, m_y, m_y2);
    }
    // The first curve is drawn over the others, except as bars: a
    // histogram's later bars (the samples outside a limit) count a share of
    // its own and stand in front of them.
    const bool headBehind = head->m_bars;
    if (headBehind) head->Draw(clip, m_x, m_y, m_y2);
    // Live traces from the second entry on are drawn, the head being handled before or after this
    // loop.
    for (std::size_t i = 1; i < m_traces.size(); ++i) {
        const NQPlotTrace& t = *m_traces[i];
        if (t.m_index < kSavedIndex && t.m_visible && (noComponents || m_showComponents))
            t.Draw(clip, m_x, m_y, m_y2);
    }
    if (!headBehind) head->Draw(clip, m_x, m_y, m_y2);
    device.Flush();
}

void PlotDocument::DrawLegend(DrawDC& dc) {
    // The live curves, and the saved (in their lighter colours) and loaded
    // ones while they are shown.
    auto named = [this](const NQPlotTrace& t) {
        return t.m_index < kSavedIndex || (m_showSavedTraces && t.m_visible && t.m_hasData);
    };
    // A live curve without a name of its own (the one curve of its result)
    // is named as its result labels it.
    auto nameOf = [](const NQPlotTrace& t) -> const std::string& {
        if (!t.m_name.empty()) return t.m_name;
        return t.m_result && !t.m_result->m_label.empty() ? t.m_result->m_label : t.m_label;
    };
    QPainter& p = dc.painter;
    const int cw = m_charWidth;
    const int lh = m_lineHeight;
    const int h = m_text.Metrics(m_tickFont).height;
    // The row form lays names out left to right. Each entry takes a three-character line sample, a
    // gap, the text, and three characters of space.
    if ((m_legend & 0xF) == kLegendRow) {
        int x = m_legendX;
        for (const auto& t : m_traces) {
            if (!named(*t)) continue;
            const std::string& text = nameOf(*t);
            p.setPen(MakeSheetPen(dc, 0, 1, t->m_colour));
            Line(p, x, m_legendLineY, x + 3 * cw, m_legendLineY);
            m_text.DrawText(p, m_tickFont, x + 4 * cw, m_legendTextY + h, text, kBlack);
            x += 4 * cw + m_text.TextWidth(m_tickFont, text) + 3 * cw;
        }
    } else if ((m_legend & 0xF) == kLegendColumn) {
        // The column form steps downward one line per visible entry, starting a line below the top
        // of the plot area.
        int y = m_legendTextY - lh;
        for (const auto& t : m_traces) {
            if (!named(*t) || !t->m_visible) continue;
            p.setPen(MakeSheetPen(dc, 0, 1, t->m_colour));
            Line(p, m_legendX, y - lh / 2, m_legendX + 2 * cw, y - lh / 2);
            // Names are cut to 11 characters to fit the 16-character column.
            m_text.DrawText(p, m_tickFont, m_legendX + 3 * cw, y, nameOf(*t).substr(0, 11), kBlack);
            y -= lh;
        }
    }
}

// Draws nothing while the plot is hidden. The order is grid, axes, traces, marker, title and
// legend, so later items paint over earlier ones.
void PlotDocument::DrawPlot(DrawDC& dc) {
    if (!m_plotShown) return;
    QPainter& p = dc.painter;
    // Painter state is saved so the brush and pens set here do not leak, and the text mapping is
    // cleared again before restoring.
    p.save();
    p.setBrush(Qt::NoBrush);
    m_text.SetMapping(&dc.map);
    if (m_grid) DrawGrid(dc);
    DrawAxes(dc);
    DrawTraces(dc);
    // The marker line is part of the picture, drawn once per paint.
    if (m_markerEnabled) m_marker.Draw(p, &m_text, false);
    if (m_titleShown) {
        const int w = m_text.TextWidth(m_titleFont, m_title);
        const int h = m_text.Metrics(m_titleFont).height;
        m_text.DrawText(p, m_titleFont, m_titleX - w / 2, m_titleY + h, m_title, kBlack);
    }
    if (m_legend & kLegendShownBit) DrawLegend(dc);
    m_text.SetMapping(nullptr);
    p.restore();
}

// ------------------------------------------------------------ saved traces

void PlotDocument::SaveTraces() {
    // Saved copies do not count: a plot of one result saves it in blue
    // however often it is saved.
    const auto n = std::count_if(m_traces.begin(), m_traces.end(),
                                 [](const auto& t) { return t->m_index < kSavedIndex; });
    // Only visible live traces not flagged against saving are copied. Their pointers are gathered
    // first because the loop below changes m_traces.
    std::vector<const NQPlotTrace*> live;
    for (const auto& t : m_traces)
        if (t->m_index < kSavedIndex && t->m_visible && !(t->m_traceFlags & kTraceNotSaved))
            live.push_back(t.get());
    for (const NQPlotTrace* t : live) {
        // The argument is true when exactly one live trace exists, which the comment above ties to
        // a single saved curve keeping the same colour each time.
        std::unique_ptr<NQPlotTrace> copy = t->MakeSavedCopy(n == 1);
        const int index = copy->m_index;
        // Any trace already holding the copy's index is removed first, so saving again replaces
        // the earlier copy instead of adding another.
        std::erase_if(m_traces,
                      [index](const std::unique_ptr<NQPlotTrace>& s) { return s->m_index == index; });
        m_traces.push_back(std::move(copy));
    }
    m_savedTracesExist = 1;
    m_showSavedTraces = 1;
}

// Does nothing until a save has happened. Otherwise it flips the show flag and copies it onto
// every saved trace.
void PlotDocument::ToggleSavedTraces() {
    if (!m_savedTracesExist) return;
    m_showSavedTraces = !m_showSavedTraces;
    for (const auto& t : m_traces)
        if (t->m_index >= kSavedIndex) t->m_shown = m_showSavedTraces;
}

// ------------------------------------------------------------------ marker

void PlotDocument::EnableMarker() {
    // Any selection edit in progress on the sheet's view is ended before the layout changes, and
    // afterwards the plot object is selected again.
    NQDrawCanvas* canvas = m_owner && m_owner->Sheet() ? m_owner->Sheet()->GetView() : nullptr;
    if (canvas) canvas->EndSelectionEdit();
    m_markerEnabled = 1;
    Relayout();
    // The marker starts mid-axis: the geometric mean on a log axis, such as 100 for 10 to 1000,
    // and the arithmetic mean otherwise, such as 5 for 0 to 10.
    const double mid =
        m_x.m_logarithmic ? std::sqrt(std::fabs(m_x.m_start * m_x.m_stop)) : (m_x.m_start + m_x.m_stop) / 2;
    m_marker.m_placed = 1;
    m_marker.SetPosition(mid);
    if (m_owner) m_owner->Invalidate();
    if (canvas) canvas->SelectSingleObject(m_owner);
}

// Mirrors EnableMarker. The relayout gives back the extra line below the axis.
void PlotDocument::DisableMarker() {
    NQDrawCanvas* canvas = m_owner && m_owner->Sheet() ? m_owner->Sheet()->GetView() : nullptr;
    if (canvas) canvas->EndSelectionEdit();
    m_markerEnabled = 0;
    Relayout();
    if (m_owner) m_owner->Invalidate();
    if (canvas) canvas->SelectSingleObject(m_owner);
}

// ----------------------------------------------------------------- dialogs

CNQDoc* PlotDocument::HomeSheet() const {
    // An explicitly set sheet wins, and otherwise the owner's sheet is used. The result is null
    // when neither exists.
    return m_sheet ? m_sheet : m_owner ? m_owner->Sheet() : nullptr;
}

QWidget* PlotDocument::DialogParent() const {
    CNQDoc* sheet = HomeSheet();
    NQDrawCanvas* canvas = sheet ? sheet->GetView() : nullptr;
    return canvas ? canvas->DialogParent() : nullptr;
}

// The dialog edits copies of the axis scales. Only after OK are the old scales saved for Last
// Scale and the edited ones applied; Cancel leaves everything unchanged.
bool PlotDocument::RunAxesDialog(QWidget* parent) {
    AxisScaleSheet sheet(parent, nullptr);
    AxisScale records[3];
    m_x.GetScale(records[0]);
    m_y.GetScale(records[1]);
    m_y2.GetScale(records[2]);
    sheet.AddPage("X Axis", &records[0]);
    sheet.AddPage("Y Axis", &records[1]);
    if (m_y2Present) sheet.AddPage("Y2 Axis", &records[2]);
    // Returns false on cancel, with no state changed.
    if (sheet.exec() != QDialog::Accepted) return false;
    SaveLastScale(0);
    SaveLastScale(1);
    if (m_y2Present) SaveLastScale(2);
    m_x.SetScale(records[0]);
    m_y.SetScale(records[1]);
    if (m_y2Present) m_y2.SetScale(records[2]);
    Refresh();
    return true;
}

// Shows the current marker position in X units and moves the marker only when the dialog is
// accepted.
bool PlotDocument::RunMarkerPositionDialog(QWidget* parent) {
    EditELDoubleDlg dialog(parent);
    dialog.m_title = "Marker Location";
    dialog.m_prompt = "Edit marker location";
    dialog.m_value = m_marker.m_position;
    dialog.m_unit = m_x.m_unit;
    if (dialog.exec() != QDialog::Accepted) return false;
    m_marker.SetPosition(dialog.m_value);
    Refresh();
    return true;
}

// ------------------------------------------------------------------ record

void PlotDocument::Serialize(Archive& ar) {
    // Writes a version word of 1 followed by the help context id. On loading, the version is read
    // but not otherwise used.
    if (ar.IsStoring()) {
        ar << WORD{1} << static_cast<std::int32_t>(m_helpContextId);
        return;
    }
    WORD version = 0;
    std::int32_t help = 0;
    ar >> version >> help;
    m_helpContextId = help;
}

// ---------------------------------------------------------------- commands

void PlotDocument::GetContextMenu(ContextMenu& menu) const {
    // Adds the plot's commands to the context menu in groups separated by dividers.
    menu.Add(CommandPane::Plot, kCmdWhatsThis);
    menu.AddSeparator();
    menu.Add(CommandPane::Plot, kCmdSolidGrid);
    menu.Add(CommandPane::Plot, kCmdBlackWhite);
    menu.AddSeparator();
    menu.Add(CommandPane::Plot, kCmdLastScale);
    menu.Add(CommandPane::Plot, kCmdAxes);
    menu.Add(CommandPane::Plot, kCmdAutoAll);
    menu.Add(CommandPane::Plot, kCmdAutoX);
    menu.Add(CommandPane::Plot, kCmdAutoY);
    menu.Add(CommandPane::Plot, kCmdAutoY2);
    menu.AddSeparator();
    menu.Add(CommandPane::Plot, kCmdCopy);
    menu.Add(CommandPane::Plot, kCmdCopyData);
    menu.Add(CommandPane::Plot, kCmdExportData);
    menu.Add(CommandPane::Plot, kCmdSavePicture);
    menu.Add(CommandPane::Plot, kCmdSaveTrace);
    menu.Add(CommandPane::Plot, kCmdSavedTrace);
    menu.Add(CommandPane::Plot, kCmdLoadTrace);
    menu.AddSeparator();
    menu.Add(CommandPane::Plot, kCmdMarkerEnable);
    menu.Add(CommandPane::Plot, kCmdMarkerDisable);
    menu.Add(CommandPane::Plot, kCmdMarkerPosition);
    menu.AddSeparator();
    menu.Add(CommandPane::Plot, kCmdComponents);
    menu.Add(CommandPane::Plot, kCmdLegend);
}

// Returns 0 for commands that are not the plot's, so another handler can take them. In update mode
// it only fills ui. Otherwise it runs the command, and commands that break out of the switch end
// with Refresh.
int PlotDocument::OnMenuCommand(int id, int code, MenuCommandState* ui) {
    switch (id) {
    case kCmdWhatsThis:
    case kCmdSolidGrid:
    case kCmdBlackWhite:
    case kCmdLastScale:
    case kCmdAxes:
    case kCmdAutoAll:
    case kCmdAutoX:
    case kCmdAutoY:
    case kCmdAutoY2:
    case kCmdSaveTrace:
    case kCmdMarkerEnable:
    case kCmdMarkerDisable:
    case kCmdMarkerPosition:
    case kCmdSavedTrace:
    case kCmdComponents:
    case kCmdLegend:
    case kCmdLoadTrace:
    case kCmdCopyData:
    case kCmdExportData:
    case kCmdNoItem:
        break;
    default:
        return 0; // "&Copy" and "Save &Picture..." are the worksheet's
    }

    // An update request without a state record is still claimed as handled.
    if (code == kMenuUpdate) {
        if (!ui) return 1;
        switch (id) {
        case kCmdWhatsThis:
            ui->enabled = m_helpContextId != 0;
            break;
        case kCmdSolidGrid:
            ui->checked = m_solidGrid != 0;
            break;
        case kCmdBlackWhite:
            ui->checked = m_blackWhite != 0;
            break;
        case kCmdLastScale:
            ui->enabled = m_lastScaleSet[0] || m_lastScaleSet[1] || m_lastScaleSet[2];
            break;
        // Greyed where they would do nothing.
        case kCmdAutoY2:
            ui->enabled = m_y2Present != 0;
            break;
        case kCmdMarkerDisable:
            ui->enabled = m_markerEnabled != 0;
            break;
        case kCmdCopyData:
        case kCmdExportData:
            // Copy and export are available only when there is trace data to write.
            ui->enabled = !PlotTraceData(*this).empty();
            break;
        case kCmdSavedTrace:
            ui->enabled = m_savedTracesExist != 0;
            ui->checked = m_showSavedTraces != 0;
            break;
        case kCmdComponents:
            ui->enabled = m_componentsAvailable != 0;
            ui->checked = m_showComponents != 0;
            break;
        case kCmdLegend:
            ui->enabled = m_traces.size() > 1;
            ui->checked = (m_legend & kLegendShownBit) != 0;
            break;
        default:
            break;
        }
        return 1;
    }

    // Commands that return early either refresh or invalidate the plot themselves, or change no
    // drawing.
    switch (id) {
    case kCmdWhatsThis:
        NQHelpContext(m_helpContextId).Show();
        return 1;
    case kCmdSolidGrid:
        m_solidGrid = !m_solidGrid;
        break;
    case kCmdBlackWhite:
        m_blackWhite = !m_blackWhite;
        break;
    case kCmdLastScale:
        SwapLastScales();
        break;
    case kCmdAxes:
        RunAxesDialog(DialogParent());
        return 1;
    case kCmdAutoAll:
        SaveLastScale(0);
        SaveLastScale(1);
        AutoScaleX();
        AutoScaleY();
        if (m_y2Present) AutoScaleY2();
        break;
    case kCmdAutoX:
        SaveLastScale(0);
        SaveLastScale(1);
        AutoScaleX();
        break;
    case kCmdAutoY:
        // Auto Y saves the X scale as well as Y, so Last Scale swaps both back.
        SaveLastScale(0);
        SaveLastScale(1);
        AutoScaleY();
        break;
    case kCmdAutoY2:
        if (m_y2Present) AutoScaleY2();
        break;
    case kCmdSaveTrace:
        SaveTraces();
        break;
    case kCmdMarkerEnable:
        EnableMarker();
        return 1;
    case kCmdMarkerDisable:
        DisableMarker();
        return 1;
    case kCmdMarkerPosition:
        RunMarkerPositionDialog(DialogParent());
        return 1;
    case kCmdSavedTrace:
        ToggleSavedTraces();
        break;
    case kCmdComponents:
        m_showComponents = !m_showComponents;
        Relayout();
        break;
    case kCmdLegend:
        m_legend ^= kLegendShownBit;
        Relayout();
        break;
    case kCmdCopyData:
        CopyData();
        return 1;
    case kCmdExportData:
        ExportData();
        return 1;
    case kCmdLoadTrace:
        LoadTrace();
        return 1;
    default:
        return 1; // the item without a menu entry does nothing
    }
    // Toggles and autoscales reach here to have the marker follow and the plot repaint.
    Refresh();
    return 1;
}
