/*
 * Drives a PlotMarker directly against hand-built axes and traces, with no plot document around
 * it. Layout places it, DragTo takes a device X and SetPosition takes an axis value, and each move
 * rebuilds the read-out text and the crossing points these tests check. Expected text is built
 * with the same axes' FormatValue, so the tests fix the read-out's layout: separators, trailing
 * spaces and which axis formats which value, not the number formatting itself.
 */
#include "views/plot/plot_marker.h"

#include "core/numbers/range.h"
#include "views/plot/plot_axis.h"
#include "views/plot/plot_trace.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// X 0..10 over 0..1000 units, Y 0..100 over 0..500, Y2 -180..180 over 0..500;
// the first trace is 10·x at the integers, the second -x on Y2.
struct MarkerPlot {
    // With these scales an X pixel is 100·x and a Y pixel is 5·y. The first trace's value 10·x
    // therefore sits at pixel 50·x; for example, at x 4.3 the value 43 crosses at pixel 215.
    MarkerPlot() {
        x.SetLinearScale(10, 0, 10, 0, 0);
        x.SetPixelRange(0, 1000);
        y.SetLinearScale(10, 0, 100, 0, 0);
        y.SetPixelRange(0, 500);
        y2.m_unit = "deg";
        y2.SetLinearScale(4, -180, 180, 0, 0);
        y2.SetPixelRange(0, 500);
        first = MakeTrace(10);
        second = MakeTrace(-1);
        second->m_onY2 = 1;
        marker.SetAxes(&x, &y, &y2);
        // Only the first trace is handed to the marker here; only the test that reads a second
        // value sets m_secondTrace.
        marker.m_firstTrace = first.get();
    }
    static std::unique_ptr<NQPlotTrace> MakeTrace(double gain) {
        auto t = std::make_unique<NQPlotTrace>();
        t->m_values.dimension(11);
        for (int i = 0; i <= 10; ++i)
            t->m_values[i] = gain * i;
        // Eleven points over 0..10 match the eleven values, so every integer x has a sample of its
        // own.
        t->SetRange(new NQLinearRange(0, 10, 11));
        t->m_hasData = 1;
        return t;
    }
    // The widths 2 and 4 must match what the marker passes for X and the first trace, or the
    // comparisons fail on formatting alone.
    std::string ReadOut(double at, double value) const {
        return x.FormatValue(2, at) + "  " + y.FormatValue(4, value) + "      ";
    }

    RectPlotAxis x, y, y2;
    std::unique_ptr<NQPlotTrace> first, second;
    PlotMarker marker;
};

} // namespace

TEST(PlotMarker, FirstLayoutPutsItAtTheAxisStart) {
    MarkerPlot p;
    // The second argument becomes m_readOutY, placing the read-out below the axis. A marker never
    // placed before starts at the X axis start.
    p.marker.Layout(0, -60);
    EXPECT_EQ(p.marker.m_placed, 1);
    EXPECT_EQ(p.marker.m_position, 0);
    EXPECT_EQ(p.marker.m_lineX, 0);
    EXPECT_EQ(p.marker.m_readOutY, -60);
    // With one trace: the X value, one Y value, six spaces.
    EXPECT_EQ(p.marker.m_text, p.ReadOut(0, 0));
}

TEST(PlotMarker, DraggedPastTheEndReadsTheStop) {
    MarkerPlot p;
    p.marker.Layout(0, -60);
    // Pixel 5000 lies far past the range end 1000. The handle is held at 1000 and the position at
    // the stop 10, where the first trace reads 10·10 = 100.
    p.marker.DragTo(5000, 20);
    EXPECT_EQ(p.marker.m_handleX, 1000);
    EXPECT_EQ(p.marker.m_position, 10);
    EXPECT_EQ(p.marker.m_text, p.ReadOut(10, 100));
    p.marker.DragTo(-30, 20);
    EXPECT_EQ(p.marker.m_position, 0);
    // SetPosition clamps in axis values just as DragTo clamps in pixels.
    p.marker.SetPosition(1e9);
    EXPECT_EQ(p.marker.m_position, 10);
}

TEST(PlotMarker, StemsJumpStaircasesHoldOthersInterpolate) {
    struct Case {
        int stems, staircase;
        double position, value;
    };
    // Pixel 430 is x 4.3, between samples 4 (value 40) and 5 (value 50). Plain lines interpolate
    // to 43, stems snap the position onto sample 4, and a staircase keeps 4.3 but holds 40.
    const Case cases[] = {{0, 0, 4.3, 43}, {1, 0, 4, 40}, {0, 1, 4.3, 40}};
    for (const Case& c : cases) {
        MarkerPlot p;
        p.first->m_stems = c.stems;
        p.first->m_staircase = c.staircase;
        p.marker.Layout(0, -60);
        p.marker.DragTo(430, 0);
        EXPECT_NEAR(p.marker.m_position, c.position, 1e-9);
        EXPECT_EQ(p.marker.m_text, p.ReadOut(p.marker.m_position, c.value)) << c.stems << c.staircase;
        EXPECT_EQ(p.marker.m_firstCrossingY, p.y.ToPixel(c.value));
        EXPECT_EQ(p.marker.m_crossingVisible, 1);
    }
}

TEST(PlotMarker, TheSecondTraceReadsOnItsOwnAxis) {
    MarkerPlot p;
    p.marker.m_secondTrace = p.second.get();
    p.marker.Layout(0, -60);
    // At x 5 the first trace reads 50 on Y and the second reads −5, which is formatted and placed
    // by Y2 rather than Y.
    p.marker.SetPosition(5);
    const std::string firstPart = p.x.FormatValue(2, 5) + "  " + p.y.FormatValue(4, 50);
    EXPECT_EQ(p.marker.m_text, firstPart + "  " + p.y2.FormatValue(2, -5) + "      ");
    EXPECT_EQ(p.marker.m_secondCrossingY, p.y2.ToPixel(-5));
    // A second trace without a range has no value: the read-out ends after the first.
    p.second->SetRange(nullptr);
    // Update rebuilds the read-out without moving the marker.
    p.marker.Update();
    EXPECT_EQ(p.marker.m_text, firstPart + "      ");
}

TEST(PlotMarker, AboveThePlotNoBoxesButAValue) {
    MarkerPlot p;
    // Every value is 1000, ten times Y's top of 100, so the crossing falls off the plot.
    for (int i = 0; i <= 10; ++i)
        p.first->m_values[i] = 1000;
    p.marker.Layout(0, -60);
    EXPECT_EQ(p.marker.m_crossingVisible, 0);
    EXPECT_EQ(p.marker.m_text, p.ReadOut(0, 1000));
}

TEST(PlotMarker, DrawingTwiceRemovesTheLineAndBoxes) {
    MarkerPlot p;
    p.marker.Layout(0, -60);
    p.marker.SetPosition(5);
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image.copy();
    QPainter painter(&image);
    // This transform maps worksheet X 0..1000 to device 20..270 and Y 0..500 to 280..30, so the
    // whole marker lands on the 300 × 300 image.
    painter.translate(20, 280);
    painter.scale(0.25, -0.5); // worksheet y grows upward
    p.marker.Draw(painter, nullptr);
    painter.end();
    EXPECT_NE(image, blank);
    painter.begin(&image);
    painter.translate(20, 280);
    painter.scale(0.25, -0.5);
    // Drawing the same marker a second time must restore every pixel; that is how its line and
    // boxes are taken off.
    p.marker.Draw(painter, nullptr);
    painter.end();
    EXPECT_EQ(image, blank);
}
