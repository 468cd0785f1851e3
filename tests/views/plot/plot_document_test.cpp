#include "views/plot/plot_document.h"

#include "core/ui/in_place_editors.h"
#include "tests/views/plot/plot_fixtures.h"
#include "views/plot/axis_scale_page.h"
#include "views/plot/plot_doc_context.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <limits>

namespace {

// A plot object over most of the sheet, on a host whose sheet belongs to the workbook.
PlotDocContext* AddPlot(PlotSheetHost& host, const char* path, RECT r = RECT{200, -150, 2400, -1500}) {
    NQDrawOptions options;
    options.sheet = &host.sheet;
    auto* plot = new PlotDocContext(options, path, "", 0);
    plot->SetBounds(r);
    host.sheet.AddObject(plot);
    return plot;
}

std::vector<int> Indices(const PlotDocument& plot) {
    std::vector<int> out;
    for (const auto& t : plot.Traces())
        out.push_back(t->m_index);
    return out;
}

int DarkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// The plot as it is painted at 100 % on a 96-pixel-per-inch screen, on white.
QImage DrawnPlot(PlotDocument& plot, const SheetMapping& map, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(map.Transform());
    DrawDC dc{painter, map};
    plot.DrawPlot(dc);
    painter.end();
    return image;
}

// Runs `act` on the modal dialog as soon as it is open.
void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
    QTimer::singleShot(10, [act, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            act(w);
        } else if (triesLeft > 0) {
            WhenModal(act, triesLeft - 1);
        }
    });
}

} // namespace

TEST(PlotDocument, NamesWaitForTheSheetAndResolveInOrder) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    wb.AddLoop(11, {}, true, "NOISE");
    wb.pending = true;
    PlotSheetHost host(&wb);
    PlotDocContext* object = AddPlot(host, "LOOP.LoopGain");
    PlotDocument* plot = object->Plot();
    plot->AddTraceByName("NOISE.LoopGain", &wb);
    plot->AddTraceByName("NOWHERE.Nothing", &wb);
    EXPECT_TRUE(plot->Traces().empty());

    wb.pending = false;
    object->OnSheetReady(&host.sheet);
    ASSERT_EQ(plot->Traces().size(), 2u);
    // The first name made the primary; the second went in at the head.
    EXPECT_EQ(plot->Traces()[1]->m_result, wb.FindResultPath("LOOP.LoopGain"));
    EXPECT_EQ(plot->Traces()[1]->m_index, 0);
    EXPECT_EQ(plot->Traces()[0]->m_result, wb.FindResultPath("NOISE.LoopGain"));
    EXPECT_EQ(plot->Traces()[0]->m_index, 2);
    EXPECT_FALSE(plot->HasPendingTraces());
    EXPECT_EQ(plot->m_title, "Open Loop Gain and Phase");
}

TEST(PlotDocument, OnlyTheSecondOfTwoCompanionsDrawsOnY2) {
    TestWorkbook wb;
    wb.AddLoop(21, {{"Delay", "Delay", 0}, {"Phase", "Phase", 1}});
    PlotSheetHost host(&wb);
    PlotDocument* plot = AddPlot(host, "LOOP.LoopGain")->Plot();

    EXPECT_EQ(Indices(*plot), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(plot->m_y2Present, 1);
    EXPECT_EQ(plot->Traces()[1]->m_onY2, 0);
    EXPECT_EQ(plot->Traces()[2]->m_onY2, 1);
    // Y2 was set up from each companion in turn, the second last.
    EXPECT_EQ(plot->m_y2.m_title, "Phase");
    EXPECT_EQ(plot->Marker().m_secondTrace, plot->Traces()[2].get());
    // Colours by position in the chain.
    EXPECT_EQ(plot->Traces()[0]->m_colour, 0xffu);
    EXPECT_EQ(plot->Traces()[1]->m_colour, 0xff0000u);
    EXPECT_EQ(plot->Traces()[2]->m_colour, 0xff00u);
    // X on the decades of the sweep; Y2 round bounds over the phase alone.
    EXPECT_EQ(plot->m_x.m_logarithmic, 1);
    EXPECT_DOUBLE_EQ(plot->m_x.m_start, 100);
    EXPECT_DOUBLE_EQ(plot->m_x.m_stop, 1e7);
    EXPECT_GT(plot->m_y2.m_start, -200);
    EXPECT_LE(plot->m_y2.m_stop, -100);
}

TEST(PlotDocument, LegendIsARowForOneTraceAColumnForFourGoneWhenNarrow) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    wb.AddLoop(11, {{"A", "A", 0}, {"B", "B", 0}, {"C", "C", 0}}, true, "FOUR");

    PlotDocument one;
    one.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    EXPECT_EQ(one.m_legend & 0xF, PlotDocument::kLegendRow);

    PlotDocument plot;
    EXPECT_EQ(plot.AddResultTraces(wb.FindResultPath("FOUR.LoopGain")), 4);
    EXPECT_EQ(plot.m_legend & 0xF, PlotDocument::kLegendColumn);
    EXPECT_EQ(plot.m_legend & PlotDocument::kLegendShownBit, 0) << "no result asked for a legend";

    // A computed result whose flags ask for its legend keeps it shown once
    // its companions have attached (a study's histogram and its outside bars).
    NQResult* asking = wb.FindResultPath("FOUR.LoopGain");
    ASSERT_NE(asking->m_state, 0);
    asking->m_displayFlags |= kPlotLegendShown;
    PlotDocument shown;
    shown.AddResultTraces(asking);
    EXPECT_NE(shown.m_legend & PlotDocument::kLegendShownBit, 0);
    EXPECT_EQ(shown.m_legend & 0xF, PlotDocument::kLegendColumn);
    asking->m_displayFlags &= ~kPlotLegendShown;

    const int cw = plot.Text().Metrics(plot.m_tickFont).averageWidth;
    ASSERT_GT(cw, 0);
    // Between the axes: width - 12 cw - 2 cw.
    struct Case {
        int between;
        bool shown;
    } cases[] = {{31 * cw, true}, {30 * cw, false}};
    for (const Case& c : cases) {
        plot.m_legend |= PlotDocument::kLegendShownBit;
        plot.Layout(RECT{0, -2000, 14 * cw + c.between, 0});
        EXPECT_EQ((plot.m_legend & PlotDocument::kLegendShownBit) != 0, c.shown) << c.between / cw;
        if (c.shown) {
            EXPECT_EQ(plot.m_legendRight, 12 * cw + c.between);
            EXPECT_EQ(plot.m_x1, plot.m_legendRight - 16 * cw);
        }
    }
}

TEST(PlotDocument, SaveTraceTwiceReplacesAndASingleTraceSavesBlue) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    wb.AddLoop(11, {{"Phase", "Phase", 1}}, true, "TWO");
    PlotDocument single;
    single.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    single.OnMenuCommand(PlotDocument::kCmdSaveTrace, kMenuRun, nullptr);
    single.OnMenuCommand(PlotDocument::kCmdSaveTrace, kMenuRun, nullptr);
    EXPECT_EQ(Indices(single), (std::vector<int>{0, 100}));
    EXPECT_EQ(single.Traces()[1]->m_colour, 0xff0000u);
    EXPECT_EQ(single.m_showSavedTraces, 1);

    PlotDocument two;
    two.AddResultTraces(wb.FindResultPath("TWO.LoopGain"));
    two.OnMenuCommand(PlotDocument::kCmdSaveTrace, kMenuRun, nullptr);
    two.OnMenuCommand(PlotDocument::kCmdSaveTrace, kMenuRun, nullptr);
    EXPECT_EQ(Indices(two), (std::vector<int>{0, 1, 100, 101}));
    // Each channel c becomes c + (1275 - 5c) / 8: red 0xff -> (255, 159, 159).
    EXPECT_EQ(two.Traces()[2]->m_colour, 0x9f9fffu);
    // Blue 0xff0000 -> (159, 159, 255).
    EXPECT_EQ(two.Traces()[3]->m_colour, 0xff9f9fu);

    MenuCommandState state;
    two.OnMenuCommand(PlotDocument::kCmdSavedTrace, kMenuUpdate, &state);
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.checked);
    two.OnMenuCommand(PlotDocument::kCmdSavedTrace, kMenuRun, nullptr);
    EXPECT_EQ(two.Traces()[2]->m_shown, 0);
}

TEST(PlotDocument, LastTwiceReturnsToTheScaleBeforeTheFirst) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    PlotDocument plot;
    plot.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    MenuCommandState state;
    plot.OnMenuCommand(PlotDocument::kCmdLastScale, kMenuUpdate, &state);
    EXPECT_FALSE(state.enabled); // attaching cleared the last scales

    ASSERT_EQ(plot.m_y.SetLinearScale(4, -200, 200, 0, 0), kAxisScaleDone);
    plot.OnMenuCommand(PlotDocument::kCmdAutoY, kMenuRun, nullptr);
    EXPECT_DOUBLE_EQ(plot.m_y.m_start, -120);
    EXPECT_DOUBLE_EQ(plot.m_y.m_stop, 80);

    plot.OnMenuCommand(PlotDocument::kCmdLastScale, kMenuUpdate, &state);
    EXPECT_TRUE(state.enabled);
    plot.OnMenuCommand(PlotDocument::kCmdLastScale, kMenuRun, nullptr);
    EXPECT_DOUBLE_EQ(plot.m_y.m_start, -200);
    EXPECT_DOUBLE_EQ(plot.m_y.m_stop, 200);
    EXPECT_EQ(plot.m_y.m_divisions, 4);
    plot.OnMenuCommand(PlotDocument::kCmdLastScale, kMenuRun, nullptr);
    EXPECT_DOUBLE_EQ(plot.m_y.m_start, -120);
    EXPECT_DOUBLE_EQ(plot.m_y.m_stop, 80);
    // X went along (it was saved too) and stays on its decades.
    EXPECT_EQ(plot.m_x.m_logarithmic, 1);
    EXPECT_DOUBLE_EQ(plot.m_x.m_start, 100);
}

TEST(PlotDocument, YBeyondTheDoubleBandFallsBackToZeroToTen) {
    TestWorkbook wb;
    LoopOwner* loop = wb.AddLoop(11, {}, false);
    loop->yScale = 1e299; // 80e299 lies beyond 1e300
    TestWorkbook::Compute(loop);
    PlotDocument plot;
    plot.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    EXPECT_DOUBLE_EQ(plot.m_y.m_start, 0);
    EXPECT_DOUBLE_EQ(plot.m_y.m_stop, 10);
}

TEST(PlotDocument, APlotWithoutTracesDrawsAxesAndTitle) {
    PlotDocument plot("Empty plot");
    plot.Layout(RECT{0, -1000, 2000, 0});
    const SheetMapping map(96, 100);
    const QImage image = DrawnPlot(plot, map, QSize(800, 400));
    // The X axis line runs along the plot's bottom edge, the title above the plot.
    const QPoint axisLeft = map.ToDevice(POINT{plot.m_x0 + 50, plot.m_yb});
    EXPECT_GT(DarkPixels(image, QRect(axisLeft.x(), axisLeft.y() - 1, 20, 3)), 10);
    const QPoint title = map.ToDevice(POINT{plot.m_titleX, plot.m_titleY});
    EXPECT_GT(DarkPixels(image, QRect(title.x() - 60, title.y() - 20, 120, 20)), 20);
}

TEST(PlotDocument, MenuStatesAndRouting) {
    TestWorkbook wb;
    wb.AddLoop(11, {{"Phase", "Phase", 1}});
    PlotSheetHost host(&wb);
    PlotDocContext* object = AddPlot(host, "LOOP.LoopGain");
    std::unique_ptr<NQContextMenuHandler> handler(object->CreateContextMenuHandler(&host));
    ASSERT_NE(handler, nullptr);
    ContextMenu menu;
    handler->GetContextMenu(menu);
    ASSERT_TRUE(menu.Contains(PlotDocument::kCmdLegend));
    struct Case {
        int id;
        bool enabled;
        bool checked;
    } cases[] = {
        {PlotDocument::kCmdWhatsThis, false, false},  {PlotDocument::kCmdSolidGrid, true, false},
        {PlotDocument::kCmdSavedTrace, false, false}, {PlotDocument::kCmdComponents, false, false},
        {PlotDocument::kCmdLegend, true, false},
    };
    for (const Case& c : cases) {
        const MenuCommandState s = menu.QueryState(c.id);
        EXPECT_EQ(s.enabled, c.enabled) << c.id;
        EXPECT_EQ(s.checked, c.checked) << c.id;
    }
    host.repainted.clear();
    EXPECT_EQ(menu.Run(PlotDocument::kCmdSolidGrid), 1);
    EXPECT_EQ(object->Plot()->m_solidGrid, 1);
    EXPECT_FALSE(host.repainted.empty()); // the plot repaints its rectangle
    EXPECT_TRUE(menu.QueryState(PlotDocument::kCmdSolidGrid).checked);
    EXPECT_EQ(menu.Run(PlotDocument::kCmdLegend), 1);
    EXPECT_TRUE(menu.QueryState(PlotDocument::kCmdLegend).checked);
    // The worksheet's copy command is not the plot's.
    EXPECT_EQ(handler->OnMenuCommand(PlotDocument::kCmdCopy, kMenuRun, nullptr, nullptr), 0);
    EXPECT_EQ(handler->OnMenuCommand(PlotDocument::kCmdNoItem, kMenuRun, nullptr, nullptr), 1);
}

// Items that would do nothing in the plot's state are greyed: the second Y
// axis's autoscale without a second axis, "Disable" of a marker that is off,
// and "Load Trace", which loads nothing.
TEST(PlotDocument, ItemsThatWouldDoNothingAreGreyed) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    wb.AddLoop(11, {{"Phase", "Phase", 1}}, true, "TWO");
    PlotSheetHost host(&wb);
    PlotDocument* single = AddPlot(host, "LOOP.LoopGain")->Plot();
    PlotDocument* two = AddPlot(host, "TWO.LoopGain")->Plot();
    auto enabled = [](PlotDocument* plot, int id) {
        MenuCommandState state;
        EXPECT_EQ(plot->OnMenuCommand(id, kMenuUpdate, &state), 1);
        return state.enabled;
    };
    EXPECT_FALSE(enabled(single, PlotDocument::kCmdAutoY2));
    EXPECT_TRUE(enabled(two, PlotDocument::kCmdAutoY2));
    EXPECT_FALSE(enabled(single, PlotDocument::kCmdMarkerDisable));
    single->OnMenuCommand(PlotDocument::kCmdMarkerEnable, kMenuRun, nullptr);
    EXPECT_TRUE(enabled(single, PlotDocument::kCmdMarkerDisable));
    EXPECT_TRUE(enabled(single, PlotDocument::kCmdLoadTrace));
}

TEST(PlotDocument, AxesDialogOkSavesTheLastScalesCancelChangesNothing) {
    TestWorkbook wb;
    wb.AddLoop(11, {{"Phase", "Phase", 1}});
    PlotDocument plot;
    plot.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    plot.m_lastScaleSet[2] = 0;

    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(plot.RunAxesDialog(nullptr));
    EXPECT_EQ(plot.m_lastScaleSet[0] + plot.m_lastScaleSet[1] + plot.m_lastScaleSet[2], 0);

    int tabs = 0;
    WhenModal([&tabs](QWidget* w) {
        tabs = w->findChild<QTabWidget*>()->count();
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_TRUE(plot.RunAxesDialog(nullptr));
    EXPECT_EQ(tabs, 3); // X, Y and Y2
    EXPECT_EQ(plot.m_lastScaleSet[0] + plot.m_lastScaleSet[1] + plot.m_lastScaleSet[2], 3);
    EXPECT_EQ(plot.m_x.m_logarithmic, 1);
    EXPECT_DOUBLE_EQ(plot.m_x.m_start, 100);
    EXPECT_DOUBLE_EQ(plot.m_x.m_stop, 1e7);
    EXPECT_DOUBLE_EQ(plot.m_y.m_start, -120);
    EXPECT_DOUBLE_EQ(plot.m_y.m_stop, 80);
}

// Labels 100, 150, 200 and 250 under ticks closer than a label is wide: the
// second and the fourth would run into the ones before them and are left
// out, their ticks stay; the first and the third read on their own.
TEST(PlotDocument, XLabelsThatWouldRunTogetherAreLeftOut) {
    PlotDocument plot("Narrow");
    ASSERT_EQ(plot.m_x.SetLinearScale(3, 100, 250, 0, 0), kAxisScaleDone);
    // The plot is made as wide as puts the ticks between the two: wider
    // than half a label and a character apart, closer than a label.
    plot.Layout(RECT{0, -600, 340, 0});
    const int cw = plot.m_charWidth, w = plot.Text().TextWidth(plot.m_tickFont, "150");
    plot.Layout(RECT{0, -600, 14 * cw + 3 * (3 * w + cw) / 4, 0});
    const int spacing = plot.m_x.ToPixel(150) - plot.m_x.ToPixel(100);
    const int labelWidth = plot.Text().TextWidth(plot.m_tickFont, "150");
    ASSERT_LT(spacing, labelWidth);
    ASSERT_GT(2 * spacing, labelWidth + plot.m_charWidth);
    const SheetMapping map(96, 100);
    const QImage image = DrawnPlot(plot, map, QSize(400, 300));
    auto inkUnder = [&](double value) {
        // A box centred under the tick, within the label line, that stops a
        // pixel short of where the labels of the ticks beside it end: a
        // label left out leaves it blank whatever the font's widths, one
        // drawn fills its middle.
        const int half = spacing - labelWidth / 2;
        const QPoint top = map.ToDevice(POINT{plot.m_x.ToPixel(value) - half, plot.m_yb - 2 * plot.m_tick});
        const QPoint bottom = map.ToDevice(
            POINT{plot.m_x.ToPixel(value) + half, plot.m_yb - 2 * plot.m_tick - plot.m_lineHeight});
        return DarkPixels(image, QRect(top, bottom).adjusted(1, 0, -1, 0));
    };
    EXPECT_GT(inkUnder(100), 0);
    EXPECT_EQ(inkUnder(150), 0);
    EXPECT_GT(inkUnder(200), 0);
    EXPECT_EQ(inkUnder(250), 0);
}

// With the marker on, its read-out has a line of its own below the X axis's
// title: the two never share a line, however long the read-out grows.
TEST(PlotDocument, TheMarkerReadOutKeepsClearOfTheXTitle) {
    TestWorkbook wb;
    wb.AddLoop(51, {{"Phase", "Phase", 1}});
    PlotSheetHost host(&wb);
    PlotDocContext* object = AddPlot(host, "LOOP.LoopGain");
    PlotDocument* plot = object->Plot();
    const RECT bounds = NormalizeRect(object->GetBounds());
    std::unique_ptr<NQContextMenuHandler> menu(object->CreateContextMenuHandler(&host));
    menu->OnMenuCommand(PlotDocument::kCmdMarkerEnable, kMenuRun, nullptr, nullptr);
    const int lh = plot->m_lineHeight;
    // Tick labels, then the title, then the read-out, each a line, all
    // inside the plot object.
    EXPECT_EQ(plot->m_x.m_titleY, plot->m_yb - 2 * plot->m_tick - lh);
    EXPECT_EQ(plot->Marker().m_readOutY, plot->m_x.m_titleY - lh);
    EXPECT_GE(plot->Marker().m_readOutY - lh, bounds.top);
    menu.reset();
    std::unique_ptr<NQContextMenuHandler> again(object->CreateContextMenuHandler(&host));
    again->OnMenuCommand(PlotDocument::kCmdMarkerDisable, kMenuRun, nullptr, nullptr);
    // Without the marker the plot takes the line back.
    EXPECT_EQ(plot->m_yb, bounds.top + 3 * lh);
}

// The axis dialog moves the X axis under a selected plot: the marker's drag
// handle moves with the marker's line.
TEST(PlotDocument, TheMarkerHandleFollowsItsLineAfterTheAxisDialog) {
    TestWorkbook wb;
    wb.AddLoop(51, {});
    PlotSheetHost host(&wb);
    PlotDocContext* object = AddPlot(host, "LOOP.LoopGain");
    PlotDocument* plot = object->Plot();
    host.selection.Select({object});
    std::unique_ptr<NQContextMenuHandler> menu(object->CreateContextMenuHandler(&host));
    menu->OnMenuCommand(PlotDocument::kCmdMarkerEnable, kMenuRun, nullptr, nullptr);
    SelectHandle* handle = host.selection.handles.head;
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->id, PlotDocContext::kMarkerHandleId);
    const POINT before{plot->Marker().m_lineX, plot->m_yb};
    ASSERT_NE(handle->HitTest(before), 0);

    WhenModal([](QWidget* w) {
        QWidget* first = w->findChild<QTabWidget*>()->widget(0);
        auto* x = qobject_cast<AxisScalePPage*>(first) ? qobject_cast<AxisScalePPage*>(first)
                                                       : first->findChild<AxisScalePPage*>();
        ASSERT_NE(x, nullptr);
        x->Edit(AxisScalePPage::kStart)->setText("10kHz");
        EXPECT_TRUE(x->Edit(AxisScalePPage::kStart)->Commit());
        static_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(plot->RunAxesDialog(nullptr));
    ASSERT_DOUBLE_EQ(plot->m_x.m_start, 1e4);
    const POINT after{plot->Marker().m_lineX, plot->m_yb};
    ASSERT_GT(std::abs(after.x - before.x), 100);
    EXPECT_NE(handle->HitTest(after), 0);
    EXPECT_EQ(handle->HitTest(before), 0);
}

// A histogram's later bars (the samples outside a limit, a share of all of
// them) stand in front of the first curve's bars, each set in its own colour.
TEST(PlotDocument, LaterBarsStandInFrontOfTheFirstCurvesBars) {
    TestWorkbook wb;
    LoopOwner* loop = wb.AddLoop(3, {{"Outside", "Percentage", 0}}, false);
    // Bins from 1 to 2 and 2 to 3: all samples 10 % in each, those of the second outside.
    auto bars = [](NQRealResult* r, std::vector<double> percent) {
        r->SetRange(new NQLinearRange(1, 3, 3));
        r->m_values.dimension(3);
        for (int i = 0; i < 3; ++i)
            r->m_values[i] = percent[static_cast<std::size_t>(i)];
        r->m_displayFlags = (r->m_displayFlags & ~kPlotXLogarithmic) | kPlotBars | kPlotNoLines;
        r->m_state = 1;
    };
    bars(loop->gain, {10, 10, 0});
    bars(loop->companions[0], {0, 10, 0});
    PlotDocument plot("Histogram");
    plot.AddResultTraces(loop->gain);
    ASSERT_EQ(plot.Traces().size(), 2u);
    ASSERT_EQ(plot.m_x.SetLinearScale(2, 1, 3, 0, 0), kAxisScaleDone);
    ASSERT_EQ(plot.m_y.SetLinearScale(2, 0, 20, 0, 0), kAxisScaleDone);
    plot.Layout(RECT{0, -600, 800, 0});
    const SheetMapping map(96, 100);
    const QImage image = DrawnPlot(plot, map, QSize(900, 700));
    auto colourAt = [&](double x, double y) {
        return QColor(image.pixel(map.ToDevice(POINT{plot.m_x.ToPixel(x), plot.m_y.ToPixel(y)})));
    };
    const QColor inside = colourAt(1.5, 5);
    const QColor outside = colourAt(2.5, 5);
    EXPECT_GT(inside.red(), inside.blue()) << inside.name().toStdString();
    EXPECT_GT(outside.blue(), outside.red()) << outside.name().toStdString();
}
