/*
 * Checks the linear, logarithmic and vector ranges through the NQRange interface. It covers point
 * counts, steps and ratios, and walking with Begin and Next over an NQRangeIterator. It also
 * covers Snap (nearest point and its index), Locate (interval index and fraction, with x clamped
 * to the ends) and IndexOf. Further tests cover ranges with no interval, Assign and Clone between
 * kinds, Describe text, and the archive round trip through SerializeRange.
 */
#include "core/numbers/range.h"

#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Loads the values into a range through AssignPoints.
NQVectorRange Points(std::initializer_list<double> values) {
    NQVectorRange range;
    Vector<double> v(static_cast<int>(values.size()));
    int i = 0;
    for (double x : values)
        v[i++] = x;
    range.AssignPoints(v);
    return range;
}

// Collects it.value from Begin until Next clears it.valid.
std::vector<double> Walk(const NQRange& range) {
    std::vector<double> out;
    NQRangeIterator it;
    for (range.Begin(it); it.valid; range.Next(it))
        out.push_back(it.value);
    return out;
}

TEST(LinearRange, StepCountAndIteration) {
    NQLinearRange r(0, 30, 60);
    double step = 0;
    ASSERT_EQ(r.GetLinearStep(&step), 1);
    // 60 points from 0 to 30 make 59 intervals, so the step is 30/59.
    EXPECT_DOUBLE_EQ(step, 30.0 / 59);
    EXPECT_EQ(r.GetCount(), 60);
    const auto values = Walk(r);
    ASSERT_EQ(values.size(), 60u);
    EXPECT_NEAR(values.back(), 30.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.ValueAt(59), 30.0);
    // A linear range has no log ratio and returns 0.
    EXPECT_EQ(r.GetLogRatio(&step), 0);
    NQRangeIterator it;
    r.Begin(it);
    // The iterator's end bound lies half a step past stop, and the walk above still yields all 60
    // values, the last within 1e-12 of 30.
    EXPECT_DOUBLE_EQ(it.end, 30 + step / 2);
}

TEST(LinearRange, SnapLocateAndIndexOf) {
    NQLinearRange r(0, 10, 11); // step 1
    struct Case {
        double x;
        double snapped;
        int snapIndex;
    } cases[] = {{3.25, 3, 3}, {3.75, 4, 4}, {-5, 0, 0}, {0, 0, 0}, {10, 10, 10}, {12, 10, 10}};
    for (const auto& c : cases) {
        double x = c.x;
        int i = -7;
        r.Snap(x, i);
        EXPECT_DOUBLE_EQ(x, c.snapped) << c.x;
        EXPECT_EQ(i, c.snapIndex) << c.x;
    }
    double x = 3.25;
    int i = 0;
    EXPECT_DOUBLE_EQ(r.Locate(x, i), 0.25);
    EXPECT_EQ(i, 3);
    EXPECT_DOUBLE_EQ(x, 3.25);
    // Beyond stop, Locate clamps x to 10 and reports the last interval, i = 9, with fraction 1,
    // not index 10.
    x = 11;
    EXPECT_DOUBLE_EQ(r.Locate(x, i), 1.0);
    EXPECT_EQ(i, 9);
    EXPECT_DOUBLE_EQ(x, 10);
    // IndexOf is not clamped and rounds down: -2.5 gives -3.
    EXPECT_EQ(r.IndexOf(-2.5), -3);
    EXPECT_EQ(r.IndexOf(12.5), 12);
    EXPECT_TRUE(r.Contains(10));
    EXPECT_FALSE(r.Contains(10.01));
}

TEST(LogRange, PointsPerDecade) {
    // Three decades at 10 points each, plus the end point, give 31.
    NQLogarithmicRange r(1e3, 1e6, 10);
    EXPECT_EQ(r.GetCount(), 31);
    double ratio = 0;
    ASSERT_EQ(r.GetLogRatio(&ratio), 1);
    EXPECT_NEAR(ratio, std::pow(10.0, 0.1), 1e-14);
    const auto values = Walk(r);
    ASSERT_EQ(values.size(), 31u);
    EXPECT_NEAR(values[10], 1e4, 1e-8);
    EXPECT_NEAR(values.back(), 1e6, 1e-6);
    // 200 decades at 10 per decade would be 2001 points, yet the count is 1001.
    EXPECT_EQ(NQLogarithmicRange(1, 1e200, 10).GetCount(), 1001);
    NQLogarithmicRange fixed(1, 1000, 0);
    // With an explicit count of 4 the points are 1, 10, 100 and 1000, a ratio of 10.
    fixed.Init(1, 1000, 4, 0);
    EXPECT_EQ(fixed.GetCount(), 4);
    EXPECT_NEAR(fixed.ValueAt(1), 10, 1e-12);
}

TEST(LogRange, SnapAndLocate) {
    NQLogarithmicRange r(1, 1000, 0);
    r.Init(1, 1000, 4, 0); // 1, 10, 100, 1000
    double x = 20;         // log-nearer to 10 than 100 (sqrt(1000) = 31.6)
    int i = 0;
    r.Snap(x, i);
    EXPECT_EQ(i, 1);
    EXPECT_NEAR(x, 10, 1e-12);
    x = 40;
    r.Snap(x, i);
    EXPECT_EQ(i, 2);
    // 10 * sqrt(10) sits halfway between 10 and 100 on a log scale, so the fraction is 0.5 in
    // interval 1.
    x = std::sqrt(10.0) * 10;
    EXPECT_NEAR(r.Locate(x, i), 0.5, 1e-12);
    EXPECT_EQ(i, 1);
    // Below start IndexOf gives -1. 5000 has log10 of about 3.7, giving 3.
    EXPECT_EQ(r.IndexOf(0.5), -1);
    EXPECT_EQ(r.IndexOf(5000), 3);
}

TEST(VectorRange, SnapLocateIndexOf) {
    const NQVectorRange r = Points({0, 1, 4, 9});
    struct {
        double x;
        int hint;
        double snapped;
        int index;
    } snaps[] = {{1.5, 0, 1, 1}, {3.9, 0, 4, 2}, {3.9, 3, 4, 2},
                 {-1, 2, 0, 0},  {9.5, 0, 9, 3}, {6, 99, 4, 2}};
    for (const auto& s : snaps) {
        double x = s.x;
        int i = s.hint;
        r.Snap(x, i);
        EXPECT_DOUBLE_EQ(x, s.snapped) << s.x;
        EXPECT_EQ(i, s.index) << s.x;
    }
    double x = 2.5;
    int i = 0;
    EXPECT_DOUBLE_EQ(r.Locate(x, i), 0.5);
    EXPECT_EQ(i, 1);
    x = 2.5;
    i = 3; // a hint past the end is hunted back
    EXPECT_DOUBLE_EQ(r.Locate(x, i), 0.5);
    EXPECT_EQ(i, 1);
    x = 20;
    EXPECT_DOUBLE_EQ(r.Locate(x, i), 1.0);
    EXPECT_EQ(i, 2);
    EXPECT_DOUBLE_EQ(x, 9);
    // A value on a point belongs to the interval that ends there (1 gives 0). Values outside the
    // range clamp to the first or last interval.
    EXPECT_EQ(r.IndexOf(-3), 0);
    EXPECT_EQ(r.IndexOf(1), 0);
    EXPECT_EQ(r.IndexOf(1.01), 1);
    EXPECT_EQ(r.IndexOf(4), 1);
    EXPECT_EQ(r.IndexOf(30), 2);
    EXPECT_EQ(Walk(r), (std::vector<double>{0, 1, 4, 9}));
    EXPECT_TRUE(Walk(Points({})).empty());
    // A default-constructed vector range reports 10 points, unlike Points({}), which walks none.
    EXPECT_EQ(NQVectorRange().GetCount(), 10);
}

// Ranges with no interval (one point, none, a log range through zero) answer
// with their first point and index 0: never index -1 or a division by zero.
TEST(RangeDegenerate, DefinedAnswersWithoutIntervals) {
    std::vector<std::unique_ptr<NQRange>> ranges;
    // Linear ranges of 1 and 0 points, log ranges starting at 0 or below, a one-point log range,
    // and vector ranges of one and no points.
    ranges.push_back(std::make_unique<NQLinearRange>(5, 30, 1));
    ranges.push_back(std::make_unique<NQLinearRange>(5, 30, 0));
    ranges.push_back(std::make_unique<NQLogarithmicRange>(0, 1e6, 10));
    ranges.push_back(std::make_unique<NQLogarithmicRange>(-1, 1e6, 10));
    auto log1 = std::make_unique<NQLogarithmicRange>(1e3, 1e6, 10);
    log1->Init(1e3, 1e6, 1, 0);
    ranges.push_back(std::move(log1));
    auto logZero = std::make_unique<NQLogarithmicRange>(1e3, 1e6, 10);
    logZero->Init(0, 1e6, 5, 0);
    ranges.push_back(std::move(logZero));
    ranges.push_back(std::make_unique<NQVectorRange>(Points({5})));
    ranges.push_back(std::make_unique<NQVectorRange>(Points({})));
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const NQRange& r = *ranges[k];
        for (double probe : {-10.0, 0.0, 5.0, 7.0, 1e5, 1e9}) {
            double x = probe;
            int i = -1;
            const double f = r.Locate(x, i);
            EXPECT_EQ(i, 0) << k << " " << probe;
            EXPECT_TRUE(std::isfinite(f)) << k;
            EXPECT_TRUE(std::isfinite(x)) << k;
            x = probe;
            i = -1;
            r.Snap(x, i);
            EXPECT_GE(i, 0) << k << " " << probe;
            EXPECT_TRUE(std::isfinite(x)) << k;
            EXPECT_EQ(r.IndexOf(probe), 0) << k;
        }
        double value = 0;
        // Where a ratio is reported it must be finite, and the count stays within 1001.
        if (r.GetLogRatio(&value)) {
            EXPECT_TRUE(std::isfinite(value)) << k;
            EXPECT_LE(r.GetCount(), 1001);
        }
        if (r.GetLinearStep(&value)) {
            EXPECT_TRUE(std::isfinite(value)) << k;
        }
        EXPECT_LE(Walk(r).size(), 5u) << k;
    }
}

TEST(RangeAssign, OnlyBetweenTheSameKind) {
    NQLinearRange lin(0, 10, 11);
    NQLogarithmicRange log(1, 100, 10);
    // Assign between different kinds returns 0 and leaves both counts as they were. 1 to 100 at 10
    // per decade gives 21.
    EXPECT_EQ(lin.Assign(log), 0);
    EXPECT_EQ(log.Assign(lin), 0);
    EXPECT_EQ(lin.GetCount(), 11);
    EXPECT_EQ(log.GetCount(), 21);
    NQLinearRange other(2, 4, 3);
    // Within one kind Assign copies the bounds: (2, 4, 3) makes ValueAt(1) equal 3.
    EXPECT_EQ(lin.Assign(other), 1);
    EXPECT_DOUBLE_EQ(lin.ValueAt(1), 3);
    NQVectorRange v = Points({1, 2});
    EXPECT_EQ(v.Assign(lin), 0);
    EXPECT_EQ(v.Assign(Points({7, 8, 9})), 1);
    EXPECT_EQ(v.GetCount(), 3);
    // Clone keeps the kind and its points.
    std::unique_ptr<NQRange> copy(v.Clone());
    EXPECT_EQ(copy->IsVector(), 1);
    EXPECT_DOUBLE_EQ(copy->GetStop(), 9);
    std::unique_ptr<NQRange> logCopy(log.Clone());
    EXPECT_EQ(logCopy->IsLogarithmic(), 1);
    EXPECT_EQ(logCopy->GetCount(), 21);
}

TEST(RangeDescribe, Texts) {
    std::ostringstream s;
    NQLinearRange(0, 1.5, 4).Describe(s);
    NQLogarithmicRange(1000, 1e6, 10).Describe(s);
    Points({0, 2.5}).Describe(s);
    // One line per range. The vector range also writes each point on a tabbed v[i] line.
    EXPECT_EQ(s.str(), "Linear Range from 0 to 1.5 with 4 points\n"
                       "Logarithmic Range from 1000 to 1e+06 with 31 points\n"
                       "Vector Range  with 2 points\n\tv[0] = 0\n\tv[1] = 2.5\n");
}

TEST(RangeArchive, StoredStepComesBackAsStored) {
    NQLinearRange r(0, 10, 11);
    // The stored step comes back exactly as written, not recomputed from start, stop and count.
    r.step = 0.75; // not (stop - start) / (count - 1)
    Archive out;
    SerializeRange(out, r);
    ASSERT_EQ(out.Bytes().size(), 28u);
    NQLinearRange back;
    Archive in(out.Bytes(), "range");
    SerializeRange(in, back);
    EXPECT_EQ(back.step, 0.75);
    EXPECT_EQ(back.start, 0);
    EXPECT_EQ(back.stop, 10);
    EXPECT_EQ(back.count, 11);

    // Every strict prefix of the 28 bytes must throw ArchiveException rather than yield a partial
    // range.
    for (std::size_t n = 0; n < out.Bytes().size(); ++n) {
        std::vector<BYTE> prefix(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(n));
        Archive cut(prefix, "range");
        NQLogarithmicRange target;
        EXPECT_THROW(SerializeRange(cut, target), ArchiveException) << n;
    }

    NQLinearRange negative(0, 1, 2);
    // A negative count is written out, and reading it back throws.
    negative.count = -3;
    Archive bad;
    SerializeRange(bad, negative);
    Archive badIn(bad.Bytes(), "range");
    EXPECT_THROW(SerializeRange(badIn, back), ArchiveException);
}

} // namespace
