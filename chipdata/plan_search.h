#pragma once
// Helpers of the chip configuration's searches over the R divider: safe
// conversion of computed values to integers, the range of R over which a
// condition holds when the condition changes at most once as R grows, and
// the comparison of the GOOK and GFSK modulators' divider chains.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace plan_search {

// A computed value as an integer: NaN becomes lo, everything else is clamped
// to [lo, hi] before it is converted.
inline std::int64_t ClampToInt64(double v, std::int64_t lo, std::int64_t hi) {
    if (std::isnan(v)) return lo;
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(v);
}

inline std::int32_t ClampToInt32(double v, std::int32_t lo = std::numeric_limits<std::int32_t>::min(),
                                 std::int32_t hi = std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(ClampToInt64(v, lo, hi));
}

// A closed range of R; empty when lo > hi.
struct RSpan {
    std::int64_t lo = 1;
    std::int64_t hi = 0;
    bool Empty() const { return lo > hi; }
};

inline RSpan Intersect(RSpan a, RSpan b) {
    return {a.lo > b.lo ? a.lo : b.lo, a.hi < b.hi ? a.hi : b.hi};
}

// Where a condition holds over [lo, hi], for a condition that switches at
// most once over the range. Every condition on the PD frequency reference / R
// is of that kind: the division and each product and comparison after it are
// monotone in R, also in floating point. Found by bisection, so that a search
// up to an unlimited R costs a few dozen evaluations.
template <class Pred> RSpan SpanWhere(RSpan range, Pred holds) {
    if (range.Empty()) return range;
    const bool first = holds(range.lo);
    const bool last = holds(range.hi);
    if (first && last) return range;
    if (!first && !last) return {1, 0};
    std::int64_t a = range.lo; // holds(a) == first
    std::int64_t b = range.hi; // holds(b) == last
    while (b - a > 1) {
        const std::int64_t m = a + (b - a) / 2;
        if (holds(m) == first)
            a = m;
        else
            b = m;
    }
    return first ? RSpan{range.lo, a} : RSpan{b, range.hi};
}

// The index counter settings of the GOOK and GFSK modulators, in search order.
inline constexpr std::int32_t kIndexCounters[] = {16, 32, 64, 128};

// The divider factors worth trying for one index counter and R: from two
// below to two above the one nearest `ratio` (the free value over the
// counter, R and the fixed value), within 1 .. maxFactor. `nearest` is that
// factor, clamped to -3 .. maxFactor + 3, beyond which the range is empty
// either way; the factors run from `first` up to, not including, `end`.
struct FactorWindow {
    std::int64_t nearest;
    std::int64_t first;
    std::int64_t end;
};

inline FactorWindow DividerFactorsAround(double ratio, std::int32_t maxFactor) {
    const std::int64_t nearest = ClampToInt64(std::floor(ratio + 0.5), -3, std::int64_t{maxFactor} + 3);
    return {nearest, std::max<std::int64_t>(nearest - 2, 1), std::min<std::int64_t>(nearest + 3, maxFactor)};
}

// The best divider chain of the GOOK and GFSK modulators found so far, the
// data rate being the reference over R, the index counter and the divider
// factor: the chain whose free value (the reference for a wanted rate, or
// the rate for a given reference) lies nearest the wanted one; of chains of
// the same product, the one with the larger counter or PD frequency.
struct ChainChoice {
    double distance = std::numeric_limits<double>::infinity();
    std::int64_t product = 0;
    std::int32_t indexCounter = 0;
    double pd = 0.0;

    bool IsBeatenBy(double d, std::int64_t p, std::int32_t ic, double f) const {
        return d < distance || (p == product && (ic > indexCounter || f > pd));
    }
    void Take(double d, std::int64_t p, std::int32_t ic, double f) {
        distance = d;
        product = p;
        indexCounter = ic;
        pd = f;
    }
};

} // namespace plan_search
