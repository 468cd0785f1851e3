#pragma once
// Helpers of the chip configuration's searches over the R divider: safe
// conversion of computed values to integers, and the range of R over which a
// condition holds when the condition changes at most once as R grows.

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

} // namespace plan_search
