/*
 * Tests a table of (x, y) points that answers values and slopes by linear or natural-spline
 * interpolation, inverse lookups, sweep lookups that keep the interval last found, Y scaling, and
 * a round trip through an Archive. SetPoints takes the points as one flat list x0, y0, x1, y1 and
 * so on. Most tests share a fixture table through (0,0), (1,10) and (2,40), whose two intervals
 * have slopes 10 and 30.
 */
#include "core/network/interp_table.h"

#include "core/network/workbook_doc.h"
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Copies the literal values into a Vector<double> in order, so each test can write its points
// inline as alternating x and y.
Vector<double> Pairs(std::initializer_list<double> values) {
    Vector<double> v(static_cast<int>(values.size()));
    int i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

class TuningTable : public ::testing::Test {
protected:
    // SetPoints answers 1 when it takes the points; the ASSERT stops a test whose fixture could
    // not be built.
    void SetUp() override { ASSERT_EQ(table.SetPoints(Pairs({0, 0, 1, 10, 2, 40})), 1); }
    // With no document the table stands alone; the source test below shows that a document adds it
    // to its recalc manager's sources.
    NQInterpolatingTable table{nullptr};
};

TEST_F(TuningTable, LinearValuesAndSlopesInsideAndBeyond) {
    struct {
        double x;
        double value;
        double slope;
    } cases[] = {{1.5, 25, 30}, {0.5, 5, 10}, {0, 0, 10},   {1, 10, 30},
                 {2, 40, 30},   {3, 70, 30},  {-1, -10, 10}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a lookup that leaves the slope unwritten fails.
        double slope = -1;
        EXPECT_DOUBLE_EQ(table.ValueAt(c.x, &slope), c.value) << c.x;
        EXPECT_DOUBLE_EQ(slope, c.slope) << c.x;
    }
    // Once clamped, x beyond either end answers that end's y with slope 0, and the sweep lookup
    // clamps the same way.
    table.SetClamp(1);
    double slope = -1;
    EXPECT_DOUBLE_EQ(table.ValueAt(3, &slope), 40);
    EXPECT_DOUBLE_EQ(slope, 0);
    EXPECT_DOUBLE_EQ(table.ValueAt(-1, &slope), 0);
    EXPECT_DOUBLE_EQ(slope, 0);
    EXPECT_DOUBLE_EQ(table.ValueAtSweep(5), 40);
}

TEST_F(TuningTable, InverseIsLinearOnRisingIntervals) {
    double x = 0;
    EXPECT_EQ(table.InverseValueAt(25, &x), 1);
    EXPECT_DOUBLE_EQ(x, 1.5);
    // Returns 1 only when the target falls inside an interval; beyond the ends it extends the end
    // interval and returns 0: 2 + (50-40)/30, and (-5-0)/10 = -0.5.
    EXPECT_EQ(table.InverseValueAt(50, &x), 0);
    EXPECT_DOUBLE_EQ(x, 2 + 10.0 / 30);
    EXPECT_EQ(table.InverseValueAt(-5, &x), 0);
    EXPECT_DOUBLE_EQ(x, -0.5);
    // A falling interval never matches.
    NQInterpolatingTable falling(nullptr);
    // The first interval falls from 10 to 0, so 5 is found on the rising one: 1 + (5-0)/10 = 1.5.
    falling.SetPoints(Pairs({0, 10, 1, 0, 2, 10}));
    EXPECT_EQ(falling.InverseValueAt(5, &x), 1);
    EXPECT_DOUBLE_EQ(x, 1.5);
}

// A sweep lookup answers ValueAt's value and slope; the interval it holds
// is the one it answered from, none beyond the ends, so that a value on
// the line through a lookup is the table's wherever SweepHolds.
TEST_F(TuningTable, SweepLookupFollowsValueAt) {
    EXPECT_DOUBLE_EQ(table.ValueAtSweep(1.5), 25);
    const double xs[] = {0.1, 0.2, 1.7, 1.9, 2.5, 1.2, -0.5, 0.7, 1.0, 2.0, 0.0};
    for (double x : xs) {
        double slope = -1, expected = -2;
        // slope and expected start unequal, so each lookup must write its own.
        EXPECT_DOUBLE_EQ(table.ValueAtSweep(x, &slope), table.ValueAt(x, &expected)) << x;
        EXPECT_DOUBLE_EQ(slope, expected) << x;
        for (double y : {-1.0, -0.25, 0.0, 0.3, 0.99, 1.0, 1.6, 2.0, 2.7})
            if (table.SweepHolds(y)) {
                // Checked only for y inside the interval the last sweep lookup holds, where the
                // tangent line through x must reproduce the table.
                EXPECT_DOUBLE_EQ(table.ValueAt(x, nullptr) + slope * (y - x), table.ValueAt(y, nullptr))
                    << x << " " << y;
            }
    }
    table.ValueAtSweep(-0.5);
    EXPECT_FALSE(table.SweepHolds(0.5)) << "after a lookup beyond the ends";
    table.SetMode(NQInterpolatingTable::kModeSpline);
    table.PrepareEnds();
    for (double x : xs)
        EXPECT_DOUBLE_EQ(table.ValueAtSweep(x), table.ValueAt(x, nullptr)) << x;
}

// A sweep lookup keeps the interval it found: any change of the table must
// drop it, or the next lookup in that interval answers the old table.
TEST_F(TuningTable, SweepLookupsAnswerTheTableAsItIsNow) {
    EXPECT_DOUBLE_EQ(table.ValueAtSweep(1.5), 25);
    EXPECT_DOUBLE_EQ(table.ValueAtSweep(1.25), 17.5);
    // Scaling must drop the held interval: 25 * 2 = 50, not the old 25.
    table.ScaleY(2);
    EXPECT_DOUBLE_EQ(table.ValueAtSweep(1.5), 50);
    ASSERT_EQ(table.SetPoints(Pairs({0, 0, 1, 100, 2, 200})), 1);
    EXPECT_DOUBLE_EQ(table.ValueAtSweep(1.5), 150);
    table.SetMode(NQInterpolatingTable::kModeOff);
    // With interpolation off every lookup answers 0.
    EXPECT_EQ(table.ValueAtSweep(1.5), 0);
}

TEST_F(TuningTable, ScaleYScalesValuesSlopesAndExtrapolation) {
    table.ScaleY(2);
    double slope = 0;
    EXPECT_DOUBLE_EQ(table.ValueAt(1.5, &slope), 50);
    // Slopes double too: 30 * 2 = 60, and the extension beyond the ends doubles, 70 * 2 = 140 and
    // -10 * 2 = -20.
    EXPECT_DOUBLE_EQ(slope, 60);
    EXPECT_DOUBLE_EQ(table.ValueAt(3, &slope), 140);
    EXPECT_DOUBLE_EQ(table.ValueAt(-1, &slope), -20);
}

TEST(TuningTableSpline, NaturalSplineThroughALineIsTheLine) {
    NQInterpolatingTable line(nullptr);
    // y = 3x - 2 at uneven spacing.
    line.SetPoints(Pairs({0, -2, 0.5, -0.5, 2, 4, 2.25, 4.75, 4, 10}));
    line.SetMode(NQInterpolatingTable::kModeSpline);
    line.PrepareEnds();
    for (double x = 0; x <= 4; x += 0.125) {
        double slope = 0;
        EXPECT_DOUBLE_EQ(line.ValueAt(x, &slope), 3 * x - 2) << x;
        EXPECT_DOUBLE_EQ(slope, 3) << x;
    }
}

TEST(TuningTableSpline, NaturalSplineOfThreePoints) {
    // Through (0,0), (1,1), (2,0) with zero curvature at both ends, the cubic on
    // [0, 1] is y = 1.5x - 0.5x^3.
    NQInterpolatingTable arch(nullptr);
    arch.SetPoints(Pairs({0, 0, 1, 1, 2, 0}));
    arch.SetMode(NQInterpolatingTable::kModeSpline);
    arch.PrepareEnds();
    double slope = 0;
    // From y = 1.5x - 0.5x^3: 0.75 - 0.0625 = 0.6875, slope 1.5 - 1.5*0.25 = 1.125. The arch is
    // symmetric about x = 1, so 1.5 gives the same value with the slope negated.
    EXPECT_DOUBLE_EQ(arch.ValueAt(0.5, &slope), 0.6875);
    EXPECT_DOUBLE_EQ(slope, 1.125);
    EXPECT_DOUBLE_EQ(arch.ValueAt(1.5, &slope), 0.6875);
    EXPECT_DOUBLE_EQ(slope, -1.125);
}

TEST(TuningTableEdges, TooFewPointsZeroWidthEndsAndEmptyTables) {
    NQInterpolatingTable t(nullptr);
    double slope = 5;
    EXPECT_EQ(t.ValueAt(1, &slope), 0); // no points yet
    EXPECT_EQ(t.ValueAtSweep(1), 0);
    double x = 7;
    EXPECT_EQ(t.InverseValueAt(1, &x), 0);
    EXPECT_EQ(x, 7);
    // Three values make fewer than two points; they are refused and the count stays 0.
    EXPECT_EQ(t.SetPoints(Pairs({1, 2, 3})), 0);
    EXPECT_EQ(t.GetCount(), 0);
    ASSERT_EQ(t.SetPoints(Pairs({0, 0, 1, 10, 2, 40, 99})), 1); // the odd number is ignored
    EXPECT_EQ(t.GetCount(), 3);
    // A single point is refused, and the three points already held remain.
    EXPECT_EQ(t.SetPoints(Pairs({5, 5})), 0);
    EXPECT_EQ(t.GetCount(), 3);
    EXPECT_DOUBLE_EQ(t.ValueAt(1.5, nullptr), 25);

    NQInterpolatingTable flat(nullptr);
    // The first two points share x = 1. That zero-width interval leaves the mode off, so each
    // lookup answers 0.
    flat.SetPoints(Pairs({1, 0, 1, 10, 2, 40}));
    EXPECT_EQ(flat.GetMode(), NQInterpolatingTable::kModeOff);
    for (double xi : {1.0, 1.5, 2.0})
        EXPECT_EQ(flat.ValueAt(xi, nullptr), 0) << xi;
}

TEST(TuningTableSource, IsAResultsSourceNamedTuningTable) {
    CNQWorkbookDoc doc;
    const auto before = doc.GetRecalcManager()->m_allSources.size();
    NQInterpolatingTable t(&doc);
    EXPECT_STREQ(t.GetName(), "TuningTable");
    EXPECT_EQ(t.GetKind(), kSymbolKindResultsSource);
    EXPECT_EQ(t.IsResultsSource(), 1);
    EXPECT_EQ(doc.GetRecalcManager()->m_allSources.size(), before + 1);
}

TEST_F(TuningTable, ArchiveRoundTripKeepsEveryField) {
    table.SetMode(NQInterpolatingTable::kModeSpline);
    table.SetClamp(1);
    table.PrepareEnds();
    Archive out;
    table.Serialize(out);
    // Three vectors of 3 (4 + 24 bytes each), clamp, two slopes, reserved, mode, count.
    EXPECT_EQ(out.Bytes().size(), 3u * 28 + 4 + 16 + 12);
    NQInterpolatingTable back(nullptr);
    Archive in(out.Bytes(), "design.qel");
    back.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetMode(), NQInterpolatingTable::kModeSpline);
    EXPECT_EQ(back.GetClamp(), 1);
    // The end slopes come back as 10 and 30, those of the fixture's first and last intervals.
    EXPECT_EQ(back.GetLowerSlope(), 10);
    EXPECT_EQ(back.GetUpperSlope(), 30);
    for (double x : {-1.0, 0.3, 1.5, 1.99, 7.0}) {
        EXPECT_EQ(back.ValueAt(x, nullptr), table.ValueAt(x, nullptr)) << x;
        EXPECT_EQ(back.ValueAtSweep(x), table.ValueAt(x, nullptr)) << x;
    }
}

TEST_F(TuningTable, DamagedRecordsAreRefused) {
    Archive out;
    table.Serialize(out);
    const std::vector<BYTE>& bytes = out.Bytes();
    // Every prefix shorter than the full record must throw, the empty one included.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Archive cut(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(n)), "design.qel");
        NQInterpolatingTable t(nullptr);
        EXPECT_THROW(t.Serialize(cut), ArchiveException) << n;
    }
    // A count beyond what the vectors hold would make every lookup read past them.
    ASSERT_GE(bytes.size(), 4u);
    std::vector<BYTE> tooMany = bytes;
    // The count is the last four bytes. Changing its first byte makes it claim more points than
    // the vectors hold.
    tooMany.end()[-4] = 9;
    Archive in(tooMany, "design.qel");
    NQInterpolatingTable t(nullptr);
    EXPECT_THROW(t.Serialize(in), ArchiveException);
    // A refused read leaves the table with no points.
    EXPECT_EQ(t.GetCount(), 0);

    std::vector<BYTE> negative = bytes;
    negative.pop_back(); // the count's high byte becomes 0xFF: a negative count
    negative.push_back(0xFF);
    Archive neg(negative, "design.qel");
    EXPECT_THROW(t.Serialize(neg), ArchiveException);
}

} // namespace
