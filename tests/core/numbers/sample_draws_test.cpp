#include "core/numbers/sample_draws.h"

#include "core/numbers/eng_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

double Top53(std::uint64_t output) {
    return static_cast<double>(output >> 11) * 0x1.0p-53;
}

// SplitMix64 from the state 1234567: the reference outputs of its author's
// code, so the stream is the published one.
TEST(SampleDraws, SplitMix64IsThePublishedStream) {
    std::uint64_t state = 1234567;
    for (std::uint64_t expected : {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                   4593380528125082431ULL, 16408922859458223821ULL})
        EXPECT_EQ(SplitMix64Next(state), expected);
}

// A sample's stream is pinned: its first outputs, worked out apart from
// this code, for a few seeds and sample numbers (the last the most samples
// a run may have). A change here is a change of every stored study's
// samples: make it knowingly.
TEST(SampleDraws, EachSampleDrawsItsOwnPinnedStream) {
    const struct {
        std::uint64_t seed, sample;
        std::uint64_t outputs[3];
    } pinned[] = {
        {42, 0, {6168158941143839527ULL, 15426830967218710751ULL, 17079193091237527819ULL}},
        {42, 1, {7382028192048325405ULL, 16450186550273024929ULL, 15999904477277595482ULL}},
        {42, 999999, {921096366759644911ULL, 14418573283497569434ULL, 10475227406140294535ULL}},
        {1, 0, {6180444375122719049ULL, 18124085362564153841ULL, 6258715490988419664ULL}},
    };
    for (const auto& p : pinned) {
        SCOPED_TRACE(std::to_string(p.seed) + ", sample " + std::to_string(p.sample));
        SampleDraws draws(p.seed, p.sample);
        for (std::uint64_t output : p.outputs)
            EXPECT_EQ(draws.Uniform(), Top53(output));
    }
    // A sample's draws do not depend on what other samples drew first.
    SampleDraws first(42, 0), again(42, 1);
    for (int i = 0; i < 100; ++i)
        first.Uniform();
    EXPECT_EQ(again.Uniform(), Top53(7382028192048325405ULL));
}

// The Box-Muller draw of two known outputs; over the samples of a run, the
// first uniform of each sample is uniform and independent of its
// neighbour's, and the normals follow the standard normal: its moments and
// its distribution at a few points.
TEST(SampleDraws, DrawsAcrossSamplesFollowTheirDistributions) {
    const double u1 = 1.0 - Top53(6980840017755807539ULL);
    const double u2 = Top53(17835102956675413124ULL);
    EXPECT_DOUBLE_EQ(SampleDraws(3, 0).Normal(), std::sqrt(-2 * std::log(u1)) * std::cos(2 * PI * u2));

    const int samples = 100000;
    std::vector<double> first(samples);
    for (int i = 0; i < samples; ++i) {
        first[i] = SampleDraws(3, static_cast<std::uint64_t>(i)).Uniform();
        EXPECT_GE(first[i], 0.0);
        EXPECT_LT(first[i], 1.0);
    }
    // Mean 1/2 with error sqrt(1/12/n); neighbours' product 1/4 with error
    // sqrt(7/144/n); five errors each.
    double sum = 0, neighbours = 0;
    for (int i = 0; i < samples; ++i) {
        sum += first[i];
        if (i > 0) neighbours += first[i] * first[i - 1];
    }
    EXPECT_NEAR(sum / samples, 0.5, 5 * std::sqrt(1.0 / 12 / samples));
    EXPECT_NEAR(neighbours / (samples - 1), 0.25, 5 * std::sqrt(7.0 / 144 / samples));

    // Four normals a sample.
    std::vector<double> x;
    for (int i = 0; i < 50000; ++i) {
        SampleDraws draws(11, static_cast<std::uint64_t>(i));
        for (int k = 0; k < 4; ++k)
            x.push_back(draws.Normal());
    }
    const double n = static_cast<double>(x.size());
    double mean = 0, squares = 0;
    for (double v : x) {
        mean += v;
        squares += v * v;
    }
    // Five standard errors: the mean's is 1/sqrt(n), the variance's sqrt(2/n).
    EXPECT_NEAR(mean / n, 0.0, 5 / std::sqrt(n));
    EXPECT_NEAR(squares / n, 1.0, 5 * std::sqrt(2.0 / n));
    for (double at : {-2.0, -1.0, 0.0, 0.5, 1.5, 2.5}) {
        const double below =
            static_cast<double>(std::count_if(x.begin(), x.end(), [at](double v) { return v < at; }));
        const double cdf = 0.5 * std::erfc(-at / std::sqrt(2.0));
        EXPECT_NEAR(below / n, cdf, 5 * std::sqrt(cdf * (1 - cdf) / n)) << at;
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
