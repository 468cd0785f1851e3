/*
 * Checks the curve helpers: log-log interpolation and power-law integration between two points,
 * unwrapping of a phase list in degrees, first-crossing searches over flat (x, y) pair tables,
 * interpolation across rows of several value columns, and VectorSampler in its spacing and min/max
 * modes. The sampler tests set the public fields and call Reset before adding samples; the min/max
 * test also calls AddTrace before Reset.
 */
#include "core/numbers/curve_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Sizes the Vector to the list, then copies the values in order, so a table can be written inline.
Vector<double> Vec(std::initializer_list<double> values) {
    Vector<double> v(static_cast<int>(values.size()));
    int i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

std::vector<double> Std(const Vector<double>& v, int n = -1) {
    // A negative n copies all count items. Otherwise only the first n are copied, so a sampler's
    // buffer can be compared up to the points it has filled.
    return std::vector<double>(v.items, v.items + (n < 0 ? v.count : n));
}

TEST(LogLog, InterpolationAndPowerLawIntegral) {
    // The points (1, 1) and (100, 10000) lie on y = x^2, so the value at x = 10 is 100.
    EXPECT_NEAR(InterpolateLogLog(1, 1, 100, 10000, 10), 100, 1e-9);
    // With a first x of 0, or a first x above the second, the call returns the first density
    // unchanged.
    EXPECT_EQ(InterpolateLogLog(0, 3, 100, 10000, 10), 3);
    EXPECT_EQ(InterpolateLogLog(100, 3, 10, 10000, 10), 3);
    // A zero density is taken as 1e-60: halfway on log axes gives 1e-30.
    EXPECT_NEAR(InterpolateLogLog(1, 0, 100, 1, 10) / 1e-30, 1, 1e-9);

    // From (1, 1) to (10, 0.1) the curve is 1/x, so the integral is ln 10. This exponent is
    // checked apart from the x and x^-2 cases.
    EXPECT_NEAR(IntegrateLogLogSegment(1, 1, 10, 0.1), std::log(10.0), 1e-12); // 1/x
    // y = x from 1 to 10: (100 - 1) / 2 = 49.5.
    EXPECT_NEAR(IntegrateLogLogSegment(1, 1, 10, 10), 49.5, 1e-9);             // x
    // y = x^-2 from 1 to 2: 1 - 1/2 = 0.5.
    EXPECT_NEAR(IntegrateLogLogSegment(1, 1, 2, 0.25), 0.5, 1e-12);            // x^-2
    // An empty interval (x0 equal to x1) and a reversed one both integrate to 0.
    EXPECT_EQ(IntegrateLogLogSegment(10, 1, 10, 5), 0);
    EXPECT_EQ(IntegrateLogLogSegment(10, 1, 1, 5), 0);
}

// A step of exactly -180 is unwrapped to +180, while a step of +180 is kept. Example: 170 then
// -170 is a step of -340, so 360 is added and it becomes 190.
TEST(UnwrapPhase, RemovesJumpsOf360) {
    struct {
        std::vector<double> in;
        std::vector<double> out;
    } cases[] = {
        {{170, -170, -150}, {170, 190, 210}},
        {{0, 180}, {0, 180}},
        {{0, -180}, {0, 180}},
        {{-170, 170, 150, -10}, {-170, -190, -210, -370}},
        {{5}, {5}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Vector<double> v(static_cast<int>(c.in.size()));
        for (int i = 0; i < v.count; ++i)
            v[i] = c.in[static_cast<std::size_t>(i)];
        UnwrapPhaseDegrees(v);
        EXPECT_EQ(Std(v), c.out);
    }
}

TEST(Crossings, FirstSegmentThatReachesTheTarget) {
    // The pairs (0, 0), (1, 10) and (2, 30). At x = 1.5 the second segment gives 10 + 0.5 * 20 =
    // 20.
    const Vector<double> table = Vec({0, 0, 1, 10, 2, 30});
    double y = -1;
    EXPECT_EQ(FindYForX(1.5, y, table), 1);
    EXPECT_DOUBLE_EQ(y, 20);
    y = -1;
    // An x outside the table returns 0 and leaves y as it was.
    EXPECT_EQ(FindYForX(5, y, table), 0);
    EXPECT_EQ(y, -1);
    double x = -1;
    EXPECT_EQ(FindXAtY(20, x, table), 1);
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_EQ(FindXAtY(10, x, table), 1); // touching counts, first segment wins
    EXPECT_DOUBLE_EQ(x, 1);
    // A segment flat in the searched coordinate answers its first point.
    EXPECT_EQ(FindXAtY(5, x, Vec({0, 5, 1, 5, 2, 9})), 1);
    EXPECT_DOUBLE_EQ(x, 0);
    // A falling curve: the first crossing of 3 dB below the peak.
    EXPECT_EQ(FindXAtY(-3, x, Vec({10, 0, 20, -1, 30, -5, 40, -3})), 1);
    EXPECT_DOUBLE_EQ(x, 25);
    // A table of one pair and a stray value finds no segment and returns 0.
    EXPECT_EQ(FindXAtY(1, x, Vec({0, 0, 1})), 0);
}

TEST(TableColumns, AcrossRowsAndFractionalColumns) {
    // Rows (x, v0, v1, v2).
    const Vector<double> table = Vec({0, 0, 10, 20, 2, 4, 14, 24, 4, 8, 18, 28});
    struct {
        double x;
        double column;
        double value;
    } cases[] = {
        {1, 0, 2}, {1, 1, 12}, {1, 0.5, 7}, {3, 1.25, 18.5}, {1, -3, 2}, {1, 2, 22}, {1, 7.5, 22}, {4, 0, 8},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(InterpolateTableColumns(table, v, 3, c.x, c.column), 1) << c.x << " " << c.column;
        EXPECT_DOUBLE_EQ(v, c.value) << c.x << " " << c.column;
    }
    double v = -1;
    EXPECT_EQ(InterpolateTableColumns(table, v, 3, 5, 0), 0);
    EXPECT_EQ(InterpolateTableColumns(Vec({1, 0, 1, 5}), v, 1, 1, 0), 0); // equal x values
    EXPECT_EQ(InterpolateTableColumns(Vec({0, 1, 2, 3}), v, 3, 1, 0), 0); // a single row
    EXPECT_EQ(v, -1);
}

TEST(Sampler, SpacingModeKeepsPointsMoreThanTheSpacingApart) {
    Vector<double> xs(10);
    VectorSampler s;
    s.xPoints = &xs;
    s.capacity = 10;
    s.minSpacing = 1;
    // Of the five samples below, 1.2 is not kept: 1.4 takes its slot at index 2. Every call still
    // returns 1.
    s.Reset();
    for (double x : {0.0, 0.5, 1.2, 1.4, 2.5})
        EXPECT_EQ(s.AddSample(x), 1);
    EXPECT_EQ(s.currentIndex, 3);
    EXPECT_EQ(Std(xs, 4), (std::vector<double>{0, 0.5, 1.4, 2.5}));

    // A break sample within the spacing still replaces the current point, but
    // the sample after it starts a point however near it is.
    EXPECT_EQ(s.AddBreakSample(2.3), 1);
    EXPECT_EQ(s.currentIndex, 3);
    EXPECT_EQ(xs[3], 2.3);
    EXPECT_EQ(s.AddSample(2.35), 1);
    EXPECT_EQ(s.currentIndex, 4);
    EXPECT_EQ(xs[4], 2.35);
}

TEST(Sampler, SpacingModeStopsAtTheCapacity) {
    Vector<double> xs(3);
    VectorSampler s;
    s.xPoints = &xs;
    s.capacity = 3;
    s.Reset();
    // Each sample takes its own point until the capacity. The fourth returns 0 and changes neither
    // currentIndex nor the buffer.
    EXPECT_EQ(s.AddSample(0), 1);
    EXPECT_EQ(s.AddSample(1), 1);
    EXPECT_EQ(s.AddSample(2), 1);
    EXPECT_EQ(s.AddSample(3), 0);
    EXPECT_EQ(s.currentIndex, 2);
    EXPECT_EQ(Std(xs), (std::vector<double>{0, 1, 2}));
}

TEST(Sampler, MinMaxModeWritesTheExtremesOfEachInterval) {
    Vector<double> xs(10);
    Vector<double> ys(10);
    VectorSampler s;
    s.xPoints = &xs;
    s.capacity = 10;
    s.minMaxMode = 1;
    // [0, 10] is split into 5 intervals of width 2. Each writes two points, and in the two
    // intervals checked the minimum comes before the maximum.
    s.intervals = 5;
    s.start = 0;
    s.end = 10;
    ASSERT_EQ(s.AddTrace(&ys), 1);
    s.Reset();
    // The sample x is i * 0.1 rather than a running sum, so the last sample is exactly 10.
    for (int i = 0; i <= 100; ++i) {
        const double x = i * 0.1;
        s.AddMinMaxX(x);
        s.AddMinMaxY(std::sin(x), 0);
    }
    EXPECT_EQ(s.intervalIndex, 5);
    EXPECT_EQ(Std(xs), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // [0, 2) holds the peak of the sine, nearest sample 1.6 to pi/2.
    EXPECT_NEAR(ys[0], 0, 1e-12);
    EXPECT_NEAR(ys[1], std::sin(1.6), 1e-12);
    EXPECT_NEAR(ys[2], std::sin(3.9), 1e-12); // [2, 4): falling, lowest at its last sample
    EXPECT_NEAR(ys[3], std::sin(2.0), 1e-12);
}

} // namespace
