/*
 * Tests the rectangular plot axis. The cases cover autoscaling data ranges to round linear or
 * decade bounds, explicit linear and log scales with the error codes that refuse them, and pixel
 * mapping both ways. They also cover axis text with SI prefixes, label decimals, limits on tick
 * walks, and the AxisScale record's Normalize repair. Settings go in through SetLinearScale,
 * SetLogScale, AutoScale or SetScale. The tests then read the results from fields, tick lists and
 * formatted labels.
 */
#include "views/plot/plot_axis.h"

#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a linear axis by division count, with centre mode and minor tics both zero.
RectPlotAxis LinearAxis(double start, double stop, int divisions, const char* unit = "") {
    RectPlotAxis axis;
    axis.m_unit = unit;
    axis.SetLinearScale(divisions, start, stop, 0, 0);
    return axis;
}

} // namespace

TEST(PlotAxisAutoscale, LinearAndLogarithmicBoundsAreRound) {
    struct Case {
        bool log;
        double min, max;
        double start, stop, step;
        int divisions, minorTics;
    };
    // First case: 0.3..7.2 rounds out to 0..8 with step 1 in eight divisions.
    const Case cases[] = {
        {false, 0.3, 7.2, 0, 8, 1, 8, 0},
        {false, 5, 5, 2.5, 7.5, 0.5, 10, 0}, // a constant: ±5 tenths of it
        {false, 0, 0, -5, 5, 1, 10, 0},
        {false, 0, 2e6, 0, 2e6, 2e5, 10, 0},
        {false, -1e308, 1e308, 0, 10, 1, 10, 0}, // a span beyond any double: 0..10
        {true, 20, 20000, 10, 1e5, 0, 4, 3},
        {true, 1, 1, 0.1, 10, 0, 2, 9},
        {true, 100, 1e7, 100, 1e7, 0, 5, 0},
        {true, -5, 0, 1, 10, 0, 1, 9}, // nothing positive: one decade from 1
    };
    for (const Case& c : cases) {
        RectPlotAxis axis;
        // Autoscale starts off, so the later check shows that AutoScale turns it on.
        axis.m_autoscale = 0;
        if (c.log) axis.SetLogarithmic();
        ASSERT_TRUE(axis.AutoScale(c.min, c.max, 0));
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        EXPECT_DOUBLE_EQ(axis.m_start, c.start);
        EXPECT_DOUBLE_EQ(axis.m_stop, c.stop);
        if (!c.log) {
            EXPECT_DOUBLE_EQ(axis.m_step, c.step);
        }
        EXPECT_EQ(axis.m_divisions, c.divisions);
        EXPECT_EQ(axis.m_minorTics, c.minorTics);
        EXPECT_EQ(axis.m_autoscale, 1);
        // The major ticks include both ends, so there are divisions + 1 of them.
        EXPECT_EQ(static_cast<int>(axis.MajorTicks().size()), c.divisions + 1);
    }
}

TEST(PlotAxisAutoscale, ALargerPreferredStepCentresFourSteps) {
    RectPlotAxis axis;
    axis.AutoScale(0, 1, 10); // nice step 0.1, the result prefers 10 dB
    EXPECT_DOUBLE_EQ(axis.m_step, 10);
    EXPECT_DOUBLE_EQ(axis.m_start, -20);
    EXPECT_DOUBLE_EQ(axis.m_stop, 30);
    // (30 - (-20)) / 10 gives the five divisions.
    EXPECT_EQ(axis.m_divisions, 5);
}

TEST(PlotAxisAutoscale, LogarithmicMinorTicksFollowTheDecades) {
    RectPlotAxis axis;
    axis.SetLogarithmic();
    axis.AutoScale(20, 20000, 0); // 10..1e5, 3 per decade: 2 and 5 of each decade
    const Vector<double>& m = axis.MinorTicks();
    // Four decades with two minor ticks each make 8.
    ASSERT_EQ(m.count, 8);
    EXPECT_DOUBLE_EQ(m[0], 20);
    EXPECT_DOUBLE_EQ(m[1], 50);
    EXPECT_DOUBLE_EQ(m[7], 50000);
    axis.AutoScale(1, 1, 0); // 0.1..10, 9 per decade: 2..9 of each
    // Two decades with eight lines each (2..9) make 16, the last one being 9.
    ASSERT_EQ(axis.MinorTicks().count, 16);
    EXPECT_DOUBLE_EQ(axis.MinorTicks()[15], 9);
    // A linear scale clears the list, so no stale decade lines are drawn.
    ASSERT_EQ(axis.SetLinearScale(10, 0, 10, 0, 3), kAxisScaleDone);
    EXPECT_EQ(axis.MinorTicks().count, 0);
    EXPECT_EQ(axis.m_minorTics, 3);
}

TEST(PlotAxisScale, LinearPixelsAndValuesMapBothWays) {
    RectPlotAxis axis = LinearAxis(0, 8, 8);
    axis.SetPixelRange(1000, 1800);
    // 800 pixels over 8 units is 100 pixels per unit.
    EXPECT_EQ(axis.ToPixel(0), 1000);
    EXPECT_EQ(axis.ToPixel(8), 1800);
    EXPECT_EQ(axis.ToPixel(2.999), 1299); // truncated toward zero
    // 1400 is 400 pixels in, which is 4 units.
    EXPECT_DOUBLE_EQ(axis.FromPixel(1400), 4);
    // Values far beyond the axis stay inside the coordinate band.
    EXPECT_EQ(axis.ToPixel(1e300), RectPlotAxis::kCoordinateLimit);
    EXPECT_EQ(axis.ToPixel(-std::numeric_limits<double>::infinity()), -RectPlotAxis::kCoordinateLimit);
}

TEST(PlotAxisScale, DecadesMapThroughTheLogarithm) {
    RectPlotAxis axis;
    ASSERT_EQ(axis.SetLogScale(100, 1e7, 9), kAxisScaleDone);
    axis.SetPixelRange(0, 500);
    // 100 to 1e7 spans five decades.
    EXPECT_EQ(axis.m_divisions, 5);
    EXPECT_EQ(axis.ToPixel(100), 0);
    EXPECT_NEAR(axis.ToPixel(1e4), 200, 1); // two of five decades
    // 300 of 500 pixels is three decades above 100.
    EXPECT_NEAR(axis.FromPixel(300), 1e5, 1e-6);
    EXPECT_EQ(axis.MajorTicks().size(), 6u);
    EXPECT_EQ(axis.MinorTicks().count, 40);
    // Zero and negative values have no logarithm and map to the lower coordinate limit.
    EXPECT_EQ(axis.ToPixel(0), -RectPlotAxis::kCoordinateLimit);
    EXPECT_EQ(axis.ToPixel(-1), -RectPlotAxis::kCoordinateLimit);
}

TEST(PlotAxisScale, LogScaleRoundsToDecadesAndKeepsAtLeastOne) {
    struct Case {
        double start, stop;
        double outStart, outStop;
    };
    const Case cases[] = {
        {20, 20000, 10, 1e5},
        {10.1, 99, 10, 100},
        {1, 1000, 1, 1000},
        {10, 10.1, 1, 10}, // both ends round onto 10
    };
    for (const Case& c : cases) {
        RectPlotAxis axis;
        ASSERT_EQ(axis.SetLogScale(c.start, c.stop, 0), kAxisScaleDone);
        axis.SetPixelRange(0, 100);
        EXPECT_DOUBLE_EQ(axis.m_start, c.outStart) << c.start;
        EXPECT_DOUBLE_EQ(axis.m_stop, c.outStop) << c.start;
        // m_scale stays finite even when the rounding leaves a single decade.
        EXPECT_TRUE(std::isfinite(axis.m_scale));
        // Setting an explicit log scale turns autoscale off.
        EXPECT_EQ(axis.m_autoscale, 0);
    }
}

TEST(PlotAxisScale, RefusedSettingsLeaveTheBounds) {
    // Every refusal below must leave this -1..3 axis with four divisions unchanged.
    RectPlotAxis axis = LinearAxis(-1, 3, 4);
    struct Case {
        int expected;
        bool log;
        int divisions;
        double a, b;
        int centre, minor;
    };
    const Case cases[] = {
        {kAxisLogStartNotPositive, true, 0, 0, 10, 0, 0},
        {kAxisLogStopNotPositive, true, 0, 1, -10, 0, 0},
        {kAxisLogStopNotAboveStart, true, 0, 10, 10, 0, 0},
        {kAxisLogMinorTicsInvalid, true, 0, 1, 10, 0, 4},
        {kAxisZeroSpan, false, 10, 5, 0, 1, 0},
        {kAxisStartEqualsStop, false, 10, 5, 5, 0, 0},
        {kAxisTooManyDivisions, false, 51, 0, 1, 0, 0},
        {kAxisTooManyMinorTics, false, 10, 0, 1, 0, 11},
    };
    for (const Case& c : cases) {
        const int answer = c.log ? axis.SetLogScale(c.a, c.b, c.minor)
                                 : axis.SetLinearScale(c.divisions, c.a, c.b, c.centre, c.minor);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(axis.m_start, -1);
        EXPECT_EQ(axis.m_stop, 3);
        EXPECT_EQ(axis.m_logarithmic, 0);
        EXPECT_EQ(axis.m_divisions, 4);
        // Through a record the refusal is silent and the bounds stay too.
        AxisScale r;
        // The record starts from the current scale, so only the fields under test differ.
        axis.GetScale(r);
        r.m_logarithmic = c.log;
        r.m_divisions = c.divisions;
        r.m_start = c.a;
        r.m_stop = c.b;
        r.m_centreMode = c.centre;
        // Both minor fields get the case's count, so the linear check and the log check each see
        // it.
        r.m_minorTics = r.m_minorPerDecade = c.minor;
        r.m_autoscale = 0;
        axis.SetScale(r);
        EXPECT_EQ(axis.m_start, -1);
        EXPECT_EQ(axis.m_stop, 3);
    }
}

TEST(PlotAxisScale, CentreAndSpanGiveTheBounds) {
    RectPlotAxis axis;
    // Centre mode 1 reads the values as centre 10 and span 8, giving bounds 6..14; four divisions
    // give step 2.
    ASSERT_EQ(axis.SetLinearScale(4, 10, 8, 1, 0), kAxisScaleDone);
    EXPECT_EQ(axis.m_start, 6);
    EXPECT_EQ(axis.m_stop, 14);
    EXPECT_EQ(axis.m_step, 2);
    AxisScale r;
    // The record keeps the values as entered (centre and span), not the computed bounds.
    axis.GetScale(r);
    EXPECT_EQ(r.m_centreMode, 1);
    EXPECT_EQ(r.m_start, 10);
    EXPECT_EQ(r.m_stop, 8);
    EXPECT_EQ(r.m_step, 2);
}

TEST(PlotAxisScale, ARecordRoundTripsAndSwapsBack) {
    RectPlotAxis axis;
    axis.m_unit = "Hz";
    // 0.3..7.2 autoscales to 0..8 in eight steps, as in the first autoscale case.
    axis.AutoScale(0.3, 7.2, 0);
    AxisScale before;
    axis.GetScale(before);
    RectPlotAxis other;
    other.SetLogScale(10, 1000, 3);
    AxisScale log;
    other.GetScale(log);
    // Another axis's record switches this axis to decades.
    axis.SetScale(log);
    EXPECT_EQ(axis.m_logarithmic, 1);
    EXPECT_EQ(axis.m_start, 10);
    EXPECT_EQ(axis.m_stop, 1000);
    EXPECT_EQ(axis.m_minorTics, 3);
    // Restoring the saved record brings back the linear bounds, the divisions and the autoscale
    // flag, and the unit is still Hz afterward.
    axis.SetScale(before);
    EXPECT_EQ(axis.m_logarithmic, 0);
    EXPECT_EQ(axis.m_start, 0);
    EXPECT_EQ(axis.m_stop, 8);
    EXPECT_EQ(axis.m_divisions, 8);
    EXPECT_EQ(axis.m_autoscale, 1);
    EXPECT_EQ(axis.m_unit, "Hz");
}

TEST(PlotAxisLabels, UnitsTakeThePrefixOfTheAxisMagnitude) {
    struct Case {
        double start, stop;
        int divisions;
        const char* unit;
        const char* text;
        double multiplier;
        const char* label; // of the second tick
    };
    const Case cases[] = {
        {0, 2e6, 10, "Hz", "Frequency (MHz)", 1e6, "0.2"},
        {0, 8, 8, "Hz", "Frequency (Hz)", 1, "1 "}, // the blank of no prefix
        {0, 2e-3, 4, "s", "Frequency (ms)", 1e-3, "0.5"},
        {0, 8, 8, "", "Frequency", 1, "1"},
    };
    for (const Case& c : cases) {
        RectPlotAxis axis;
        axis.m_title = "Frequency";
        axis.m_unit = c.unit;
        // The size of the range picks the prefix: 0..2e6 gives MHz with multiplier 1e6, so the
        // second tick at 2e5 reads 0.2.
        axis.SetLinearScale(c.divisions, c.start, c.stop, 0, 0);
        EXPECT_EQ(axis.m_axisText, c.text);
        EXPECT_DOUBLE_EQ(axis.m_multiplier, c.multiplier);
        // The second tick is the start plus one step, printed after division by the multiplier:
        // 2e-3 / 4 = 5e-4 s reads 0.5.
        EXPECT_EQ(axis.FormatTick(axis.MajorTicks()[1]), c.label) << c.text;
    }
}

TEST(PlotAxisLabels, DecimalsFollowTheStep) {
    // 0 to n steps, steps given in label units.
    struct Case {
        double step;
        int decimals;
    };
    const Case cases[] = {{0.25, 2},
                          {1.5, 1},
                          {1.25, 1},
                          {1, 0},
                          {0.5, 1},
                          {0.02, 2},
                          {100, 0},
                          // no significant digit within six decimals: the scan ends in the text
                          {1e-7, 4},
                          {9e-6, 4}};
    CommaLocale locale;
    for (const Case& c : cases) {
        // Four steps from 0 keep the step as given: 0.25 needs two decimals and 1.5 needs one.
        RectPlotAxis axis = LinearAxis(0, c.step * 4, 4);
        EXPECT_EQ(axis.m_labelDigits, c.decimals) << c.step;
        EXPECT_NE(axis.m_labelFlags & 4, 0);
    }
    RectPlotAxis coarse = LinearAxis(0, 5000, 5); // step 1000 in label units: significant digits
    EXPECT_EQ(coarse.m_labelDigits, 2);
    // With two significant digits, 3000 prints as 3.0 with the k prefix.
    EXPECT_EQ(coarse.FormatTick(3000), "3.0k");
}

TEST(PlotAxisLabels, DecadeLabelsShareAPrefixOnlyWithinOneGroup) {
    RectPlotAxis axis;
    axis.m_title = "Offset";
    axis.m_unit = "Hz";
    // 1e3..1e5 stays within one prefix group, so the axis text carries kHz.
    axis.SetLogScale(1e3, 1e5, 0);
    EXPECT_EQ(axis.m_axisText, "Offset (kHz)");
    EXPECT_DOUBLE_EQ(axis.m_multiplier, 1e3);
    EXPECT_EQ(axis.m_labelDigits, 1);
    // 100..1e7 crosses groups, so the axis text keeps the bare unit and the multiplier is 1.
    axis.SetLogScale(100, 1e7, 0);
    EXPECT_EQ(axis.m_axisText, "Offset (Hz)");
    EXPECT_DOUBLE_EQ(axis.m_multiplier, 1);
    EXPECT_EQ(axis.m_labelFlags, 1);
    // A single value formatted on its own takes its own prefix: 1234.5 becomes 1.23kHz.
    EXPECT_EQ(axis.FormatValue(2, 1234.5), "1.23kHz");
}

TEST(PlotAxisTicks, TickWalksEndOnExactZeroAndAreBounded) {
    // Repeated steps of 0.1 from -0.3 pick up rounding error, yet the middle tick must come out as
    // exactly 0.
    RectPlotAxis axis = LinearAxis(-0.3, 0.3, 6);
    const std::vector<double> ticks = axis.MajorTicks();
    ASSERT_EQ(ticks.size(), 7u);
    EXPECT_EQ(ticks[3], 0.0);
    // A step lost against its start would never reach the end bound.
    axis.m_start = 1e20;
    axis.m_step = 1;
    axis.m_endBound = 1e21;
    // The walk stops at kMaxTicks instead of running on.
    EXPECT_EQ(static_cast<int>(axis.MajorTicks().size()), RectPlotAxis::kMaxTicks);
    RectPlotAxis zero;
    zero.SetLinearScale(0, 0, 1, 0, 0); // no divisions: an infinite step
    EXPECT_LE(zero.MajorTicks().size(), 2u);
}

TEST(AxisScaleRecord, NormalizeRepairsWhatThePageCannotShow) {
    struct Case {
        AxisScale in;
        bool unchanged;
        double start, stop, step;
        int divisions;
    };
    auto rec = [](int log, int centre, int byCount, double a, double b, double step, int n, int minor) {
        AxisScale r;
        r.m_logarithmic = log;
        r.m_centreMode = centre;
        r.m_divisionsByCount = byCount;
        r.m_start = a;
        r.m_stop = b;
        r.m_step = step;
        r.m_divisions = n;
        r.m_minorPerDecade = minor;
        return r;
    };
    const Case cases[] = {
        {rec(0, 0, 0, 0, 10, 1, 10, 0), true, 0, 10, 1, 10},
        {rec(0, 0, 0, 5, 2, 1, 10, 0), false, 5, 12, 1, 7}, // stop = start + |start| + |stop|
        {rec(0, 0, 0, 0, 0, 1, 10, 0), false, 0, 1, 1, 1},
        {rec(0, 0, 1, 0, 10, 1, 60, 0), false, 0, 10, 1, 10},
        {rec(0, 0, 0, 0, 10, 0.1, 10, 0), false, 0, 10, 1, 10}, // 100 divisions
        {rec(0, 1, 0, 4, -1, 1, 10, 0), false, 4, 4, 1, 4},     // span becomes |centre|
        {rec(1, 1, 0, -10, -5, 1, 10, 0), false, 10, 100, 1, 10},
        {rec(1, 0, 0, 10, 1000, 1, 10, 4), false, 10, 1000, 1, 10},
    };
    // With step 0.1 over 0..10, the 100 divisions are repaired to step 1 and 10 divisions; in
    // division-count mode, a count of 60 over the same range also comes back as 10.
    for (const Case& c : cases) {
        AxisScale r = c.in;
        // Normalize returns true only when nothing had to change.
        EXPECT_EQ(r.Normalize(), c.unchanged);
        EXPECT_DOUBLE_EQ(r.m_start, c.start);
        EXPECT_DOUBLE_EQ(r.m_stop, c.stop);
        EXPECT_NEAR(r.m_step, c.step, 1e-12);
        EXPECT_EQ(r.m_divisions, c.divisions);
        // A per-decade count of 4 is reset to 0; the counts 0, 3 and 9 used in other cases stay.
        EXPECT_EQ(r.m_minorPerDecade, c.in.m_minorPerDecade == 4 ? 0 : c.in.m_minorPerDecade);
        if (c.in.m_logarithmic) {
            // Each log case must come out with centre mode off.
            EXPECT_EQ(r.m_centreMode, 0);
        }
    }
}
