#pragma once
// Random draws that repeat bit for bit with the same build and C library,
// and the small statistics of a study: the values a sweep steps through,
// the share of samples inside their limits with its confidence interval,
// and histograms in percent of samples.
//
// Each sample of a run draws from a stream of its own, made from the run's
// seed and the sample's number alone, so that a sample draws the same
// values whichever worker computes it and whatever ran before it. The
// stream is SplitMix64 (Steele, Lea and Flood; Vigna's constants), whose
// outputs are fixed integer arithmetic; the uniform and normal transforms
// are our own, as the standard library's distributions may differ between
// implementations.

#include <cstdint>
#include <vector>

// SplitMix64's output function: a bijection of 64-bit words whose every
// output bit depends on every input bit.
std::uint64_t SplitMix64Mix(std::uint64_t z);

// SplitMix64's step: the state moves on by the golden-ratio increment and
// the output is the mix of the new state.
inline constexpr std::uint64_t kSplitMix64Increment = 0x9E3779B97F4A7C15ULL;
std::uint64_t SplitMix64Next(std::uint64_t& state);

class SampleDraws {
public:
    // The draws of sample `sample` (from 0) of a run started from `seed`:
    // SplitMix64 from the state Mix(Mix(seed) + (sample + 1) x increment),
    // the sample-th output of a SplitMix64 stream keyed by the seed.
    SampleDraws(std::uint64_t seed, std::uint64_t sample);
    // Uniform on [0, 1): the top 53 bits of one output times 2^-53.
    double Uniform();
    // Standard normal (mean 0, sigma 1) by the Box-Muller transform of two
    // uniforms; only the cosine half is used, so every draw takes exactly
    // two outputs.
    double Normal();

private:
    std::uint64_t m_state;
};

// `points` values from `from` to `to` (both included), evenly spaced or at a
// constant ratio (log: both ends above zero). One point is `from`.
std::vector<double> LinearValues(double from, double to, int points);
std::vector<double> LogValues(double from, double to, int points);

// The share of `total` samples of which `inside` met every limit, with its
// 99 % Wilson score interval.
struct YieldInterval {
    double share = 0;
    double low = 0;
    double high = 0;
};
YieldInterval WilsonInterval99(int inside, int total);

// The two-sided 99 % point of the standard normal distribution.
inline constexpr double kNormal99 = 2.5758293035489004;

// Counts of `values` in `bins` equal bins from `low` to `high`, in percent of
// all values (those outside the span and those not finite count towards the
// whole but fall in no bin). The last bin includes `high`.
std::vector<double> HistogramPercent(const std::vector<double>& values, double low, double high, int bins);
