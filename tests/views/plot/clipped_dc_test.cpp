#include "views/plot/clipped_dc.h"

#include "tests/views/plot/recording_plot_device.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <utility>

namespace {

using Path = std::vector<std::pair<int, int>>;

std::vector<std::string> Clip(const Path& path) {
    RecordingPlotDevice device;
    ClippedDC dc(&device, 0, 100, 100, 0); // corners in any order
    dc.MoveTo(path[0].first, path[0].second);
    for (std::size_t i = 1; i < path.size(); ++i)
        dc.LineTo(path[i].first, path[i].second);
    return device.calls;
}

} // namespace

TEST(ClippedDC, PolylinesAreCutExactlyOnTheEdges) {
    struct Case {
        Path path;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {{{-50, 50}, {50, 50}}, {"M 0 50", "L 50 50"}},
        // out through the right edge, along outside it, back in: two pieces
        // and nothing drawn while the path runs parallel to the edge
        {{{50, 50}, {150, 50}, {150, 80}, {50, 80}}, {"M 50 50", "L 100 50", "M 100 80", "L 50 80"}},
        // both ends outside and the line misses the rectangle
        {{{-50, 50}, {50, -60}}, {}},
        // through the rectangle from left to right: entry and exit
        {{{-50, 20}, {150, 20}}, {"M 0 20", "L 100 20"}},
        // starting above, entering through the larger-y edge
        {{{50, 150}, {50, 50}}, {"M 50 100", "L 50 50"}},
        // inside all the way
        {{{10, 10}, {90, 90}, {10, 90}}, {"M 10 10", "L 90 90", "L 10 90"}},
        // leaving through a corner region: the side edge is tried first
        {{{50, 50}, {250, 150}}, {"M 50 50", "L 100 75"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clip(c.path), c.drawn) << c.path[0].first << "," << c.path[0].second;
}

TEST(ClippedDC, LongSegmentsUseSixtyFourBitProducts) {
    // 2^28 units away: the product of the two differences needs 57 bits.
    const int far = 1 << 28;
    EXPECT_EQ(Clip({{50, 50}, {far, far}}), (std::vector<std::string>{"M 50 50", "L 100 100"}));
    EXPECT_EQ(MulDiv(far, far, far), far);
    EXPECT_EQ(MulDiv(7, 1, 2), 4); // halves round away from zero
    EXPECT_EQ(MulDiv(-7, 1, 2), -4);
    EXPECT_EQ(MulDiv(5, 3, 0), -1);
    EXPECT_EQ(MulDiv(INT_MAX, 4, 1), INT_MAX);
}

TEST(PlotPointMarker, KeepsItsPixelSizeAtEveryZoom) {
    struct Case {
        int dpi;
        double zoom;
        int pixels;
    };
    const Case cases[] = {{96, 1, 2 * (96 / 50) + 1}, {96, 4, 3}, {300, 0.5, 2 * (300 / 50) + 1}};
    for (const Case& c : cases) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        const int dotsPerMetre = static_cast<int>(c.dpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        {
            QPainter painter(&image);
            painter.scale(c.zoom, -c.zoom); // worksheet y grows upward
            NQPlotMarker marker(&painter, NQPlotMarker::kFilledBox);
            marker.DrawAt(static_cast<int>(100 / c.zoom), static_cast<int>(-100 / c.zoom));
        }
        int width = 0;
        for (int x = 0; x < 200; ++x)
            width += image.pixel(x, 100) != qRgb(255, 255, 255);
        EXPECT_EQ(width, c.pixels) << c.dpi << " dpi at zoom " << c.zoom;
    }
}

TEST(QPainterPlotDevice, RunsOnOneColumnCoverTheSamePixels) {
    // Up and down a column many times, then on along a row; at 2 px per unit.
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(2, 2);
        QPainterPlotDevice device(&painter);
        device.SetPen(0);
        device.MoveTo(5, 5);
        for (int i = 0; i < 50; ++i)
            device.LineTo(5, i % 2 ? 40 : 15 + i / 5);
        device.LineTo(5, 25);
        device.LineTo(10, 25);
    }
    auto black = [&](int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); };
    for (int y = 10; y <= 80; ++y)
        EXPECT_TRUE(black(10, y)) << y;
    EXPECT_FALSE(black(10, 9));
    EXPECT_FALSE(black(10, 81));
    for (int x = 10; x <= 20; ++x)
        EXPECT_TRUE(black(x, 50)) << x;
    EXPECT_FALSE(black(21, 50));
}
