// What a user waits for when a plot of long results is shown again (leaving
// the plot and coming back repaints it) and when it autoscales after a
// recalculation: three traces of 10^5 points each, drawn through the
// clipping into a plot-sized image, and the extents and round bounds over
// them. The whole repaint must fit in one frame (16 ms); autoscale must be
// well under a millisecond.

#include "core/numbers/range.h"
#include "views/plot/clipped_dc.h"
#include "views/plot/plot_axis.h"
#include "views/plot/plot_trace.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kPoints = 100000;

// Three curves over a logarithmic sweep 100 Hz to 10 MHz: a gain falling
// through the plot, a phase, and a noise floor with a ripple, partly outside
// the Y range so that the clipping has work to do.
std::vector<std::unique_ptr<NQPlotTrace>> MakeTraces() {
    std::vector<std::unique_ptr<NQPlotTrace>> traces;
    for (int k = 0; k < 3; ++k) {
        auto t = std::make_unique<NQPlotTrace>();
        auto* range = new NQLogarithmicRange(100, 1e7, 0);
        range->Init(100, 1e7, kPoints, 0);
        t->SetRange(range);
        t->m_values.dimension(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double f = range->ValueAt(i);
            const double l = std::log10(f);
            t->m_values[i] = k == 0   ? 80 - 20 * (l - 2)
                             : k == 1 ? -90 - 30 * std::sin(l)
                                      : -40 + 30 * std::sin(f);
        }
        t->m_hasData = 1;
        t->m_colour = 0xff << (8 * k);
        traces.push_back(std::move(t));
    }
    return traces;
}

struct Plot {
    Plot() : traces(MakeTraces()), image(1200, 800, QImage::Format_RGB32) {
        x.SetLogScale(100, 1e7, 9);
        x.SetPixelRange(300, 2800);
        y.SetLinearScale(10, -100, 100, 0, 0);
        y.SetPixelRange(-1700, -300);
    }
    std::vector<std::unique_ptr<NQPlotTrace>> traces;
    RectPlotAxis x, y;
    QImage image;
};

void BM_RedrawThreeLongTraces(benchmark::State& state) {
    Plot plot;
    for (auto _ : state) {
        plot.image.fill(Qt::white);
        QPainter painter(&plot.image);
        painter.scale(0.4, -0.4); // a sheet at 100 % zoom, y upward
        QPainterPlotDevice device(&painter);
        ClippedDC dc(&device, 300, -1700, 2800, -300);
        for (const auto& t : plot.traces)
            t->Draw(dc, plot.x, plot.y, plot.y);
    }
}
BENCHMARK(BM_RedrawThreeLongTraces)->Unit(benchmark::kMillisecond);

void BM_AutoscaleThreeLongTraces(benchmark::State& state) {
    Plot plot;
    for (auto _ : state) {
        double xMin = 1.5e308, xMax = -1.5e308, yMin = 1.5e308, yMax = -1.5e308;
        for (const auto& t : plot.traces) {
            t->GetXExtent(xMin, xMax);
            t->GetYExtent(yMin, yMax);
        }
        plot.x.AutoScale(xMin, xMax, 0);
        plot.y.AutoScale(yMin, yMax, 0);
        benchmark::DoNotOptimize(plot.y.m_step);
    }
}
BENCHMARK(BM_AutoscaleThreeLongTraces)->Unit(benchmark::kMicrosecond);

} // namespace
