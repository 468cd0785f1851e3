#include "views/plot/plot_trace.h"

#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "tests/views/plot/recording_plot_device.h"
#include "views/plot/plot_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A design object with one curve: gain over a linear range of n points,
// computed from a list the test sets.
class CurveOwner : public NQResultsSource {
public:
    explicit CurveOwner(NQWorkbookDocObject* member) : NQResultsSource(member, "LINK") {
        curve = new NQRealResult(0, "Gain", this, -1);
        curve->SetRange(new NQLinearRange(0, 4, 5));
        AddChild(curve);
    }
    int ComputeResult(NQResult* result, int) override {
        if (values.empty()) return 0;
        Vector<double>& v = *result->GetValues(0);
        v.dimension(static_cast<int>(values.size()));
        for (int i = 0; i < v.count; ++i)
            v[i] = values[i];
        return 1;
    }
    std::vector<double> values;
    NQRealResult* curve = nullptr;
};

class RecordingHost : public IPlotTraceHost {
public:
    void SetTitle(const std::string& t) override { calls.push_back("title " + t); }
    void SetPlotShown(bool shown) override { calls.push_back(shown ? "shown" : "hidden"); }
    void AttachPrimaryTrace(NQPlotTrace*) override { calls.push_back("attach 0"); }
    void AttachY2Trace(NQPlotTrace*) override { calls.push_back("attach 1"); }
    void UpdatePrimaryScale(NQPlotTrace*) override { calls.push_back("rescale 0"); }
    void UpdateY2Scale(NQPlotTrace*) override { calls.push_back("rescale 1"); }
    void TraceChanged(NQPlotTrace*) override { calls.push_back("changed"); }
    std::vector<std::string> calls;
};

// Axes over 0..100 on both coordinates, one unit per value unit.
struct Axes {
    Axes() {
        x.SetLinearScale(10, 0, 100, 0, 0);
        x.SetPixelRange(0, 100);
        y.SetLinearScale(10, 0, 100, 0, 0);
        y.SetPixelRange(0, 100);
        y2 = y;
    }
    RectPlotAxis x, y, y2;
};

// A trace bound to nothing, holding the given values over the range.
std::unique_ptr<NQPlotTrace> Trace(std::vector<double> values, NQRange* range) {
    auto t = std::make_unique<NQPlotTrace>();
    t->m_values.dimension(static_cast<int>(values.size()));
    for (int i = 0; i < t->m_values.count; ++i)
        t->m_values[i] = values[i];
    t->SetRange(range);
    t->m_hasData = 1;
    return t;
}

RecordingPlotDevice Draw(const NQPlotTrace& t, const Axes& axes = Axes()) {
    RecordingPlotDevice device;
    ClippedDC dc(&device, -1000, -1000, 1000, 1000);
    t.Draw(dc, axes.x, axes.y, axes.y2);
    return device;
}

class PlotTraceBinding : public ::testing::Test {
protected:
    void SetUp() override {
        doc = std::make_unique<CNQWorkbookDoc>();
        owner = new CurveOwner(doc.get());
        doc->AddChild(owner);
        trace.m_host = &host;
    }
    std::unique_ptr<CNQWorkbookDoc> doc;
    CurveOwner* owner = nullptr;
    RecordingHost host;
    NQPlotTrace trace; // destroyed before the result it follows
};

} // namespace

TEST_F(PlotTraceBinding, TheFirstDataAttachesLaterDataRescales) {
    NQRealResult* r = owner->curve;
    r->m_secondLabel = "Loop gain";
    trace.SetResult(r);
    EXPECT_EQ(trace.m_label, "Loop gain");
    EXPECT_EQ(trace.m_visible, 0);
    EXPECT_TRUE(host.calls.empty()); // bound, not attached

    owner->values = {1, 2, 3, 4, 5};
    owner->MarkChanged(1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"shown", "attach 0", "changed"}));
    EXPECT_EQ(trace.m_visible, 1);
    EXPECT_EQ(trace.m_values.count, 5);
    ASSERT_NE(trace.Range(), nullptr);
    EXPECT_EQ(trace.Range()->GetCount(), 5);

    host.calls.clear();
    owner->values = {5, 4, 3, 2, 1};
    owner->MarkChanged(1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"shown", "rescale 0", "changed"}));
    EXPECT_EQ(trace.m_values[0], 5);

    // Re-attaching results attach at every recalculation, titles follow.
    host.calls.clear();
    r->m_displayFlags |= kPlotReattach | kPlotTitleFromResult;
    r->m_label = "Open-loop gain";
    owner->MarkChanged(1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"title Open-loop gain", "shown", "attach 0", "changed"}));
}

TEST_F(PlotTraceBinding, ModesComeFromTheResultFlags) {
    NQRealResult* r = owner->curve;
    r->m_displayFlags |= kPlotNoLines | kPlotStems | kPlotSpecialDisplay | kPlotTraceHidden;
    r->m_plotParameter = 3;
    r->m_y2Axis = 1;
    owner->values = {1, 2};
    owner->MarkChanged(1);
    trace.m_index = 1;
    trace.SetResult(r);               // holds data already: recalculates at once
    EXPECT_EQ(trace.m_label, "Gain"); // no legend label: the name
    EXPECT_EQ(trace.m_onY2, 1);
    EXPECT_EQ(trace.m_lines, 0);
    EXPECT_EQ(trace.m_stems, 1);
    EXPECT_EQ(trace.m_specialKind, 3);
    EXPECT_EQ(trace.m_colour, NQPlotTrace::kSpecialColour);
    EXPECT_EQ(trace.m_traceFlags, kTraceNoAutoscale | kTraceNotSaved);
    EXPECT_EQ(trace.m_visible, 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"rescale 1", "changed"}));
}

TEST(PlotTraceDrawing, LinesUseTheCommonPointsAndBreakAtGaps) {
    // Six values over five points: the last value has no point.
    auto t = Trace({10, 20, kNaN, 40, 50, 60}, new NQLinearRange(0, 40, 5));
    const RecordingPlotDevice d = Draw(*t);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"M 0 10", "L 10 20", "M 30 40", "L 40 50"}));
    // Fewer values than points: the points that have one.
    auto shorter = Trace({10, 20}, new NQLinearRange(0, 40, 5));
    EXPECT_EQ(Draw(*shorter).calls, (std::vector<std::string>{"M 0 10", "L 10 20"}));
}

TEST(PlotTraceDrawing, HugeValuesStayInTheCoordinateBand) {
    auto t = Trace({10, 1e300, 10}, new NQLinearRange(0, 20, 3));
    const RecordingPlotDevice d = Draw(*t);
    // Out through the top of the clip rectangle and back in.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"M 0 10", "L 0 1000", "M 20 1000", "L 20 10"}));
}

TEST(PlotTraceDrawing, StemsStaircaseAndMarkers) {
    auto t = Trace({10, 30, 20}, new NQLinearRange(0, 20, 3));
    t->m_lines = 0;
    t->m_stems = 1;
    Axes axes;
    axes.y.SetPixelRange(5, 105); // stems rise from the axis start
    EXPECT_EQ(Draw(*t, axes).calls,
              (std::vector<std::string>{"M 0 5", "L 0 15", "M 10 5", "L 10 35", "M 20 5", "L 20 25"}));
    t->m_stems = 0;
    t->m_staircase = 1;
    EXPECT_EQ(Draw(*t).calls,
              (std::vector<std::string>{"M 0 10", "L 10 10", "L 10 30", "L 20 30", "L 20 20"}));
    t->m_staircase = 0;
    t->m_pointMarkers = 1;
    EXPECT_EQ(Draw(*t).calls, (std::vector<std::string>{"K 0 10", "K 10 30", "K 20 20"}));
}

TEST(PlotTraceDrawing, BarsOnlyOverALinearRange) {
    auto t = Trace({10, 30, 20}, new NQLinearRange(0, 20, 3));
    t->m_lines = 0;
    t->m_bars = 1;
    // Each bar spans from the previous point to this one at the previous value.
    EXPECT_EQ(Draw(*t).calls, (std::vector<std::string>{"R 0 0 10 10", "R 10 0 20 30"}));
    auto log = Trace({10, 30, 20}, new NQLogarithmicRange(1, 100, 1));
    log->m_lines = 0;
    log->m_bars = 1;
    EXPECT_EQ(Draw(*log).Count('R'), 0);
}

TEST(PlotTraceDrawing, SegmentRunsDrawAtMostOneHundredCurves) {
    struct Case {
        int values, points, stride, curves;
    };
    const Case cases[] = {{1000, 10, 10, 99}, {5000, 10, 10, 100}, {5, 10, 10, 0}};
    for (const Case& c : cases) {
        auto t = Trace(std::vector<double>(c.values, 1.0), new NQLinearRange(0, 9, c.points));
        t->m_lines = 0;
        t->m_segmentStride = c.stride;
        EXPECT_EQ(Draw(*t).Count('M'), c.curves) << c.values;
    }
}

TEST(PlotTraceDrawing, SpecialKindsReadOnlyWholeGroups) {
    struct Case {
        int kind;
        std::vector<double> values;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        // level steps: (x, in, out) triples, an incomplete last one ignored
        {1, {0, 10, 20, 10, 20, 30, 20, 30, 40, 99}, {"M 0 20", "L 10 20", "L 10 30", "L 20 30"}},
        // corner marks need both corners (values 1, 2, 4 and 5)
        {2, {0, 10, 20, 0, 40}, {}},
        {2, {0, 10, 20, 0, 40, 50, 0}, {"P -10 10 20 10 20 40", "P 70 50 40 50 40 80"}},
        // (x1, x2) pairs of full-height lines, an incomplete last one ignored
        {3, {10, 20, 30}, {"M 10 0", "L 10 100", "M 20 0", "L 20 100"}},
    };
    for (const Case& c : cases) {
        auto t = Trace(c.values, nullptr);
        t->m_lines = 0;
        t->m_specialKind = c.kind;
        EXPECT_EQ(Draw(*t).calls, c.drawn) << "kind " << c.kind << ", " << c.values.size() << " values";
    }
}

TEST(PlotTraceDrawing, NothingWithoutDataOrWhileHidden) {
    auto t = Trace({1, 2}, new NQLinearRange(0, 1, 2));
    t->m_shown = 0;
    EXPECT_TRUE(Draw(*t).calls.empty());
    t->m_shown = 1;
    t->m_hasData = 0;
    EXPECT_TRUE(Draw(*t).calls.empty());
}

TEST(PlotTraceValues, InterpolationHoldsAtTheLastPointAndOnStaircases) {
    auto t = Trace({0, 10, 20, 30, 40, 99}, new NQLinearRange(0, 4, 5));
    struct Case {
        double x;
        bool staircase;
        double value;
        int index;
    };
    const Case cases[] = {
        {1.5, false, 15, 1}, {1.5, true, 10, 1}, {4, false, 40, 3}, // the sixth value has no point
        {9, false, 40, 3},                                          // beyond the range: the stop
        {9, true, 40, 3},    {-1, false, 0, 0},
    };
    for (const Case& c : cases) {
        t->m_staircase = c.staircase;
        double value = 0;
        int index = -1;
        ASSERT_TRUE(t->ValueAtInterpolated(c.x, value, index)) << c.x;
        EXPECT_DOUBLE_EQ(value, c.value) << c.x;
        EXPECT_EQ(index, c.index) << c.x;
    }
    double x = 2.4;
    int index = 0;
    double value = 0;
    ASSERT_TRUE(t->ValueAtNearest(x, index, value));
    EXPECT_EQ(x, 2); // moved onto the sample
    EXPECT_EQ(value, 20);
    // Fewer values than points: the last value holds from its point on.
    auto shorter = Trace({0, 10, 20}, new NQLinearRange(0, 4, 5));
    ASSERT_TRUE(shorter->ValueAtInterpolated(3.5, value, index));
    EXPECT_EQ(value, 20);
    EXPECT_EQ(index, 2);
    x = 3.9;
    ASSERT_TRUE(shorter->ValueAtNearest(x, index, value));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(value, 20);
    auto noRange = Trace({1, 2}, nullptr);
    EXPECT_FALSE(noRange->ValueAtInterpolated(0, value, index));
    EXPECT_FALSE(noRange->ValueAtNearest(x, index, value));
}

TEST(PlotTraceValues, ExtentsSkipValuesThatAreNotFinite) {
    auto t = Trace({3, kNaN, -2, std::numeric_limits<double>::infinity(), 7}, new NQLinearRange(10, 50, 5));
    double min = 1.5e308, max = -1.5e308;
    ASSERT_TRUE(t->GetYExtent(min, max));
    EXPECT_EQ(min, -2);
    EXPECT_EQ(max, 7);
    min = 1.5e308, max = -1.5e308;
    ASSERT_TRUE(t->GetXExtent(min, max));
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 50);
    auto empty = Trace({}, new NQLinearRange(10, 50, 5));
    EXPECT_FALSE(empty->GetYExtent(min, max));
    EXPECT_FALSE(empty->GetXExtent(min, max));
    auto gaps = Trace({kNaN, kNaN}, new NQLinearRange(10, 50, 2));
    EXPECT_FALSE(gaps->GetYExtent(min, max));
}

// A level line (a limit mask) offers the plot's autoscale the points and
// levels it draws: the first triple's level in and the last one's level out
// are not drawn (their writer leaves 0 there), nor is an incomplete triple.
TEST(PlotTraceValues, ALevelLineOffersTheLevelsItDraws) {
    struct Case {
        std::vector<double> values;
        bool any;
        double xMin, xMax, yMin, yMax;
    };
    const Case cases[] = {
        // 8 across -50 .. 50: the zeros at either end are no level.
        {{-50, 0, 8, 50, 8, 0}, true, -50, 50, 8, 8},
        // a step from -30 up to -10 at x = 0, then an incomplete triple
        {{-50, 0, -30, 0, -30, -10, 50, -10, 0, 99}, true, -50, 50, -30, -10},
        // a level that is not finite is skipped
        {{-50, 0, kNaN, 0, kNaN, -20, 50, -20, 0}, true, 0, 50, -20, -20},
        // one triple draws nothing
        {{-50, 0, 8}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        auto t = Trace(c.values, nullptr);
        t->m_specialKind = 1;
        double yMin = 1.5e308, yMax = -1.5e308, xMin = 1.5e308, xMax = -1.5e308;
        EXPECT_EQ(t->GetYExtent(yMin, yMax), c.any);
        EXPECT_EQ(t->GetXExtent(xMin, xMax), c.any);
        if (!c.any) continue;
        EXPECT_EQ(yMin, c.yMin);
        EXPECT_EQ(yMax, c.yMax);
        EXPECT_EQ(xMin, c.xMin);
        EXPECT_EQ(xMax, c.xMax);
    }
}

TEST(PlotTraceValues, SavedCopiesAreBlueOrLighter) {
    auto t = Trace({1, 2}, new NQLinearRange(0, 1, 2));
    t->m_colour = 0xff; // red
    t->m_index = 2;
    auto only = t->MakeSavedCopy(true);
    EXPECT_EQ(only->m_colour, 0xff0000u);
    EXPECT_EQ(only->m_index, 102);
    ASSERT_NE(only->Range(), t->Range());
    EXPECT_EQ(only->Range()->GetCount(), 2);
    EXPECT_EQ(only->m_result, nullptr);
    // each channel c moves to c + (1275 - 5c)/8: 255 stays, 0 becomes 159
    EXPECT_EQ(t->MakeSavedCopy(false)->m_colour, 0x9f9fffu);
}
