#pragma once
// The cursor marker of a plot: a dotted vertical line at an X value that the
// user drags or types, small boxes where it crosses the first two traces,
// and a read-out line below the plot with the X value and the trace values
// there. The plot embeds one, lays it out and enables it; its drag handle
// moves it. Only the x-marker is built: the plot always sets the flag word 29.

#include "views/plot/clipped_dc.h"
#include "views/plot/plot_text.h"

#include <string>

class NQPlotTrace;
class QPainter;
class RectPlotAxis;

class PlotMarker {
public:
    enum Flags {
        kXMarker = 0x1,
        kHorizontalLine = 0x2,
        kLines = 0x4,
        kCrossingBoxes = 0x8,
        kInterpolate = 0x10,
    };
    static constexpr int kPlotFlags = kXMarker | kLines | kCrossingBoxes | kInterpolate; // 29
    static constexpr int kBoxHalfSize = 3;                                               // worksheet units

    PlotMarker() = default;
    virtual ~PlotMarker() = default;

    void SetAxes(RectPlotAxis* x, RectPlotAxis* y, RectPlotAxis* y2) {
        m_x = x;
        m_y = y;
        m_y2 = y2;
    }

    // The plot layout gives the read-out position.
    void Layout(int x, int y);
    // The drag handle is made.
    void Place();
    // While the handle is dragged and when it is dropped.
    void DragTo(int x, int y);
    // The "&Position" command: a value, kept on the axis.
    void SetPosition(double value);
    // Recomputes the read-out and the crossings.
    void Update();
    // Drawn twice in the not-exclusive-or mix, the lines and boxes vanish.
    // A plot that repaints itself whole draws them once as part of its
    // picture (notXor false): the marker is then state, not feedback.
    void Draw(QPainter& painter, IPlotText* text, bool notXor = true) const;

    int m_placed = 0;
    int m_sampleIndex = 0;
    double m_position = 0;
    int m_crossingVisible = 0;
    int m_flags = kPlotFlags;
    PlotColour m_colour = PlotRgb(128, 0, 0);
    int m_lineX = 0;
    int m_lineY = 0;
    int m_handleX = 0;
    int m_handleY = 0;
    int m_firstCrossingX = 0;
    int m_firstCrossingY = 0;
    int m_secondCrossingX = 0;
    int m_secondCrossingY = 0;
    NQPlotTrace* m_firstTrace = nullptr;
    NQPlotTrace* m_secondTrace = nullptr;
    int m_readOutX = 0;
    int m_readOutY = 0;
    PlotFont m_font; // the plot's tick-label font
    std::string m_text;

private:
    // The value of a trace at x: interpolated, or the nearest sample (x moves onto it).
    bool LookUp(const NQPlotTrace& trace, double& x, double& value);
    void ClampPosition();
    void PlaceLine();

    RectPlotAxis* m_x = nullptr;
    RectPlotAxis* m_y = nullptr;
    RectPlotAxis* m_y2 = nullptr;
};
