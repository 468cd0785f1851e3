#pragma once
// Where a plot's curves go: a small device interface (lines, bars, filled
// marks, point markers) with its QPainter implementation, and ClippedDC, which
// cuts polylines to the plot rectangle in integer worksheet units before they
// reach the device. Clipping in integers with 64-bit products keeps long
// segments exact and cheap; nothing is allocated per point.

#include <QColor>
#include <QPoint>
#include <QPolygon>

#include <cstdint>

class QPainter;

using PlotColour = std::uint32_t; // 0x00BBGGRR

constexpr PlotColour PlotRgb(int r, int g, int b) {
    return static_cast<PlotColour>(r) | (static_cast<PlotColour>(g) << 8) |
           (static_cast<PlotColour>(b) << 16);
}
QColor QColorFromPlotColour(PlotColour c);

// a·b/c in 64 bits, rounded to the nearest integer (halves away from zero)
// and clamped to int; -1 when c is 0, as the system's MulDiv answers.
int MulDiv(int a, int b, int c);

// The drawing surface of a plot, in worksheet units (y grows upward).
class IPlotDevice {
public:
    virtual ~IPlotDevice() = default;
    // A solid pen one device pixel wide.
    virtual void SetPen(PlotColour colour) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // A rectangle outlined with the pen and filled with the colour.
    virtual void Rectangle(int left, int bottom, int right, int top, PlotColour fill) = 0;
    // A closed polygon outlined with the pen and filled with the colour.
    virtual void Polygon(const int* xy, int points, PlotColour fill) = 0;
    // A point marker (circle) of a fixed size in device pixels.
    virtual void PointMarker(int x, int y) = 0;
};

// Point markers: one of nine shapes, the same size in device pixels at every
// zoom: 2·(logical dpi / 50) + 1 pixels square around the point.
class NQPlotMarker {
public:
    enum Shape {
        kRectangle = 0,
        kTriangle = 1,
        kEllipse = 2,
        kPlus = 3,
        kCross = 4,
        kStar = 5,
        kFilledBox = 6,
        kFilledTriangle = 7,
        kCircle = 8
    };
    static constexpr PlotColour kDefaultColour = PlotRgb(128, 0, 0);

    // painter's transform maps worksheet units to the device.
    explicit NQPlotMarker(QPainter* painter, int shape = kEllipse, PlotColour colour = kDefaultColour);
    // The painter's pen and brush are restored.
    ~NQPlotMarker();
    NQPlotMarker(const NQPlotMarker&) = delete;
    NQPlotMarker& operator=(const NQPlotMarker&) = delete;

    void DrawAt(int x, int y);
    int HalfSize() const { return m_halfSize; }

private:
    QPainter* m_painter;
    int m_shape;
    int m_halfSize;
    PlotColour m_colour;
};

// IPlotDevice on a QPainter whose transform maps worksheet units to the device.
// Connected lines are collected and drawn as one polyline in device pixels; a
// run of points on one pixel column (a long result squeezed into the plot's
// width) is drawn as its first, lowest, highest and last point, which covers
// the same pixels.
class QPainterPlotDevice : public IPlotDevice {
public:
    explicit QPainterPlotDevice(QPainter* painter) : m_painter(painter) {}
    ~QPainterPlotDevice() override;
    QPainterPlotDevice(const QPainterPlotDevice&) = delete;
    QPainterPlotDevice& operator=(const QPainterPlotDevice&) = delete;

    // Draws the lines collected so far.
    void Flush();

    void SetPen(PlotColour colour) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int left, int bottom, int right, int top, PlotColour fill) override;
    void Polygon(const int* xy, int points, PlotColour fill) override;
    void PointMarker(int x, int y) override;

private:
    // Ends the current run of points on one x.
    void CloseRun();
    QPoint ToDevice(int x, int y) const;

    QPainter* m_painter;
    // The polyline is kept in device pixels while the painter only scales
    // and moves (always, for a worksheet); else in worksheet units.
    bool m_inPixels = false;
    double m_sx = 1, m_sy = 1, m_dx = 0, m_dy = 0;
    QPolygon m_polyline;
    // The open run: its x, and its first, lowest, highest and last y.
    bool m_inRun = false;
    int m_runX = 0;
    int m_runFirst = 0, m_runLow = 0, m_runHigh = 0, m_runLast = 0;
};

class ClippedDC {
public:
    // Outcode bits of a point against the clip rectangle.
    enum Outcode { kLeft = 1, kRight = 2, kBeyondBottom = 4, kBeforeTop = 8 };

    // The clip rectangle in any corner order.
    ClippedDC(IPlotDevice* device, int x0, int y0, int x1, int y1);
    virtual ~ClippedDC() = default;

    void MoveTo(int x, int y);
    void LineTo(int x, int y);

    IPlotDevice* Device() const { return m_device; }
    int Left() const { return m_left; }
    int Top() const { return m_top; } // the smaller y
    int Right() const { return m_right; }
    int Bottom() const { return m_bottom; } // the larger y
    int OutcodeOf(int x, int y) const;

private:
    // Where the segment from the last point towards (x, y) meets the left or
    // right edge named by code; false when it does not within the edge (or
    // runs parallel to it).
    bool CrossVertical(int code, int x, int y, int& cx, int& cy) const;
    bool CrossHorizontal(int code, int x, int y, int& cx, int& cy) const;
    // Draws from the inside last point towards (x, y).
    void LineFromInside(int x, int y, int code);

    IPlotDevice* m_device;
    int m_left, m_top, m_right, m_bottom;
    int m_lastX = 0;
    int m_lastY = 0;
    int m_lastCode = 0;
};
