// The whole plot as a user sees it after leaving a worksheet and coming back:
// three results of 10^5 points each (gain and a second curve on Y, phase on
// the second Y axis) over a decade sweep 100 Hz to 10 MHz, redrawn with
// grid, axes, tick labels, titles, legend and cursor marker. The repaint must
// fit in one frame (16 ms); autoscaling all three axes over the traces must
// take well under a millisecond.

#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "views/drawing/sheet_geometry.h"
#include "views/plot/plot_document.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kPoints = 100000;

class LoopObject : public NQResultsSource {
public:
    explicit LoopObject(NQWorkbookDocObject* member) : NQResultsSource(member, "LOOP") {
        gain = new NQRealResult(0, "LoopGain", this, -1);
        auto* range = new NQLogarithmicRange(100, 1e7, 0);
        range->Init(100, 1e7, kPoints, 0);
        gain->SetRange(range);
        gain->m_xLabel = "Frequency";
        gain->m_xUnit = "Hz";
        gain->m_yLabel = "Gain";
        gain->m_yUnit = "dB";
        gain->m_label = "Open Loop Gain and Phase";
        gain->m_secondLabel = "Gain";
        gain->m_displayFlags |= 0x20 | kPlotLegendShown;
        AddChild(gain);
        for (int k = 1; k <= 2; ++k) {
            auto* c = new NQRealResult(k, k == 1 ? "Noise" : "Phase", this, 0);
            c->m_yLabel = k == 1 ? "Noise" : "Phase";
            c->m_yUnit = k == 1 ? "dB" : "deg";
            c->m_secondLabel = c->m_yLabel;
            c->m_y2Axis = k == 2;
            gain->AddCompanion(c);
            companions[k - 1] = c;
        }
    }
    int ComputeResult(NQResult* result, int) override {
        if (result != gain) return 0;
        const NQRange* range = gain->GetRange();
        NQRealResult* curves[] = {gain, companions[0], companions[1]};
        for (NQRealResult* r : curves)
            r->m_values.dimension(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double f = range->ValueAt(i);
            const double l = std::log10(f);
            gain->m_values[i] = 80 - 40 * (l - 2);
            companions[0]->m_values[i] = -40 + 30 * std::sin(f); // a noise floor with a ripple
            companions[1]->m_values[i] = -180 + 60 * std::exp(-(l - 4.5) * (l - 4.5));
        }
        companions[0]->m_state = companions[1]->m_state = 1;
        return 1;
    }
    NQRealResult* gain = nullptr;
    NQRealResult* companions[2] = {};
};

struct Scene {
    Scene() : doc(std::make_unique<CNQWorkbookDoc>()), plot(std::make_unique<PlotDocument>()) {
        loop = new LoopObject(doc.get());
        doc->AddChild(loop);
        plot->AddResultTraces(loop->gain); // bound before the data, as in a workbook being built
        loop->MarkChanged(1);
        plot->Layout(RECT{100, -1900, 2500, -100});
        plot->EnableMarker();
        plot->Marker().SetPosition(3e4);
    }
    ~Scene() { plot.reset(); }
    std::unique_ptr<CNQWorkbookDoc> doc;
    LoopObject* loop = nullptr;
    std::unique_ptr<PlotDocument> plot;
};

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "plot_document_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

void BM_RedrawWholePlotThreeLongTraces(benchmark::State& state) {
    App();
    Scene scene;
    const SheetMapping map(110, 100);
    const QRect device = map.ToDevice(RECT{0, -2000, 2600, 0});
    QImage image(device.width() + 1, device.height() + 1, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setTransform(map.Transform());
        DrawDC dc{painter, map};
        scene.plot->DrawPlot(dc);
    }
}
BENCHMARK(BM_RedrawWholePlotThreeLongTraces)->Unit(benchmark::kMillisecond);

// The same frame without its curves: what the plot adds to the traces' cost.
void BM_RedrawPlotFrameOnly(benchmark::State& state) {
    App();
    Scene scene;
    scene.plot->HeadTrace()->m_visible = 0;
    const SheetMapping map(110, 100);
    QImage image(1200, 900, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setTransform(map.Transform());
        DrawDC dc{painter, map};
        scene.plot->DrawPlot(dc);
    }
}
BENCHMARK(BM_RedrawPlotFrameOnly)->Unit(benchmark::kMillisecond);

void BM_AutoscaleAllAxesThreeLongTraces(benchmark::State& state) {
    App();
    Scene scene;
    for (auto _ : state) {
        scene.plot->AutoScaleX();
        scene.plot->AutoScaleY();
        scene.plot->AutoScaleY2();
        benchmark::DoNotOptimize(scene.plot->m_y.m_step);
    }
}
BENCHMARK(BM_AutoscaleAllAxesThreeLongTraces)->Unit(benchmark::kMicrosecond);

} // namespace
