// A worksheet plot of a loop's gain and phase painted as the canvas paints
// it, selected with the cursor marker on. QEL_PLOT_GRABS names a folder to
// save the picture in for a person to look at.

#include "views/plot/plot_doc_context.h"

#include "tests/views/plot/plot_fixtures.h"
#include "views/plot/plot_document.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int CountColour(const QImage& image, const QRect& r, QRgb colour, int tolerance = 40) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                     std::abs(qBlue(p) - qBlue(colour)) <=
                 tolerance;
        }
    return n;
}

} // namespace

TEST(PlotGrab, GainAndPhaseWithLegendAndMarkerReadOut) {
    TestWorkbook wb;
    LoopOwner* loop = wb.AddLoop(401, {{"Phase", "Phase", 1}}, false);
    loop->gain->m_displayFlags |= kPlotLegendShown;
    PlotSheetHost host(&wb);
    NQDrawOptions options;
    options.sheet = &host.sheet;
    auto* object = new PlotDocContext(options, "LOOP.LoopGain", "", 0);
    object->SetBounds(RECT{100, -100, 2000, -1200});
    host.sheet.AddObject(object);
    // As in a workbook being built: the plot is bound first, the results
    // are computed afterwards and the traces attach then.
    TestWorkbook::Compute(loop);
    PlotDocument* plot = object->Plot();
    host.selection.Select({object});
    plot->OnMenuCommand(PlotDocument::kCmdMarkerEnable, kMenuRun, nullptr);
    plot->Marker().SetPosition(3e4);
    plot->Refresh();

    const QImage image = host.Render();
    if (const char* dir = std::getenv("QEL_PLOT_GRABS"); dir && *dir)
        image.save(QString("%1/plot_worksheet.png").arg(dir));

    const QRect inside = host.map.ToDevice(RECT{plot->m_x0, plot->m_yb, plot->m_x1, plot->m_yt});
    EXPECT_GT(CountColour(image, inside, qRgb(255, 0, 0)), 100);    // gain
    EXPECT_GT(CountColour(image, inside, qRgb(0, 0, 255)), 100);    // phase on Y2
    EXPECT_GT(CountColour(image, inside, qRgb(128, 0, 0), 10), 50); // the marker line
    EXPECT_EQ(plot->m_y2Present, 1);
    EXPECT_EQ(plot->m_legend & 0xF, PlotDocument::kLegendRow);
    EXPECT_NE(plot->m_legend & PlotDocument::kLegendShownBit, 0);
    // The read-out: frequency, gain and phase with their units.
    const std::string& text = plot->Marker().m_text;
    EXPECT_NE(text.find("kHz"), std::string::npos) << text;
    EXPECT_NE(text.find("dB"), std::string::npos) << text;
    EXPECT_NE(text.find("deg"), std::string::npos) << text;
}
