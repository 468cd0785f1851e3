// The canvas's repaint at its cheapest zoom and finest grid: a full-screen
// (1920 x 1080) sheet at 25 % with dots every 3 device pixels and a few
// hundred objects must repaint within one frame (16 ms).

#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/font_manager.h"
#include "views/drawing/worksheet.h"
#include "views/workbook/canvas_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <random>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "workbook_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void Fill(CNQDoc& sheet, int count) {
    std::mt19937 rng(11);
    auto x = [&] { return static_cast<std::int32_t>(rng() % 2500); };
    auto y = [&] { return -static_cast<std::int32_t>(rng() % 1800); };
    for (int i = 0; i < count; ++i) {
        if (i % 2) {
            auto* l = new DrawLine(POINT{x(), y()}, POINT{x(), y()});
            l->flags = 1 | kArrowEnd;
            sheet.AddObject(l);
        } else {
            auto* r = new NQDrawRectangle;
            const std::int32_t left = x(), top = y();
            r->SetBounds(RECT{left, top - 100, left + 150, top});
            sheet.AddObject(r);
        }
    }
}

void BM_FullScreenSheetAt25PercentFinestGrid(benchmark::State& state) {
    App();
    NQFontManager fonts;
    CNQDoc sheet;
    Fill(sheet, 300);
    CNQView canvas(&sheet);
    canvas.gridShown = 1;
    // 25 % at 110 ppi: 28 units are 3.03 device pixels, the finest grid still drawn.
    canvas.gridX = canvas.gridY = 28;
    const SheetMapping map(110, 25);
    if (28 * map.Scale() < CNQView::kMinGridPixels) state.SkipWithError("grid would not be drawn");
    QImage screen(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), Qt::white);
        canvas.PaintSheet(painter, map, screen.rect());
        painter.end();
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_FullScreenSheetAt25PercentFinestGrid)->Unit(benchmark::kMillisecond);

} // namespace
