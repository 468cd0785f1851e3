/*
 * Builds a separate SplitMix64 stream for each sample and turns its outputs into uniform and
 * normal draws. It also supplies sweep value lists, the 99 % Wilson interval of a yield and
 * histograms in percent. SampleDraws keeps only its 64-bit state, so a draw depends on the seed,
 * the sample number and how many draws that sample made before.
 */
#include "core/numbers/sample_draws.h"

#include "core/numbers/eng_numbers.h"

#include <algorithm>
#include <cmath>

std::uint64_t SplitMix64Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t SplitMix64Next(std::uint64_t& state) {
    state += kSplitMix64Increment;
    return SplitMix64Mix(state);
}

SampleDraws::SampleDraws(std::uint64_t seed, std::uint64_t sample)
    : m_state(SplitMix64Mix(SplitMix64Mix(seed) + (sample + 1) * kSplitMix64Increment)) {}

double SampleDraws::Uniform() {
    // At most (2^53 - 1) x 2^-53, so 1.0 is never returned.
    return static_cast<double>(SplitMix64Next(m_state) >> 11) * 0x1.0p-53;
}

double SampleDraws::Normal() {
    // 1 - u lies in (0, 1], so the logarithm is finite.
    const double u1 = 1.0 - Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(TWO_PI * u2);
}

std::vector<double> LinearValues(double from, double to, int points) {
    std::vector<double> v;
    if (points < 1) return v;
    v.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i)
        v.push_back(i == 0 ? from : i == points - 1 ? to : from + (to - from) * i / (points - 1));
    return v;
}

std::vector<double> LogValues(double from, double to, int points) {
    std::vector<double> v;
    // Non-positive or NaN ends give an empty list.
    if (points < 1 || !(from > 0) || !(to > 0)) return v;
    v.reserve(static_cast<std::size_t>(points));
    const double decades = std::log10(to / from);
    for (int i = 0; i < points; ++i)
        v.push_back(i == 0 ? from : i == points - 1 ? to : from * std::pow(10.0, decades * i / (points - 1)));
    return v;
}

YieldInterval WilsonInterval99(int inside, int total) {
    YieldInterval y;
    if (total <= 0) return y;
    const double n = total;
    const double p = inside / n;
    const double z2 = kNormal99 * kNormal99;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = kNormal99 / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    y.share = p;
    // All samples outside pins low at 0, all inside pins high at 1.
    y.low = inside == 0 ? 0.0 : std::max(0.0, centre - half);
    y.high = inside == total ? 1.0 : std::min(1.0, centre + half);
    return y;
}

std::vector<double> HistogramPercent(const std::vector<double>& values, double low, double high, int bins) {
    std::vector<double> counts(static_cast<std::size_t>(std::max(bins, 0)), 0.0);
    if (bins <= 0 || values.empty() || !(high > low)) return counts;
    const double width = (high - low) / bins;
    for (double x : values) {
        if (!std::isfinite(x) || x < low || x > high) continue;
        // Truncation picks the bin; with low 0, high 10 and 5 bins, x = 10 gives 5, moved to bin
        // 4.
        int bin = static_cast<int>((x - low) / width);
        if (bin >= bins) bin = bins - 1;
        counts[static_cast<std::size_t>(bin)] += 1;
    }
    for (double& c : counts)
        c = 100.0 * c / static_cast<double>(values.size());
    return counts;
}
