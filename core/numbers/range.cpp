/*
 * Implements three kinds of sample range. Evenly and geometrically spaced ranges keep start, stop,
 * count and step in NQSteppedRange. Its Snap and Locate clamp x to the ends, then hand points
 * inside to each kind's StepsFromStart or StepsToNearest. NQVectorRange searches its own sorted
 * points instead, starting from a caller's index hint. Positions become indices through
 * FloorToIndex. SerializeRange reads and writes the four stepped fields in one fixed order shared
 * by both directions.
 */
#include "core/numbers/range.h"

#include "platform/archive.h"

#include <climits>
#include <cmath>
#include <ostream>

namespace {

// An interval index from a position measured in steps. Positions far outside
// a range (a log range asked about x <= 0) stay in a band that callers can
// still add to without overflowing.
int FloorToIndex(double b) {
    // INT_MAX / 2 is integer division, so the bound is 1073741823; two such indices still add up
    // to no more than INT_MAX.
    constexpr double kLimit = INT_MAX / 2;
    // Converting NaN to int is undefined, so NaN maps to index 0 instead.
    if (std::isnan(b)) return 0;
    const double f = std::floor(b);
    if (f > kLimit) return static_cast<int>(kLimit);
    if (f < -kLimit) return static_cast<int>(-kLimit);
    return static_cast<int>(f);
}

} // namespace

void NQRange::AssignPoints(const Vector<double>&) {}
void NQRange::Init(double, double, int, int) {}
// The base answers 0 to the kind queries; the logarithmic and vector kinds override their own.
int NQRange::IsLogarithmic() const {
    return 0;
}
int NQRange::IsVector() const {
    return 0;
}
// Inclusive at both ends, through the kind's own GetStart and GetStop.
int NQRange::Contains(double x) const {
    return GetStart() <= x && x <= GetStop();
}
// 0 means no constant difference; out is left unwritten.
int NQRange::GetLinearStep(double*) const {
    return 0;
}
int NQRange::GetLogRatio(double*) const {
    return 0;
}

// ---- evenly or geometrically spaced ----

void NQSteppedRange::Snap(double& x, int& index) const {
    // With no interval there is no usable step below, so the first point answers.
    if (HasNoIntervals() || x <= start) {
        x = start;
        index = 0;
        return;
    }
    if (x >= stop) {
        x = stop;
        index = count - 1;
        return;
    }
    // With start 0 and step 2, x = 2.9 gives (2.9 + 1) / 2 = 1.95, index 1, x = 2; x = 3.1 gives
    // 2.05, index 2, x = 4.
    index = FloorToIndex(StepsToNearest(x));
    // The clamps keep rounding from pushing the index past either end.
    if (index < 0) index = 0;
    if (index > count - 1) index = count - 1;
    x = ValueAt(index);
}

double NQSteppedRange::Locate(double& x, int& index) const {
    if (HasNoIntervals() || x <= start) {
        x = start;
        index = 0;
        return 0.0;
    }
    if (x >= stop) {
        x = stop;
        // Index count - 2 with fraction 1 names the last interval, so index + 1 is still a point.
        index = count - 2;
        return 1.0;
    }
    const double b = StepsFromStart(x);
    index = FloorToIndex(b);
    // With start 0 and step 2, x = 3 gives b = 1.5, index 1 and fraction 0.5.
    return b - index;
}

// ---- evenly spaced ----

NQLinearRange::NQLinearRange(double start, double stop, int count) {
    Init(start, stop, count, 0);
}

NQRange* NQLinearRange::Clone() const {
    return new NQLinearRange(*this);
}

int NQLinearRange::Assign(const NQRange& other) {
    const auto* linear = dynamic_cast<const NQLinearRange*>(&other);
    if (!linear) return 0;
    Init(linear->start, linear->stop, linear->count, 0);
    return 1;
}

void NQLinearRange::Init(double newStart, double newStop, int n, int mode) {
    start = newStart;
    stop = newStop;
    if (mode != 0) return;
    count = n;
    // A single point has no neighbour: no step rather than a division by zero.
    step = n > 1 ? (stop - start) / (n - 1) : 0.0;
}

bool NQLinearRange::HasNoIntervals() const {
    // start == stop gives step 0 and an infinite span a non-finite step; either would make
    // StepsFromStart divide by zero or return NaN.
    return count < 2 || step == 0.0 || !std::isfinite(step);
}

void NQLinearRange::Begin(NQRangeIterator& it) const {
    it.value = start;
    // value grows by repeated addition and can drift from stop; end lies half a step beyond,
    // farther than such drift reaches.
    it.end = stop + step / 2;
    it.index = 0;
    it.valid = count > 0;
}

void NQLinearRange::Next(NQRangeIterator& it) const {
    ++it.index;
    it.value += step;
    // valid follows the index, not value against end, so exactly count points are visited.
    it.valid = it.index < count;
}

double NQLinearRange::StepsFromStart(double x) const {
    return (x - start) / step;
}

double NQLinearRange::StepsToNearest(double x) const {
    // Adding half a step before dividing puts the floor on the nearest point; an exact midpoint
    // goes to the upper one.
    return (x - start + step / 2) / step;
}

int NQLinearRange::IndexOf(double x) const {
    // The result is not clamped, so x outside the ends gives an index outside 0..count - 1.
    if (HasNoIntervals()) return 0;
    return FloorToIndex(StepsFromStart(x));
}

double NQLinearRange::ValueAt(int i) const {
    return start + i * step;
}

int NQLinearRange::GetLinearStep(double* out) const {
    if (out) *out = step;
    return 1;
}

void NQLinearRange::Describe(std::ostream& out) const {
    out << "Linear Range from " << start << " to " << stop << " with " << count << " points" << std::endl;
}

// ---- geometrically spaced ----

NQLogarithmicRange::NQLogarithmicRange(double start, double stop, int pointsPerDecade) {
    Init(start, stop, pointsPerDecade, 1);
}

NQRange* NQLogarithmicRange::Clone() const {
    return new NQLogarithmicRange(*this);
}

int NQLogarithmicRange::Assign(const NQRange& other) {
    const auto* log = dynamic_cast<const NQLogarithmicRange*>(&other);
    if (!log) return 0;
    // Mode 0 copies the other range's count and recomputes the ratio from it.
    Init(log->start, log->stop, log->count, 0);
    return 1;
}

void NQLogarithmicRange::Init(double newStart, double newStop, int n, int mode) {
    start = newStart;
    stop = newStop;
    if (mode == 0) {
        count = n;
        SetRatioFromCount();
    } else if (mode == 1) {
        SetPointsPerDecade(n);
    }
}

// A ratio needs two points and two positive end points; otherwise the range
// holds its start repeated (ratio 1) instead of infinities or NaNs.
void NQLogarithmicRange::SetRatioFromCount() {
    // With start 1, stop 100 and count 3 the ratio is 100^(1/2) = 10.
    const double span = start > 0 && stop > 0 ? stop / start : 0.0;
    step = count > 1 && span > 0 && std::isfinite(span) ? std::pow(span, 1.0 / (count - 1)) : 1.0;
}

void NQLogarithmicRange::SetPointsPerDecade(int n) {
    // A non-positive, NaN or infinite end point leaves one point with ratio 1.
    if (!(start > 0) || !(stop > 0) || !std::isfinite(start) || !std::isfinite(stop)) {
        count = 1;
        step = 1.0;
        return;
    }
    const float perDecade = static_cast<float>(n);
    // With start 1, stop 1000 and n = 10: low = 0, high = 30, so 31 points and ratio 10^0.1. The
    // 1e-6 nudges keep ends already on the grid from gaining a point through log10 rounding.
    const double low = std::floor(perDecade * std::log10(start) + 1e-6);
    const double high = std::ceil(perDecade * std::log10(stop) - 1e-6);
    const double points = high - low + 1;
    // Caps the count at kMaxPoints; a count below one becomes one, and the ratio is then spread
    // evenly between the unchanged ends.
    if (points > kMaxPoints - 1)
        count = kMaxPoints;
    else
        count = points < 1 ? 1 : static_cast<int>(points);
    SetRatioFromCount();
}

bool NQLogarithmicRange::HasNoIntervals() const {
    // step == 1.0 covers start == stop and the fallback ratio; the !(x > 0) forms also reject NaN.
    return count < 2 || !(start > 0) || !(step > 0) || step == 1.0 || !std::isfinite(step);
}

int NQLogarithmicRange::IsLogarithmic() const {
    return 1;
}

void NQLogarithmicRange::Begin(NQRangeIterator& it) const {
    it.value = start;
    // Halfway between stop and the next point: stop 100 with ratio 10 gives 550.
    it.end = stop * (1 + step) / 2;
    it.index = 0;
    it.valid = count > 0;
}

void NQLogarithmicRange::Next(NQRangeIterator& it) const {
    ++it.index;
    it.value *= step;
    it.valid = it.index < count;
}

double NQLogarithmicRange::StepsFromStart(double x) const {
    // With start 1 and ratio 10, x = 100 lies 2 steps in.
    return std::log(x / start) / std::log(step);
}

double NQLogarithmicRange::StepsToNearest(double x) const {
    // Half a step in log terms, so the nearest point is by ratio: with ratio 10 and start 10, the
    // switch to 100 comes at about 31.6.
    return StepsFromStart(x) + 0.5;
}

int NQLogarithmicRange::IndexOf(double x) const {
    if (HasNoIntervals()) return 0;
    // Log of a non-positive x is undefined; such x gets the lowest index FloorToIndex returns.
    if (!(x > 0)) return FloorToIndex(-HUGE_VAL);
    return FloorToIndex(StepsFromStart(x));
}

double NQLogarithmicRange::ValueAt(int i) const {
    return start * std::pow(step, i);
}

int NQLogarithmicRange::GetLogRatio(double* out) const {
    if (out) *out = step;
    return 1;
}

void NQLogarithmicRange::Describe(std::ostream& out) const {
    out << "Logarithmic Range from " << start << " to " << stop << " with " << count << " points"
        << std::endl;
}

// ---- explicit points ----

NQVectorRange::NQVectorRange() : Vector<double>(10) {}
// Copies both bases.
NQVectorRange::NQVectorRange(const NQVectorRange& other) : NQRange(other), Vector<double>(other) {}

NQVectorRange& NQVectorRange::operator=(const NQVectorRange& other) {
    Vector<double>::operator=(other);
    return *this;
}

NQRange* NQVectorRange::Clone() const {
    return new NQVectorRange(*this);
}

int NQVectorRange::Assign(const NQRange& other) {
    const auto* points = dynamic_cast<const NQVectorRange*>(&other);
    if (!points) return 0;
    AssignPoints(*points);
    return 1;
}

void NQVectorRange::AssignPoints(const Vector<double>& points) {
    Vector<double>::operator=(points);
}

int NQVectorRange::IsVector() const {
    return 1;
}
double NQVectorRange::GetStart() const {
    // An empty range answers 0 for both ends.
    return count > 0 ? items[0] : 0.0;
}
double NQVectorRange::GetStop() const {
    return count > 0 ? items[count - 1] : 0.0;
}
int NQVectorRange::GetCount() const {
    return count;
}
double NQVectorRange::ValueAt(int i) const {
    // Precondition: 0 <= i < count.
    return items[i];
}

void NQVectorRange::Begin(NQRangeIterator& it) const {
    it.index = 0;
    it.valid = count > 0;
    if (it.valid) it.value = items[0];
}

void NQVectorRange::Next(NQRangeIterator& it) const {
    ++it.index;
    // The item is read only while the index is in range.
    if (it.index < count) it.value = items[it.index];
    it.valid = it.index < count;
}

namespace {

int ClampIndex(int index, int count) {
    // Upper bound first, so count 0 still yields 0.
    if (index > count - 1) index = count - 1;
    if (index < 0) index = 0;
    return index;
}

// Moves the hint to the interval around x: down while x lies below the point,
// up while the next point lies below x.
int Hunt(const double* p, int count, double x, int index) {
    // The walk costs as many steps as the answer lies from the hint.
    index = ClampIndex(index, count);
    while (index > 0 && x < p[index])
        --index;
    while (index < count - 1 && p[index + 1] < x)
        ++index;
    return ClampIndex(index, count);
}

} // namespace

void NQVectorRange::Snap(double& x, int& index) const {
    if (count <= 0) {
        index = 0;
        return;
    }
    if (x <= items[0]) {
        x = items[0];
        index = 0;
        return;
    }
    if (x >= items[count - 1]) {
        x = items[count - 1];
        index = count - 1;
        return;
    }
    index = Hunt(items, count, x, index);
    // Points 0, 1, 3 with x = 2.2: Hunt gives 1, and 3 is nearer (0.8 against 1.2), so x becomes
    // 3. A tie keeps the lower point.
    if (index < count - 1 && std::fabs(items[index + 1] - x) < std::fabs(x - items[index])) ++index;
    x = items[index];
}

double NQVectorRange::Locate(double& x, int& index) const {
    // One point, or none, has no interval: its only point with fraction 0.
    if (count < 2 || x <= items[0]) {
        if (count > 0) x = items[0];
        index = 0;
        return 0.0;
    }
    if (x >= items[count - 1]) {
        x = items[count - 1];
        index = count - 2;
        return 1.0;
    }
    index = Hunt(items, count, x, index);
    // If the hunt stays on the last point, answer the last interval with fraction 1 so that index
    // + 1 stays a point.
    if (index == count - 1) {
        index = count - 2;
        return 1.0;
    }
    const double width = items[index + 1] - items[index];
    // Equal neighbouring points give width 0 and fraction 0.
    return width > 0 ? (x - items[index]) / width : 0.0;
}

int NQVectorRange::IndexOf(double x) const {
    if (count < 2 || x <= items[0]) return 0;
    if (x >= items[count - 1]) return count - 2;
    // The i with point[i] < x <= point[i + 1].
    int low = 0;
    int high = count - 1;
    // Keeps items[low] < x <= items[high]: points 0, 1, 3 with x = 1 return 0, the interval below
    // the equal point.
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (items[mid] < x)
            low = mid;
        else
            high = mid;
    }
    return low;
}

void NQVectorRange::Describe(std::ostream& out) const {
    out << "Vector Range "
        << " with " << count << " points" << std::endl;
    for (int i = 0; i < count; ++i)
        out << "\tv[" << i << "] = " << items[i] << '\n';
}

// ---- archive record ----

void SerializeRange(Archive& ar, NQSteppedRange& range) {
    // Fields go out as step, stop, start, then count as 32 bits.
    if (ar.IsStoring()) {
        ar << range.step << range.stop << range.start << static_cast<std::int32_t>(range.count);
        return;
    }
    double step = 0;
    double stop = 0;
    double start = 0;
    std::int32_t count = 0;
    ar >> step >> stop >> start >> count;
    // Read into locals so that the count is checked before any field of the range changes.
    if (count < 0) ar.ThrowCorrupt("negative number of range points");
    range.step = step;
    range.stop = stop;
    range.start = start;
    range.count = count;
}
