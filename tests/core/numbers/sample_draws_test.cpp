#include "core/numbers/sample_draws.h"

#include "core/numbers/eng_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The standard fixes std::mt19937_64's 10000th output from the default seed
// (5489): the uniform is its top 53 bits, so the draws repeat everywhere.
TEST(SampleDraws, UniformIsTheEnginesTop53Bits) {
    SampleDraws draws(5489);
    double u = 0;
    for (int i = 0; i < 10000; ++i)
        u = draws.Uniform();
    EXPECT_EQ(u, static_cast<double>(9981545732273789042ULL >> 11) * 0x1.0p-53);
    std::mt19937_64 engine(77);
    SampleDraws again(77);
    for (int i = 0; i < 100; ++i) {
        const double x = again.Uniform();
        EXPECT_EQ(x, static_cast<double>(engine() >> 11) / 9007199254740992.0);
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
}

// The Box-Muller draw of two known uniforms, and the normal's moments and
// its distribution at a few points over many draws.
TEST(SampleDraws, NormalFollowsTheStandardNormal) {
    std::mt19937_64 engine(3);
    const double u1 = 1.0 - static_cast<double>(engine() >> 11) * 0x1.0p-53;
    const double u2 = static_cast<double>(engine() >> 11) * 0x1.0p-53;
    SampleDraws draws(3);
    EXPECT_DOUBLE_EQ(draws.Normal(), std::sqrt(-2 * std::log(u1)) * std::cos(2 * PI * u2));

    const int n = 200000;
    std::vector<double> x(n);
    double sum = 0, squares = 0;
    for (double& v : x) {
        v = draws.Normal();
        sum += v;
        squares += v * v;
    }
    // Five standard errors: the mean's is 1/sqrt(n), the variance's sqrt(2/n).
    EXPECT_NEAR(sum / n, 0.0, 5 / std::sqrt(n));
    EXPECT_NEAR(squares / n, 1.0, 5 * std::sqrt(2.0 / n));
    for (double at : {-2.0, -1.0, 0.0, 0.5, 1.5, 2.5}) {
        int below = 0;
        for (double v : x)
            below += v < at ? 1 : 0;
        const double cdf = 0.5 * std::erfc(-at / std::sqrt(2.0));
        EXPECT_NEAR(static_cast<double>(below) / n, cdf, 5 * std::sqrt(cdf * (1 - cdf) / n)) << at;
    }
}

TEST(SampleDraws, SweepValues) {
    EXPECT_EQ(LinearValues(1, 3, 5), (std::vector<double>{1, 1.5, 2, 2.5, 3}));
    EXPECT_EQ(LinearValues(7, 9, 1), (std::vector<double>{7}));
    EXPECT_TRUE(LinearValues(1, 2, 0).empty());
    const std::vector<double> log = LogValues(10, 1000, 5);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log.front(), 10);
    EXPECT_EQ(log.back(), 1000);
    EXPECT_NEAR(log[2], 100, 1e-12);
    EXPECT_NEAR(log[1], std::sqrt(10 * 100.0), 1e-12);
    EXPECT_TRUE(LogValues(0, 10, 3).empty());
    EXPECT_TRUE(LogValues(-1, 10, 3).empty());
}

// The Wilson interval's closed forms at its ends: with none inside the upper
// bound is z^2/(n+z^2), with all inside the lower bound n/(n+z^2); and it is
// symmetric between inside and outside.
TEST(SampleDraws, WilsonInterval) {
    const double z2 = kNormal99 * kNormal99;
    for (int n : {1, 10, 1000}) {
        const YieldInterval none = WilsonInterval99(0, n);
        EXPECT_EQ(none.share, 0);
        EXPECT_EQ(none.low, 0);
        EXPECT_NEAR(none.high, z2 / (n + z2), 1e-12);
        const YieldInterval all = WilsonInterval99(n, n);
        EXPECT_EQ(all.high, 1);
        EXPECT_NEAR(all.low, n / (n + z2), 1e-12);
    }
    for (int k : {1, 37, 500, 999}) {
        const YieldInterval a = WilsonInterval99(k, 1000);
        const YieldInterval b = WilsonInterval99(1000 - k, 1000);
        EXPECT_NEAR(a.low, 1 - b.high, 1e-12);
        EXPECT_LT(a.low, a.share);
        EXPECT_GT(a.high, a.share);
    }
    // Half of 10,000: about +/- z/(2 sqrt(n)).
    const YieldInterval half = WilsonInterval99(5000, 10000);
    EXPECT_NEAR(half.high - half.share, kNormal99 * 0.005, 1e-5);
    EXPECT_EQ(WilsonInterval99(0, 0).high, 0);
}

TEST(SampleDraws, HistogramInPercentOfAllSamples) {
    EXPECT_EQ(HistogramPercent({0, 1, 2, 3, 4, 5, 6, 7, 8, 9.5}, 0, 10, 5),
              (std::vector<double>{20, 20, 20, 20, 20}));
    // The top edge falls in the last bin; what lies outside, or is no
    // number, counts towards the whole only.
    EXPECT_EQ(HistogramPercent({0, 10, -1, 11, NAN}, 0, 10, 2), (std::vector<double>{20, 20}));
    EXPECT_EQ(HistogramPercent({1, 2}, 3, 3, 2), (std::vector<double>{0, 0}));
    EXPECT_TRUE(HistogramPercent({1}, 0, 1, 0).empty());
}

} // namespace
