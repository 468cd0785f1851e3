#pragma once
// One curve of a plot, bound to one result. The trace is a data user of the
// result's source: every recalculation reaches it, and it copies the
// result's values and x range, takes its drawing modes from the result's plot
// flags and calls back into its plot to attach or rescale the axes. Traces
// show exactly the points of their result; they never resample.

#include "core/containers.h"
#include "core/network/data_flow.h"
#include "core/network/result_display.h"
#include "views/plot/clipped_dc.h"

#include <memory>
#include <string>

class NQRange;
class NQResult;
class NQPlotTrace;
class RectPlotAxis;

// Trace flags.
constexpr int kTraceNoAutoscale = 0x1;
constexpr int kTraceNotSaved = 0x2;

// The special display kind of a level line: triples (x, level in, level out).
constexpr int kSpecialLevelLine = 1;

// What a trace asks of its plot after it recalculated.
class IPlotTraceHost {
public:
    virtual ~IPlotTraceHost() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetPlotShown(bool shown) = 0;
    virtual void AttachPrimaryTrace(NQPlotTrace* trace) = 0;
    virtual void AttachY2Trace(NQPlotTrace* trace) = 0;
    virtual void UpdatePrimaryScale(NQPlotTrace* trace) = 0;
    virtual void UpdateY2Scale(NQPlotTrace* trace) = 0;
    // The trace changed: refresh the marker read-out (when the marker is on)
    // and repaint the plot.
    virtual void TraceChanged(NQPlotTrace* trace) = 0;
};

class NQPlotTrace : public NQDataUser {
public:
    static constexpr PlotColour kSpecialColour = PlotRgb(192, 0, 192);
    // The bars of a plot's first curve; a later curve's bars (the samples
    // outside a limit over all of them) are its own colour made lighter.
    static constexpr PlotColour kBarColour = PlotRgb(230, 150, 150);
    static constexpr PlotColour kFirstCurveColour = PlotRgb(255, 0, 0);
    static constexpr PlotColour kSavedOnlyTraceColour = 0xff0000; // blue
    static constexpr int kMaxSegmentCurves = 100;
    static constexpr int kCornerMarkSize = 30; // worksheet units

    // An empty trace: shown, lines on, everything else 0.
    NQPlotTrace() = default;
    ~NQPlotTrace() override;

    // Binds to a result (nothing for null); recalculates at once when the
    // result holds data.
    void SetResult(NQResult* result);
    void Recalculate(NQRecalcManager* manager, int force) override;
    // The result's pass failed and it holds no data now: not drawn, and
    // its next data attaches as a first one does.
    void OnPassFailed(const std::string& failure) override;

    // Draws against X and Y, or X and Y2 when the trace is on Y2. Lines go
    // through the clipping; point markers, bars and filled marks straight to
    // the device.
    void Draw(ClippedDC& dc, const RectPlotAxis& x, const RectPlotAxis& y, const RectPlotAxis& y2) const;

    // Widen a running range; false when the trace has nothing to offer.
    // Values that are not finite are skipped. A level line offers the
    // points and levels it draws.
    bool GetXExtent(double& min, double& max) const;
    bool GetYExtent(double& min, double& max) const;

    // The value at the range point nearest x (x moves onto it).
    bool ValueAtNearest(double& x, int& index, double& value) const;
    // Linear between the neighbouring points, the held sample on a staircase.
    bool ValueAtInterpolated(double x, double& value, int& index) const;

    // A copy with its own range, bound to nothing: blue when it is the plot's
    // only trace, else a lighter shade of the trace's colour; index + 100.
    std::unique_ptr<NQPlotTrace> MakeSavedCopy(bool onlyTrace) const;

    // Points drawn: values that have a range point (and range points that have a value).
    int CommonCount() const;
    const NQRange* Range() const { return m_range.get(); }
    void SetRange(NQRange* range);

    IPlotTraceHost* m_host = nullptr;
    int m_index = 0; // 0 primary, 1 Y2 companion, 2.. further, 100.. saved copies
    std::string m_name;
    NQResult* m_result = nullptr;
    std::string m_label;
    int m_hasData = 0;
    int m_shown = 1;
    int m_visible = 0;
    int m_lines = 1;
    int m_pointMarkers = 0;
    int m_stems = 0;
    int m_staircase = 0;
    int m_bars = 0;
    int m_components = 0;
    int m_segmentStride = 0;
    int m_specialKind = 0;
    int m_traceFlags = 0;
    PlotColour m_colour = 0;
    int m_onY2 = 0;
    Vector<double> m_values;
    double m_preferredYStep = 0;

private:
    void DrawPolyline(ClippedDC& dc, const RectPlotAxis& x, const RectPlotAxis& y, int firstValue) const;
    void DrawSpecial(ClippedDC& dc, const RectPlotAxis& x, const RectPlotAxis& y) const;
    bool GetLevelLineExtent(double& xMin, double& xMax, double& yMin, double& yMax) const;

    std::unique_ptr<NQRange> m_range;
};
