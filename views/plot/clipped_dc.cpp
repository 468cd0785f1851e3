/*
 * Turns a plot's integer worksheet drawing into QPainter calls, and clips polylines to a rectangle
 * before they reach any IPlotDevice. ClippedDC keeps the last point and its outcode; each LineTo
 * finds where the segment enters and leaves the rectangle by MulDiv's rounded 64-bit interpolation
 * and passes only the inside part to the device. QPainterPlotDevice gathers connected points into
 * one polyline, folding points on one pixel column into at most four, and draws it on Flush.
 * MoveTo, SetPen, the filled shapes, the marker and the destructor all flush first, so the drawing
 * order is kept.
 */
#include "views/plot/clipped_dc.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// Red sits in the low byte, then green, then blue: PlotRgb(128, 0, 0) is 0x80 and gives
// QColor(128, 0, 0).
QColor QColorFromPlotColour(PlotColour c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long num = static_cast<long long>(a) * b;
    long long den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // den was made positive above, so rounding is by magnitude with the sign put back: 7·1/2 gives
    // (7 + 1)/2 = 4, and -7·1/2 gives -4.
    const long long half = den / 2;
    const long long q = num >= 0 ? (num + half) / den : -((-num + half) / den);
    // The product of two ints always fits in 64 bits, but the quotient need not fit in an int when
    // c is small, so it is clamped.
    return static_cast<int>(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

// ---------------------------------------------------------------- NQPlotMarker

NQPlotMarker::NQPlotMarker(QPainter* painter, int shape, PlotColour colour)
    : m_painter(painter), m_shape(shape), m_colour(colour) {
    const QPaintDevice* device = painter->device();
    // Integer division of the logical dpi: 96 dpi gives half size 1, a 3-pixel box; 300 dpi gives
    // 6, a 13-pixel box. A painter with no device counts as 96.
    m_halfSize = (device ? device->logicalDpiX() : 96) / 50;
    // DrawAt drops the transform and changes pen and brush; the destructor's restore puts all of
    // them back.
    m_painter->save();
}

NQPlotMarker::~NQPlotMarker() {
    m_painter->restore();
}

void NQPlotMarker::DrawAt(int x, int y) {
    // The box is laid out in device pixels around the mapped point, so the
    // marker keeps its size at every zoom.
    const QPointF centre = m_painter->transform().map(QPointF(x, y));
    const int cx = static_cast<int>(std::lround(centre.x()));
    const int cy = static_cast<int>(std::lround(centre.y()));
    const int h = m_halfSize;
    const int l = cx - h, t = cy - h, r = cx + h, b = cy + h;
    const QColor colour = QColorFromPlotColour(m_colour);
    QPainter& p = *m_painter;
    // Once the centre is mapped, the identity transform makes the box coordinates device pixels.
    p.resetTransform();
    p.setPen(QPen(colour, 0));
    p.setBrush(Qt::NoBrush);
    switch (m_shape) {
    case kRectangle:
        p.drawRect(QRect(QPoint(l, t), QPoint(r, b)));
        break;
    case kTriangle:
        p.drawPolygon(QPolygon({QPoint(l, t), QPoint(cx, b), QPoint(r, t)}));
        break;
    case kPlus:
        p.drawLine(l, cy, r, cy);
        p.drawLine(cx, t, cx, b);
        break;
    case kCross:
        p.drawLine(l, t, r, b);
        p.drawLine(l, b, r, t);
        break;
    case kStar:
        p.drawLine(l, t, r, b);
        p.drawLine(l, b, r, t);
        p.drawLine(l, cy, r, cy);
        p.drawLine(cx, t, cx, b);
        break;
    case kFilledBox:
        p.fillRect(QRect(QPoint(l, t), QPoint(r, b)), colour);
        break;
    case kFilledTriangle:
        p.setBrush(colour);
        p.drawPolygon(QPolygon({QPoint(l, t), QPoint(cx, b), QPoint(r, t)}));
        break;
    default: // the ellipse of a new marker, and 8
        p.drawEllipse(QRect(QPoint(l, t), QPoint(r, b)));
        break;
    }
}

// ---------------------------------------------------------- QPainterPlotDevice

QPainterPlotDevice::~QPainterPlotDevice() {
    // Lines still collected when the device goes away are drawn now.
    Flush();
}

void QPainterPlotDevice::CloseRun() {
    if (!m_inRun) return;
    m_inRun = false;
    // A point equal to the polyline's last one is not added again, so a run that stayed on one y
    // adds a single point; a run at x 5 with y 10, 3, 12, 7 adds four.
    auto add = [this](int y) {
        const QPoint p(m_runX, y);
        if (m_polyline.isEmpty() || m_polyline.last() != p) m_polyline << p;
    };
    add(m_runFirst);
    add(m_runLow);
    add(m_runHigh);
    add(m_runLast);
}

void QPainterPlotDevice::Flush() {
    CloseRun();
    // A lone point from a MoveTo draws nothing; the polyline is cleared either way.
    if (m_polyline.size() >= 2) {
        // Points held in device pixels are drawn under the identity transform, then the sheet's
        // transform goes back for the calls that follow.
        if (m_inPixels) {
            const QTransform sheet = m_painter->transform();
            m_painter->setTransform(QTransform());
            m_painter->drawPolyline(m_polyline);
            m_painter->setTransform(sheet);
        } else {
            m_painter->drawPolyline(m_polyline);
        }
    }
    m_polyline.clear();
}

QPoint QPainterPlotDevice::ToDevice(int x, int y) const {
    // Under rotation or shear the worksheet units pass through unchanged and the painter maps
    // them; runs then merge only on equal worksheet x.
    if (!m_inPixels) return QPoint(x, y);
    return QPoint(static_cast<int>(std::lround(m_sx * x + m_dx)),
                  static_cast<int>(std::lround(m_sy * y + m_dy)));
}

void QPainterPlotDevice::SetPen(PlotColour colour) {
    // Flushing first draws the collected lines with the pen they were collected under.
    Flush();
    m_painter->setPen(QPen(QColorFromPlotColour(colour), 0, Qt::SolidLine));
}

void QPainterPlotDevice::MoveTo(int x, int y) {
    Flush();
    const QTransform& t = m_painter->transform();
    // The transform is read at each MoveTo, so a polyline uses the one in force when it began;
    // TxScale and below cover identity, translation and scaling.
    m_inPixels = t.type() <= QTransform::TxScale;
    m_sx = t.m11();
    m_sy = t.m22();
    m_dx = t.dx();
    m_dy = t.dy();
    const QPoint p = ToDevice(x, y);
    m_inRun = true;
    m_runX = p.x();
    // A MoveTo opens a run of one point.
    m_runFirst = m_runLow = m_runHigh = m_runLast = p.y();
}

void QPainterPlotDevice::LineTo(int x, int y) {
    const QPoint p = ToDevice(x, y);
    // A point on the run's column only widens its y range: x 40 with y 10, then 3, then 12 keeps
    // first 10, low 3, high 12 and last 12.
    if (m_inRun && p.x() == m_runX) {
        m_runLow = std::min(m_runLow, p.y());
        m_runHigh = std::max(m_runHigh, p.y());
        m_runLast = p.y();
        return;
    }
    // A new column ends the run, whose points go into the polyline, and opens another at this
    // point.
    CloseRun();
    m_inRun = true;
    m_runX = p.x();
    m_runFirst = m_runLow = m_runHigh = m_runLast = p.y();
}

void QPainterPlotDevice::Rectangle(int left, int bottom, int right, int top, PlotColour fill) {
    Flush();
    // The previous brush is put back afterwards so the fill does not carry into later calls.
    const QBrush old = m_painter->brush();
    m_painter->setBrush(QColorFromPlotColour(fill));
    // normalized() accepts the corners in either order, since bottom may be the smaller or the
    // larger y.
    m_painter->drawRect(QRect(QPoint(left, bottom), QPoint(right, top)).normalized());
    m_painter->setBrush(old);
}

void QPainterPlotDevice::Polygon(const int* xy, int points, PlotColour fill) {
    Flush();
    QPolygon polygon;
    // xy holds the points as pairs, x before y.
    for (int i = 0; i < points; ++i)
        polygon << QPoint(xy[2 * i], xy[2 * i + 1]);
    const QBrush old = m_painter->brush();
    m_painter->setBrush(QColorFromPlotColour(fill));
    m_painter->drawPolygon(polygon);
    m_painter->setBrush(old);
}

void QPainterPlotDevice::PointMarker(int x, int y) {
    Flush();
    // The marker takes its default shape and colour and restores the painter when it goes out of
    // scope at the end of this call.
    NQPlotMarker marker(m_painter);
    marker.DrawAt(x, y);
}

// ------------------------------------------------------------------- ClippedDC

ClippedDC::ClippedDC(IPlotDevice* device, int x0, int y0, int x1, int y1)
    : m_device(device), m_left(std::min(x0, x1)), m_top(std::min(y0, y1)), m_right(std::max(x0, x1)),
      m_bottom(std::max(y0, y1)) {}

// x and y each add at most one bit; a point inside the closed rectangle, edges included, has code
// 0.
int ClippedDC::OutcodeOf(int x, int y) const {
    int code = 0;
    if (x < m_left)
        code |= kLeft;
    else if (x > m_right)
        code |= kRight;
    if (y < m_top)
        code |= kBeforeTop;
    else if (y > m_bottom)
        code |= kBeyondBottom;
    return code;
}

bool ClippedDC::CrossVertical(int code, int x, int y, int& cx, int& cy) const {
    if (!(code & (kLeft | kRight))) return false;
    // A segment parallel to the edge never crosses it (the division would be by 0).
    if (x == m_lastX) return false;
    // The crossing y is interpolated from the last point: from (0, 0) to (10, 20) with the right
    // edge at 5, yy = 0 + MulDiv(20, 5, 10) = 10.
    const int edge = (code & kLeft) ? m_left : m_right;
    const int yy = m_lastY + MulDiv(y - m_lastY, edge - m_lastX, x - m_lastX);
    // A crossing beyond the top or bottom is not on this edge; the caller then tries the
    // horizontal edges.
    if (yy < m_top || yy > m_bottom) return false;
    cx = edge;
    cy = yy;
    return true;
}

bool ClippedDC::CrossHorizontal(int code, int x, int y, int& cx, int& cy) const {
    if (!(code & (kBeforeTop | kBeyondBottom))) return false;
    if (y == m_lastY) return false;
    // As in CrossVertical with x and y swapped: from (0, 0) to (20, 10) with the bottom at 5, xx =
    // MulDiv(20, 5, 10) = 10.
    const int edge = (code & kBeforeTop) ? m_top : m_bottom;
    const int xx = m_lastX + MulDiv(x - m_lastX, edge - m_lastY, y - m_lastY);
    if (xx < m_left || xx > m_right) return false;
    cx = xx;
    cy = edge;
    return true;
}

void ClippedDC::MoveTo(int x, int y) {
    m_lastX = x;
    m_lastY = y;
    m_lastCode = OutcodeOf(x, y);
    // A start outside sends nothing; the device gets its MoveTo when a later segment enters.
    if (m_lastCode == 0) m_device->MoveTo(x, y);
}

void ClippedDC::LineTo(int x, int y) {
    const int code = OutcodeOf(x, y);
    if (m_lastCode != 0) {
        // Entering: first on the edge beside the last point, else above or below it.
        int ex = 0, ey = 0;
        const bool entered =
            CrossVertical(m_lastCode, x, y, ex, ey) || CrossHorizontal(m_lastCode, x, y, ex, ey);
        // With the new point inside, a segment whose entry was not found still starts the device
        // at the new point, so the next lines go on from there.
        if (code == 0) {
            m_device->MoveTo(entered ? ex : x, entered ? ey : y);
            if (entered) m_device->LineTo(x, y);
        } else if (entered) {
            m_device->MoveTo(ex, ey);
            m_lastX = ex;
            m_lastY = ey;
            LineFromInside(x, y, code);
        }
        // The new point becomes the last one whether or not anything was drawn.
        m_lastX = x;
        m_lastY = y;
        m_lastCode = code;
        return;
    }
    // From an inside point there is nothing to enter.
    LineFromInside(x, y, code);
    m_lastX = x;
    m_lastY = y;
    m_lastCode = code;
}

void ClippedDC::LineFromInside(int x, int y, int code) {
    if (code == 0) {
        m_device->LineTo(x, y);
        return;
    }
    int ex = 0, ey = 0;
    // A segment that leaves is drawn to its exit point only; the device gets no more until a later
    // segment enters with a new MoveTo.
    if (CrossVertical(code, x, y, ex, ey) || CrossHorizontal(code, x, y, ex, ey)) m_device->LineTo(ex, ey);
}
