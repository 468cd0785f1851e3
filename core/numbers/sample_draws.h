#pragma once
// Random draws that repeat bit for bit on every platform, and the small
// statistics of a study: the values a sweep steps through, the share of
// samples inside their limits with its confidence interval, and histograms
// in percent of samples.
//
// The standard library's distributions are free to differ between
// implementations, so only its engine (std::mt19937_64, whose output the
// standard fixes) is used; the uniform and normal transforms are our own.

#include <cstdint>
#include <random>
#include <vector>

class SampleDraws {
public:
    explicit SampleDraws(std::uint64_t seed) : m_engine(seed) {}
    // Uniform on [0, 1): the top 53 bits of one engine output times 2^-53.
    double Uniform();
    // Standard normal (mean 0, sigma 1) by the Box-Muller transform of two
    // uniforms; only the cosine half is used, so every draw takes exactly
    // two engine outputs.
    double Normal();

private:
    std::mt19937_64 m_engine;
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
