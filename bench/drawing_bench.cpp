// A worksheet of 1000 mixed drawing objects: one full repaint at 100 % (the
// budget is one frame, 16 ms) and the hit search behind every click.

#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/font_manager.h"
#include "views/drawing/worksheet.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// The QT_QPA_PLATFORM variable is set on every call, but only the first call constructs the static
// application, so only the value set then selects the platform plugin.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "drawing_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

// Lines with arrows, polylines, rectangles, texts and dots spread over the sheet.
void Fill(CNQDoc& sheet, int count) {
    // The fixed seed builds the same sheet on every run; x falls in 0..2499 and y in -1799..0, so
    // every object lies at or below the origin.
    std::mt19937 rng(7);
    auto x = [&] { return static_cast<std::int32_t>(rng() % 2500); };
    auto y = [&] { return -static_cast<std::int32_t>(rng() % 1800); };
    for (int i = 0; i < count; ++i) {
        // The kind follows i % 5, so 1000 objects give 200 of each kind.
        switch (i % 5) {
        case 0: {
            auto* l = new DrawLine(POINT{x(), y()}, POINT{x(), y()});
            // Case 0 runs for i = 0, 5, 10 and so on, so the start arrow alternates: i = 0 has
            // none, i = 5 has one.
            l->flags = 1 | kArrowEnd | (i % 2 ? kArrowStart : 0);
            sheet.AddObject(l);
            break;
        }
        case 1: {
            auto* p = new DrawPolyLine;
            // Six points, each 40 to the right of the last and 0..79 below the start's y.
            p->points.dimension(6);
            p->count = 6;
            const POINT start{x(), y()};
            for (int k = 0; k < 6; ++k)
                p->points[k] = POINT{start.x + 40 * k, start.y - static_cast<std::int32_t>(rng() % 80)};
            p->RecalcBounds();
            sheet.AddObject(p);
            break;
        }
        case 2: {
            auto* r = new NQDrawRectangle;
            const POINT a{x(), y()};
            // The rectangle is 100..399 wide and always 80 tall, extending downward from a.
            r->SetBounds(RECT{a.x, a.y, a.x + 100 + static_cast<std::int32_t>(rng() % 300), a.y - 80});
            r->penStyle = i % 3;
            sheet.AddObject(r);
            break;
        }
        case 3: {
            auto* t = new NQDrawText;
            t->anchor = POINT{x(), y()};
            // Case 3 runs for i = 3, 8, 13 and so on, so the two-line CRLF text and the
            // single-line text alternate.
            t->text = i % 2 ? "Sensitivity -104 dBm" : "Link margin\r\n12.5 dB";
            t->flags = kTextLeft | kTextBottom | kTextMeasure | (i % 2 ? kTextSingleLine : 0);
            // Case 3 always has i % 5 == 3, so every text gets font id 3.
            t->SetFontId(i % 5);
            sheet.AddObject(t);
            break;
        }
        default: {
            NQDrawOptions options;
            auto* d = new DrawDot(options);
            d->centre = POINT{x(), y()};
            d->RecalcBounds();
            sheet.AddObject(d);
            break;
        }
        }
    }
}

void BM_RepaintSheet(benchmark::State& state) {
    App();
    NQFontManager fonts;
    CNQDoc sheet;
    Fill(sheet, 1000);
    const SheetMapping map(110, 100);
    const QRect device = map.ToDevice(RECT{0, -CNQDoc::kHeight, CNQDoc::kWidth, 0});
    // The extra pixel on each side leaves room for the sheet's far right and bottom edges.
    QImage image(device.size() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clearing before each paint makes every iteration draw onto a blank image.
        image.fill(Qt::white);
        QPainter p(&image);
        p.setTransform(map.Transform());
        DrawDC dc{p, map};
        sheet.DrawObjects(dc, false);
        // Ending the painter finishes the paint before the pixel buffer is handed to
        // DoNotOptimize.
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RepaintSheet)->Unit(benchmark::kMillisecond);

void BM_FindObjectAt(benchmark::State& state) {
    App();
    NQFontManager fonts;
    CNQDoc sheet;
    Fill(sheet, 1000);
    // A point off the sheet: every object is tested.
    const POINT miss{5000, 5000};
    for (auto _ : state)
        benchmark::DoNotOptimize(sheet.FindObjectAt(miss, 5));
}
// A full scan takes microseconds, not milliseconds, so the benchmark reports in microseconds.
BENCHMARK(BM_FindObjectAt)->Unit(benchmark::kMicrosecond);

} // namespace
