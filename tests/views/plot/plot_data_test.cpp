// A plot's curves out as a table and back in: Export Data writes what a
// batch run's export of the same result writes, and a loaded table draws the
// same points bit for bit.

#include "views/plot/plot_data.h"

#include "core/network/result_trace.h"
#include "tests/views/plot/plot_fixtures.h"
#include "views/plot/plot_document.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(PlotData, APlotsCurvesAreTheTableOfItsResult) {
    TestWorkbook wb;
    wb.AddLoop(21, {{"Phase", "Phase", 1}}, true, "TWO");
    PlotDocument plot;
    NQResult* gain = wb.FindResultPath("TWO.LoopGain");
    ASSERT_NE(gain, nullptr);
    plot.AddResultTraces(gain);
    const std::vector<TraceData> shown = PlotTraceData(plot);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "Gain");
    EXPECT_EQ(shown[0].unit, "dB");
    EXPECT_EQ(shown[0].xName, "Frequency");
    EXPECT_EQ(shown[0].xUnit, "Hz");
    EXPECT_EQ(shown[1].name, "Phase");
    EXPECT_EQ(shown[1].unit, "deg");
    EXPECT_EQ(shown[0].x.size(), 21u);
    // The same table a batch run writes for the result.
    EXPECT_EQ(FormatTraceTable(shown, ','), FormatTraceTable(ResultTraces(*gain), ','));

    // A saved copy is a curve of its own.
    plot.SaveTraces();
    const std::vector<TraceData> withSaved = PlotTraceData(plot);
    ASSERT_EQ(withSaved.size(), 4u);
    EXPECT_EQ(withSaved[2].name, "Gain (saved)");
    EXPECT_TRUE(SameBits(withSaved[2].y, shown[0].y));
}

TEST(PlotData, ALoadedTableDrawsItsPointsBitForBitAsAnOverlay) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    PlotDocument plot;
    plot.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    std::vector<TraceData> measured = {
        {"Measured", "dB", "Frequency", "Hz", {150, 1.5e3, 15e3, 0.1 + 2e5}, {71.3, 1.0 / 3.0, -12.25, -40}}};
    std::vector<TraceData> read;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(FormatTraceTable(measured, ','), read, error)) << error.reason;
    EXPECT_EQ(plot.AddLoadedTraces(read, "bench"), 1);
    EXPECT_EQ(plot.m_showSavedTraces, 1);
    const std::vector<TraceData> shown = PlotTraceData(plot);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].name, "bench");
    EXPECT_TRUE(SameBits(shown[1].x, measured[0].x));
    EXPECT_TRUE(SameBits(shown[1].y, measured[0].y));
    // Loaded curves are overlays: "SaveTrace" copies only the live curve.
    plot.SaveTraces();
    EXPECT_EQ(PlotTraceData(plot).size(), 3u);
    int loaded = 0;
    for (const auto& t : plot.Traces())
        if (t->m_label == "bench") {
            ++loaded;
            EXPECT_NE(t->m_traceFlags & kTraceNotSaved, 0);
        }
    EXPECT_EQ(loaded, 1);
}

// A measured curve over a plot of five model curves (a phase noise and its
// sources) is drawn in a colour none of them has; one in the second axis's
// unit is drawn against that axis.
TEST(PlotData, ALoadedCurveStandsApartAndKeepsToTheAxisOfItsUnit) {
    TestWorkbook wb;
    wb.AddLoop(11, {{"VCO", "Noise", 0}, {"Ref", "Noise", 0}, {"Chip", "Noise", 0}, {"Phase", "Phase", 1}});
    PlotDocument plot;
    plot.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    const std::vector<TraceData> model = PlotTraceData(plot);
    ASSERT_EQ(model.size(), 5u);
    std::vector<TraceData> measured = {
        {"Measured", model[0].unit, "Frequency", "Hz", model[0].x, model[0].y},
        {"Measured phase", model[4].unit, "Frequency", "Hz", model[4].x, model[4].y}};
    ASSERT_EQ(plot.AddLoadedTraces(measured, "bench"), 2);
    std::vector<PlotColour> colours;
    for (const auto& t : plot.Traces())
        colours.push_back(t->m_colour);
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(std::adjacent_find(colours.begin(), colours.end()), colours.end());
    const std::vector<TraceData> shown = PlotTraceData(plot);
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[5].unit, model[0].unit);
    EXPECT_EQ(shown[6].unit, model[4].unit);
    EXPECT_NE(shown[5].unit, shown[6].unit);
}

// A table that cannot be read is refused with one message naming the file,
// the line and the reason (a first line of more columns than a table holds
// before the rest is read); the plot keeps what it drew. A table that
// cannot be written is refused with the system's reason.
TEST(PlotData, ABadTableIsRefusedInOneMessageAndThePlotStaysAsItWas) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    PlotDocument plot;
    plot.AddResultTraces(wb.FindResultPath("LOOP.LoopGain"));
    QTemporaryDir dir;
    std::string wide = "x";
    for (int c = 1; c <= 1000; ++c)
        wide += ",y" + std::to_string(c);
    const struct {
        const char* name;
        std::string text;
        const char* said;
    } cases[] = {
        {"measured.csv", "Offset (Hz),Noise (dBc/Hz)\n1000,-80\n1e4,-9O\n",
         ", line 3: \"-9O\" is not a number"},
        {"wide.csv", wide + "\n", ", line 1: more than 1000 columns"},
    };
    std::vector<std::string> shown;
    std::function<void()> answer = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown.push_back(box->text().toStdString());
            box->accept();
        } else {
            QTimer::singleShot(10, answer);
        }
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        std::ofstream(path.toStdString()) << c.text;
        SetPlotFileChooser(
            [&](QWidget*, bool, const QString&, const QString&, const QString&) { return path; });
        shown.clear();
        QTimer::singleShot(10, answer);
        EXPECT_FALSE(plot.LoadTrace());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "Cannot load " + path.toStdString() + c.said);
        EXPECT_EQ(plot.Traces().size(), 1u);
        EXPECT_EQ(plot.m_showSavedTraces, 0);
    }
    const QString nowhere = dir.filePath(QStringLiteral("missing/gain.csv"));
    SetPlotFileChooser(
        [&](QWidget*, bool, const QString&, const QString&, const QString&) { return nowhere; });
    shown.clear();
    QTimer::singleShot(10, answer);
    EXPECT_FALSE(plot.ExportData());
    SetPlotFileChooser({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Cannot write the file " + nowhere.toStdString() + ": No such file or directory");
}

} // namespace
