// What came of a study in words and results: the one description the Study
// sheet shows and a batch run writes on its error stream, the yield to as
// many decimals as it takes, and the histograms and curves the sheet plots.

#include "core/numbers/sample_draws.h"
#include "core/numbers/trace_table.h"
#include "design/study_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

StudySample Sample(std::vector<std::optional<double>> figures, std::vector<std::string> messages = {}) {
    StudySample s;
    s.figures = std::move(figures);
    s.messages = std::move(messages);
    return s;
}

YieldEstimate Yield(int inside, int total) {
    YieldEstimate y;
    y.inside = inside;
    y.total = total;
    const YieldInterval interval = WilsonInterval99(inside, total);
    y.share = interval.share;
    y.low = interval.low;
    y.high = interval.high;
    return y;
}

// The numbers of a yield line: the share, then the interval's bounds.
std::vector<double> YieldNumbers(const std::string& line) {
    std::vector<double> numbers;
    const std::size_t share = line.find("Yield ") + 6;
    numbers.push_back(std::stod(line.substr(share)));
    const std::size_t low = line.find("interval ") + 9;
    numbers.push_back(std::stod(line.substr(low)));
    numbers.push_back(std::stod(line.substr(line.find(" to ", low) + 4)));
    return numbers;
}

TEST(YieldLine, ShowsTheShareOnTheSideOfTheLeastYield) {
    const struct {
        int inside, total;
        const char* least; // as --min-yield gives it; null for none
        const char* line;
        bool below;
    } cases[] = {
        {1935, 2006, nullptr, "Yield 96.5 % (1935 of 2006 samples inside every limit; 99 % interval ", false},
        {1935, 2006, "96.5", "Yield 96.46 % (1935 of 2006 samples inside every limit; 99 % interval ", true},
        {1935, 2006, "96.45", "Yield 96.5 % (1935 of 2006 samples", false},
        {1935, 2006, "96.4607", "Yield 96.46 % (1935 of 2006 samples", true},
        {2, 3, "66.6667", "Yield 66.66667 % (2 of 3 samples", true},
        {184, 200, "92", "Yield 92.0 % (184 of 200 samples", false},
        {0, 10, "0", "Yield 0.0 % (0 of 10 samples", false},
        {10, 10, nullptr, "Yield 100.0 % (10 of 10 samples", false},
        // 29 % exactly, which a share counted in doubles reads below.
        {58, 200, "29", "Yield 29.0 % (58 of 200 samples", false},
        // 2/3 lies 1/3 x 10^-9 below 66.666666667: it takes ten decimals.
        {2, 3, "66.666666667", "Yield 66.6666666667 % (2 of 3 samples", true},
        {1, 3, "33.333333333", "Yield 33.333333333 % (1 of 3 samples", false},
    };
    for (const auto& c : cases) {
        const std::optional<LeastYield> least = c.least ? ReadLeastYield(c.least) : std::nullopt;
        ASSERT_EQ(least.has_value(), c.least != nullptr) << c.least;
        const std::string line = YieldLine(Yield(c.inside, c.total), least);
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        const std::string verdict = !c.least  ? ""
                                    : c.below ? ", below --min-yield " + std::string(c.least) + " %"
                                              : ", at least --min-yield " + std::string(c.least) + " %";
        EXPECT_TRUE(line.ends_with(verdict.empty() ? "%)" : verdict)) << line;
        if (least) {
            EXPECT_EQ(BelowLeastYield(c.inside, c.total, *least), c.below) << line;
        }
    }
}

// --min-yield reads a decimal of at most 9 decimals from 0 to 100, and the
// share is held to it in whole numbers.
TEST(LeastYield, ReadsADecimalPercentageHeldToTheShareExactly) {
    const struct {
        const char* text;
        const char* read; // the percentage as the verdict names it; null: refused
    } texts[] = {
        {"95", "95"},
        {" +96.50 ", "96.5"},
        {".5", "0.5"},
        {"7.", "7"},
        {"0100", "100"},
        {"0", "0"},
        {"0.000000001", "0.000000001"},
        {"100.000000000", "100"},
        {"29.0000000001", nullptr},
        {"100.000000001", nullptr},
        {"101", nullptr},
        {"1e2", nullptr},
        {"-1", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"9 5", nullptr},
        {"nan", nullptr},
        {"1000", nullptr},
        {"+", nullptr},
    };
    for (const auto& t : texts) {
        const std::optional<LeastYield> least = ReadLeastYield(t.text);
        ASSERT_EQ(least.has_value(), t.read != nullptr) << '"' << t.text << '"';
        if (least) {
            EXPECT_EQ(least->Text(), t.read) << t.text;
        }
    }
    // inside / total against the least yield, worked by hand.
    const struct {
        int inside, total;
        const char* least;
        bool below;
    } shares[] = {
        {58, 200, "29", false},
        {57, 200, "28.5", false},
        {57, 200, "28.500000001", true},
        {1, 3, "33.333333333", false},
        {1, 3, "33.333333334", true},
        {2, 3, "66.666666667", true},
        {2, 3, "66.666666666", false},
        {999999, 1000000, "99.9999", false},
        {999998, 1000000, "99.9999", true},
        {0, 7, "0", false},
        {7, 7, "100", false},
        {6, 7, "100", true},
        {1, 1000000, "0.000000001", false},
    };
    for (const auto& c : shares) {
        const std::optional<LeastYield> least = ReadLeastYield(c.least);
        ASSERT_TRUE(least) << c.least;
        EXPECT_EQ(BelowLeastYield(c.inside, c.total, *least), c.below)
            << c.inside << " of " << c.total << " against " << c.least;
    }
}

// A share never reads 100 % while a sample failed, nor 0 % while one
// passed: the share and the interval's bounds take the decimals it needs.
TEST(YieldLine, NeverReadsAllWhileOneFailedNorNoneWhileOnePassed) {
    const struct {
        int inside, total;
        const char* share;
    } cases[] = {
        {99984, 100000, "Yield 99.98 %"}, {999999, 1000000, "Yield 99.9999 %"}, {1, 100000, "Yield 0.001 %"},
        {1, 1000000, "Yield 0.0001 %"},   {18543, 18546, "Yield 99.98 %"},      {998, 1000, "Yield 99.8 %"},
    };
    for (const auto& c : cases) {
        const std::string line = YieldLine(Yield(c.inside, c.total));
        EXPECT_EQ(line.rfind(c.share, 0), 0u) << line;
        for (double shown : YieldNumbers(line)) {
            EXPECT_LT(shown, 100) << line;
            EXPECT_GT(shown, 0) << line;
        }
        // The interval's bounds show alike.
        const std::size_t low = line.find("interval ") + 9;
        const std::size_t to = line.find(" to ", low);
        const std::size_t high = to + 4;
        EXPECT_EQ(to - low, line.find(" %)") - high) << line;
    }
}

// A bound of the interval below 100 % never reads 100, one above 0 % never
// 0, whatever the share: an all-pass run of n samples has the lower bound
// n / (n + z^2), and one where none passed the upper bound z^2 / (n + z^2),
// z the normal quantile of 99.5 %.
TEST(YieldLine, EachBoundReadsOnItsOwnSideOfAllAndNone) {
    const double z = 2.5758293035489004;
    const int n = 20000;
    const double edge = 100 * z * z / (n + z * z); // 0.0332 %
    const struct {
        int inside;
        double low, high; // in percent
    } cases[] = {{n, 100 - edge, 100}, {0, 0, edge}};
    for (const auto& c : cases) {
        const std::string line = YieldLine(Yield(c.inside, n));
        const std::vector<double> shown = YieldNumbers(line);
        const std::size_t from = line.find("interval ") + 9;
        const std::string low = line.substr(from, line.find(' ', from) - from);
        const std::size_t decimals = low.size() - low.find('.') - 1;
        const double step = std::pow(10.0, -static_cast<double>(decimals));
        EXPECT_NEAR(shown[1], c.low, step / 2) << line;
        EXPECT_NEAR(shown[2], c.high, step / 2) << line;
        if (c.low < 100) {
            EXPECT_LT(shown[1], 100) << line;
        }
        if (c.high > 0) {
            EXPECT_GT(shown[2], 0) << line;
        }
    }
}

// A sweep's points are no draws: with limits it gives the share of points
// inside every limit, without an interval, and the verdict of a least
// yield; a run cut before its first sample gives no share at all.
TEST(StudySummary, ASweepWithLimitsSaysItsShareAndARunWithoutSamplesSaysSo) {
    StudyOutcome o;
    o.study.kind = DesignStudy::kSweep;
    o.study.figures = {"RADIO_LINK.Link Margin"};
    o.study.limits = {{"RADIO_LINK.Link Margin", ">=", 35}};
    o.total = 3;
    o.completed = 3;
    o.yield = Yield(1, 3);
    o.figuresMissing = {0};
    EXPECT_EQ(StudyResultLines(o), (std::vector<std::string>{"Inside every limit: 1 of 3 points (33.3 %)",
                                                             "No sample raised an error or warning."}));
    EXPECT_EQ(StudyResultLines(o, ReadLeastYield("90"))[0],
              "Inside every limit: 1 of 3 points (33.3 %), below --min-yield 90 %");
    EXPECT_EQ(StudyResultLines(o, ReadLeastYield("33.3"))[0],
              "Inside every limit: 1 of 3 points (33.3 %), at least --min-yield 33.3 %");
    EXPECT_EQ(StudyResultLines(o, ReadLeastYield("33.34"))[0],
              "Inside every limit: 1 of 3 points (33.3 %), below --min-yield 33.34 %");
    o.yield = Yield(1, 1);
    o.total = o.completed = 1;
    EXPECT_EQ(StudyResultLines(o)[0], "Inside every limit: 1 of 1 point (100.0 %)");

    for (const DesignStudy::Kind kind : {DesignStudy::kSweep, DesignStudy::kTolerance}) {
        o.study.kind = kind;
        o.cancelled = true;
        o.total = 1000;
        o.completed = 0;
        o.yield = Yield(0, 0);
        EXPECT_EQ(StudyResultLines(o, ReadLeastYield("90")),
                  (std::vector<std::string>{"Cut at sample 0 of 1000", "No sample was done"}));
    }
}

// The description names what ran (kind, size, seed, every spread and limit
// as written, the set-up's notes) and what came of it (the yield, the
// samples without a value per figure, every message counted, where a run
// was cut), one line each, in that order.
TEST(StudySummary, NamesTheSpreadsAndLimitsAndSaysWhatCameOfTheRun) {
    StudyOutcome o;
    o.study.kind = DesignStudy::kTolerance;
    o.study.seed = 42;
    o.study.samples = 3;
    o.study.partTolerances = true;
    o.study.capacitors = {StudySpread::kNormal, 10};
    StudyInput input;
    input.path = "LF_CPP_3C.Loop Bandwidth";
    input.spread = {StudySpread::kNormal, false, 2000, "2 kHz"};
    o.study.inputs = {input};
    o.study.chip.vcoGain = {StudySpread::kNormal, true, 5};
    o.study.figures = {"Report.Lock Detect Time"};
    o.study.limits = {{"Report.Lock Detect Time", "<=", 1e-3}};
    o.setupNotes = {
        "The loop filter is held at the parts Build would choose; the design itself is unchanged."};
    o.samples = {Sample({0.5e-3}), Sample({std::nullopt}, {"Warning: not locked"}), Sample({0.7e-3})};
    o.total = 3;
    o.completed = 3;
    o.yield = Yield(2, 3);
    o.figuresMissing = {1};
    o.messageCounts = {{"Warning: not locked", 1}};
    o.figureUnits = {"s"};
    const std::vector<std::string> expected = {
        "Tolerance run of 3 samples, seed 42",
        "Spread: LF_CPP_3C.Loop Bandwidth = normal 2 kHz",
        "Spread: parts at tolerance (resistors at 1 % uniform, capacitors at 10 % normal)",
        "Spread: chip vco gain = normal 5 %",
        "Limit: Report.Lock Detect Time <= 1.000ms",
        "The loop filter is held at the parts Build would choose; the design itself is unchanged.",
        YieldLine(o.yield),
        "Report.Lock Detect Time: no value in 1 of 3",
        "1 of 3 samples: Warning: not locked",
    };
    EXPECT_EQ(StudySummaryLines(o), expected);
    // The set-up's part is said as the run starts, the rest as it ends.
    const std::vector<std::string> setUp = StudySetUpLines(o);
    ASSERT_EQ(setUp.size(), 6u);
    EXPECT_EQ(StudyResultLines(o).size(), 3u);
    // A cut run says where; one without messages says so; a gate's verdict
    // is said with the yield.
    o.cancelled = true;
    o.total = 1000;
    o.messageCounts.clear();
    const std::vector<std::string> result = StudyResultLines(o, ReadLeastYield("50"));
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], "Cut at sample 3 of 1000");
    EXPECT_EQ(result[1], YieldLine(o.yield, ReadLeastYield("50")));
    EXPECT_EQ(result[3], "No sample raised an error or warning.");
    EXPECT_EQ(StudySetUpLines(o)[0], "Tolerance run of 1000 samples, seed 42");

    // A sweep names its inputs as written.
    StudyOutcome sweep;
    StudyInput range;
    range.path = "PACKET_FORMAT.Preamble Length";
    range.range.scale = StudyRange::kList;
    range.range.values = {10, 33.6, 40};
    sweep.study.inputs = {range};
    sweep.total = 3;
    EXPECT_EQ(StudySetUpLines(sweep),
              (std::vector<std::string>{"Sweep of 3 points",
                                        "Input: PACKET_FORMAT.Preamble Length = list 10 33.6 40"}));
}

// ---- What the sheet plots ----

TEST(StudyHistogram, BinsCountInPercentOfEverySampleAndMarkThoseOutsideTheLimit) {
    // 0..9 and two samples without a value: ten in five bins of width 1.8,
    // two per bin, each bin 2 of 12 samples; 8 and 9 fail the limit.
    std::vector<std::optional<double>> values;
    std::vector<bool> outside;
    for (int v = 0; v < 10; ++v) {
        values.push_back(v);
        outside.push_back(v >= 8);
    }
    values.insert(values.end(), 2, std::nullopt);
    outside.insert(outside.end(), 2, true);
    const StudyHistogram h = MakeStudyHistogram(values, outside, 5);
    EXPECT_EQ(h.total, 12);
    EXPECT_EQ(h.counted, 10);
    EXPECT_DOUBLE_EQ(h.first, 0.0);
    EXPECT_DOUBLE_EQ(h.width, 1.8);
    EXPECT_FALSE(h.constant);
    ASSERT_EQ(h.percent.size(), 5u);
    for (int b = 0; b < 5; ++b) {
        EXPECT_NEAR(h.percent[b], 100.0 * 2 / 12, 1e-9) << b;
        EXPECT_NEAR(h.outsidePercent[b], b == 4 ? 100.0 * 2 / 12 : 0.0, 1e-9) << b;
    }
    // All values alike make one bar 2 % of the value wide, centred on it;
    // none at all makes none.
    const StudyHistogram same = MakeStudyHistogram({-20.9634, -20.9634, -20.9634, std::nullopt}, {}, 0);
    EXPECT_TRUE(same.constant);
    ASSERT_EQ(same.percent.size(), 1u);
    EXPECT_NEAR(same.percent[0], 75.0, 1e-9);
    EXPECT_NEAR(same.width, 2 * 0.209634, 1e-12);
    EXPECT_NEAR(same.first + same.width / 2, -20.9634, 1e-12);
    const StudyHistogram zero = MakeStudyHistogram({0.0, 0.0}, {}, 0);
    ASSERT_EQ(zero.percent.size(), 1u);
    EXPECT_DOUBLE_EQ(zero.width, 1.0);
    EXPECT_TRUE(MakeStudyHistogram({std::nullopt}, {}, 0).percent.empty());
}

TEST(StudySweep, CurvesTakeTheSamplesRowMajorOverTheFirstInput) {
    StudyOutcome o;
    o.study.kind = DesignStudy::kSweep;
    StudyInput a, b;
    a.path = "PLL.A";
    a.range.scale = StudyRange::kList;
    a.range.values = {1, 2, 3};
    b.path = "PLL.B";
    b.range.scale = StudyRange::kList;
    b.range.values = {10, 20};
    o.study.inputs = {a, b};
    o.study.figures = {"Report.X"};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            o.samples.push_back(
                Sample({i == 1 && j == 0 ? std::nullopt : std::optional<double>(100 * i + j)}));
    const std::vector<double> second = StudySweepCurve(o, 0, 1);
    EXPECT_EQ(second, (std::vector<double>{1, 101, 201}));
    const std::vector<double> first = StudySweepCurve(o, 0, 0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], 0);
    EXPECT_TRUE(std::isnan(first[1])); // not computed: no point
    EXPECT_EQ(first[2], 200);
}

} // namespace
