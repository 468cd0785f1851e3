/*
 * Keeps the cursor marker's X value inside the X axis range and turns it into pixel positions and
 * a read-out line. SetAxes must come first, since most entry points do nothing without the X and Y
 * axes. Layout and Place put the line at the axis start the first time. Layout, DragTo and
 * SetPosition each end in Update, which looks the value up on the first trace and, for an ordinary
 * second trace, on the second, then rebuilds the text and the crossing points. Draw paints the
 * line, boxes and read-out from that state.
 */
#include "views/plot/plot_marker.h"

#include "views/plot/plot_axis.h"
#include "views/plot/plot_trace.h"

#include <QPainter>

#include <algorithm>

namespace {

// True when pixel p lies between the axis's two pixel ends, whichever is larger, so an axis mapped
// downward works too.
bool WithinPixels(const RectPlotAxis& axis, int p) {
    return p >= std::min(axis.m_pixelStart, axis.m_pixelEnd) &&
           p <= std::max(axis.m_pixelStart, axis.m_pixelEnd);
}

} // namespace

// Start and stop may come in either order; an axis from 10 to 0 still keeps the position within
// 0..10.
void PlotMarker::ClampPosition() {
    const double lo = std::min(m_x->m_start, m_x->m_stop);
    const double hi = std::max(m_x->m_start, m_x->m_stop);
    m_position = std::clamp(m_position, lo, hi);
}

// The line stands on the Y axis's pixel start. The first call ever puts the value at the X axis
// start; later calls keep the value and only re-clamp it to a changed axis.
void PlotMarker::PlaceLine() {
    m_lineY = m_y->m_pixelStart;
    if (!m_placed) {
        m_position = m_x->m_start;
        m_placed = 1;
    }
    ClampPosition();
    m_lineX = m_x->ToPixel(m_position);
    m_handleX = m_lineX;
    m_handleY = m_y->m_pixelStart;
}

void PlotMarker::Layout(int x, int y) {
    if (!m_x || !m_y) return;
    m_readOutX = x;
    m_readOutY = y;
    PlaceLine();
    Update();
}

void PlotMarker::Place() {
    if (!m_x || !m_y) return;
    // The first crossing is seeded from the handle only on the very first placement, before any
    // Update has computed a real crossing.
    const bool wasPlaced = m_placed != 0;
    PlaceLine();
    if (!wasPlaced) {
        m_firstCrossingX = m_handleX;
        m_firstCrossingY = m_handleY;
    }
}

// Example: an X axis 0..10 on pixels 100..500, dragged to 600, clamps the handle to 500 and the
// value to exactly 10.
void PlotMarker::DragTo(int x, int y) {
    if (!m_x || !m_y) return;
    const int lo = std::min(m_x->m_pixelStart, m_x->m_pixelEnd);
    const int hi = std::max(m_x->m_pixelStart, m_x->m_pixelEnd);
    m_handleX = std::clamp(x, lo, hi);
    m_handleY = y;
    // At the axis ends the value is the end itself, not what the float
    // mapping back gives.
    if (m_handleX == m_x->m_pixelEnd)
        m_position = m_x->m_stop;
    else if (m_handleX == m_x->m_pixelStart)
        m_position = m_x->m_start;
    else
        m_position = m_x->FromPixel(m_handleX);
    ClampPosition();
    Update();
}

void PlotMarker::SetPosition(double value) {
    if (!m_x) return;
    m_position = value;
    ClampPosition();
    Update();
}

// Stem traces always use the nearest sample. The nearest lookup rewrites x, so the caller's
// position snaps onto that sample.
bool PlotMarker::LookUp(const NQPlotTrace& trace, double& x, double& value) {
    if ((m_flags & kInterpolate) && !trace.m_stems) return trace.ValueAtInterpolated(x, value, m_sampleIndex);
    return trace.ValueAtNearest(x, m_sampleIndex, value);
}

void PlotMarker::Update() {
    if (!m_x || !m_y) return;
    const RectPlotAxis& x = *m_x;
    const RectPlotAxis& y = *m_y;
    m_crossingVisible = 0;
    if (m_firstTrace) {
        double value = 0;
        // Passing m_position by reference lets a nearest lookup move the marker onto the first
        // trace's sample; the second trace below uses a copy and never moves it.
        const bool found = LookUp(*m_firstTrace, m_position, value);
        m_text = x.FormatValue(2, m_position);
        m_lineX = m_firstCrossingX = x.ToPixel(m_position);
        if (found) {
            m_text += "  " + y.FormatValue(4, value);
            m_firstCrossingY = y.ToPixel(value);
            // Only the first crossing decides whether boxes show; a value outside the Y pixel
            // range hides both boxes.
            m_crossingVisible = WithinPixels(y, m_firstCrossingY);
        }
    } else {
        m_text = x.FormatValue(2, m_position);
        m_lineX = x.ToPixel(m_position);
    }
    m_handleX = m_lineX;
    // A trace with a special kind gets no value in the read-out.
    if (m_secondTrace && m_secondTrace->m_specialKind == 0) {
        double at = m_position;
        double value = 0;
        int index = 0;
        const bool found = (m_flags & kInterpolate) && !m_secondTrace->m_stems
                               ? m_secondTrace->ValueAtInterpolated(at, value, index)
                               : m_secondTrace->ValueAtNearest(at, index, value);
        m_secondCrossingX = m_lineX;
        // Without a value the read-out still gets its padding, but the second crossing keeps its
        // old point.
        if (!found) {
            m_text += "      ";
            return;
        }
        // A trace on the second Y axis formats and places its value on that axis when the marker
        // has one.
        const RectPlotAxis& axis = (m_secondTrace->m_onY2 && m_y2) ? *m_y2 : y;
        m_text += "  " + axis.FormatValue(2, value);
        m_secondCrossingY = axis.ToPixel(value);
    }
    m_text += "      ";
}

void PlotMarker::Draw(QPainter& painter, IPlotText* text, bool notXor) const {
    if (!m_y) return;
    painter.save();
    // In this mode, drawing the same line twice restores the pixels underneath.
    if (notXor) painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    const QColor colour = QColorFromPlotColour(m_colour);
    if ((m_flags & kXMarker) && (m_flags & kLines)) {
        QPen dotted(colour, 0, Qt::DotLine);
        painter.setPen(dotted);
        painter.drawLine(QPoint(m_lineX, m_y->m_pixelStart), QPoint(m_lineX, m_y->m_pixelEnd));
    }
    if ((m_flags & kCrossingBoxes) && m_crossingVisible) {
        painter.setPen(QPen(colour, 0, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        auto box = [&](int cx, int cy) {
            painter.drawRect(QRect(QPoint(cx - kBoxHalfSize, cy - kBoxHalfSize),
                                   QPoint(cx + kBoxHalfSize, cy + kBoxHalfSize)));
        };
        box(m_firstCrossingX, m_firstCrossingY);
        if (m_secondTrace) box(m_secondCrossingX, m_secondCrossingY);
    }
    // The read-out is drawn after restore, so it uses the normal mix even when the lines did not.
    painter.restore();
    if (text) text->DrawText(painter, m_font, m_readOutX, m_readOutY, m_text, m_colour);
}
