// Frequency planning of the chip configuration: from a wanted data rate
// (keeping the rate, finding the reference) and from a given reference
// (keeping the reference, finding the rate). For the GOOK and GFSK modulators
// the data rate is the PD frequency over the divider factor and the index
// counter; for the receivers the CDR clock, the reference over the demodulator
// and CDR clock divides, must lie within tolerance of 32 x the data rate.

#include "chipdata/chip_config.h"
#include "chipdata/chip_data.h"
#include "chipdata/design_settings.h"
#include "chipdata/plan_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

using plan_search::ChainChoice;
using plan_search::ClampToInt32;
using plan_search::DividerFactorsAround;
using plan_search::Intersect;
using plan_search::kIndexCounters;
using plan_search::RSpan;
using plan_search::SpanWhere;

namespace {

// The demodulator clock window of the LXQ3687's receiver.
constexpr double k3687MinDemodClock = 2e6;  // Hz
constexpr double k3687MaxDemodClock = 15e6; // Hz

// Each refusal below pairs one of these texts in statusText with planValid = 0; a failed search
// leaves kNoReferenceFound or kNoRateFound once the clock divides and settings text have been
// rebuilt.
constexpr const char* kRateOutOfRange = "Data Rate out of range for chip";
constexpr const char* kReferenceOutOfRange = "Reference Frequency out of range for chip";
constexpr const char* kReferenceTooLow = "Reference Frequency too low to reach upper frequency limit";
constexpr const char* kNoPDForReference = "No valid PD Frequency for this reference frequency";
constexpr const char* kNoChip = "No chip selected";
constexpr const char* kNoReferenceFound = "No Reference Frequency found for this Data Rate";
constexpr const char* kNoRateFound = "No Data Rate found for this Reference Frequency";

// Starting value of a best distance, so that the first candidate found always wins.
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Returns 0, so a planner can return its result directly.
int ChipConfig::RefuseWithoutChip() {
    statusText = kNoChip;
    planValid = 0;
    return 0;
}

// Data rates that are NaN, zero, negative, infinite or outside the chip's range are refused. The
// wanted reference is lowered to the chip's maximum, then raised until reference × MaxTotalN()
// reaches the last channel centre (for example, 870 MHz over an N of 100 raises it to 8.7 MHz).
int ChipConfig::PlanFromDataRate(double rate, double wantedReference) {
    planningMode = PLAN_FROM_DATA_RATE;
    planValid = 1;
    if (!HasChip()) return RefuseWithoutChip();

    adviceText.clear();
    if (!(rate > 0.0) || !std::isfinite(rate) || rate > maxDataRate || rate < minDataRate) {
        statusText = kRateOutOfRange;
        planValid = 0;
        return 0;
    }
    dataRate = rate;
    const double nMaxTotal = MaxTotalN();
    double w = wantedReference;
    if (w > maxReferenceFrequency) w = maxReferenceFrequency;
    if (w * nMaxTotal < lastChannelCentre) w = lastChannelCentre / nMaxTotal;

    // SetClockDivides and BuildSettingsText run whether or not the search succeeded; planValid
    // then follows the result.
    const int result = chipTypeCode == CHIP_LXQ3687 ? PlanFromDataRate3687(w) : PlanFromDataRateGeneral(w);
    SetClockDivides();
    BuildSettingsText();
    planValid = result ? 1 : 0;
    if (!result) statusText = kNoReferenceFound;
    return result;
}

// Failure leaves referenceFrequency at PLAN_NOT_FOUND and pdFrequency at 0. For GOOK and GFSK the
// reference is df × R × IC × rate and the PD frequency is df × IC × rate. For 9600 bit/s, IC 16, R
// 1 and w = 10 MHz, the ratio 65.1 gives factors 63..67; df 65 yields 9.984 MHz, 16 kHz from w.
int ChipConfig::PlanFromDataRateGeneral(double w) {
    const double rate = dataRate;
    const double nMaxTotal = MaxTotalN();
    referenceFrequency = PLAN_NOT_FOUND;
    pdFrequency = 0.0;
    int result = 0;

    if (IsGookOrGfsk()) {
        ChainChoice best;
        // A wanted reference that is not a number is nearer to nothing.
        const bool searchable = !std::isnan(w);
        for (std::int32_t ic : kIndexCounters) {
            for (std::int64_t R = 1; R < maxR && searchable; ++R) {
                const auto [xi, lo, hi] =
                    DividerFactorsAround(w / (ic * static_cast<double>(R) * rate), maxDividerFactor);
                // Each break below ends only the R loop of the current index counter.
                if (m_bounded) {
                    // Every candidate of this and any larger R is at least R x IC x rate.
                    const double smallest = static_cast<double>(R * ic) * rate;
                    // Candidates grow with R and every later product exceeds best.product. So no
                    // later R can be nearer, and none can tie on product.
                    if (smallest - w >= best.distance && R * ic > best.product) break;
                    // The smallest candidate over the largest demod divide already exceeds the
                    // demod clock limit, so every later candidate does too. A divide of 0 or less
                    // stops at once.
                    if (IsTransceiver() &&
                        (maxDemodClockDivide <= 0 || !(smallest / maxDemodClockDivide <= demodClockLimit)))
                        break;
                    // A nearest factor of 0 pins the window to df 1 and 2, so the PD frequencies
                    // repeat for every larger R. If none of them passes, no larger R can pass.
                    if (xi == 0) {
                        // From here on the divider factors and with them the
                        // PD frequencies no longer change with R.
                        bool any = false;
                        for (std::int64_t df = lo; df < hi; ++df) {
                            const double pd = static_cast<double>(df * ic) * rate;
                            any = any || (pd <= maxPDFrequency && nMaxTotal * pd >= lastChannelCentre &&
                                          minN * pd <= firstChannelCentre);
                        }
                        if (!any) break;
                    }
                }
                for (std::int64_t df = lo; df < hi; ++df) {
                    const std::int64_t product = df * R * ic;
                    const double candidate = static_cast<double>(product) * rate;
                    const double pd = static_cast<double>(df * ic) * rate;
                    if (!(pd <= maxPDFrequency && nMaxTotal * pd >= lastChannelCentre &&
                          minN * pd <= firstChannelCentre))
                        continue;
                    const double distance = std::fabs(candidate - w);
                    // Wins when strictly nearer, or when of equal product with a larger counter or
                    // PD frequency. The receiver check runs only for candidates that would win.
                    if (!best.IsBeatenBy(distance, product, ic, pd)) continue;
                    if (IsTransceiver() && !FindReceiverClockDivides(rate, candidate)) continue;
                    referenceFrequency = candidate;
                    pdFrequency = pd;
                    TakeChain(R, df, ic);
                    best.Take(distance, product, ic, pd);
                    result = 1;
                }
            }
        }
        return result;
    }

    // Without a receiver, or when divides work at w, the reference is w itself. Otherwise the
    // search looks at windows [mm·k·down, mm·k·up] for each demod divide k and the CDR divides
    // around w/(k·t). It keeps the nearest window edge above w and the nearest below. At 9600
    // bit/s with 1% tolerance, w = 10 MHz and k = 1: mm 33 gives 10.036 MHz above and mm 32 gives
    // 9.929 MHz below, and the upper edge is nearer.
    if (!IsTransceiver() || FindReceiverClockDivides(rate, w)) {
        referenceFrequency = w;
    } else {
        // The reference nearest to w at which some divider pair brings the
        // CDR clock within tolerance.
        const double t = 32.0 * rate;
        double above = PLAN_NOT_FOUND;
        double below = 0.0;
        const double up = (1.0 + cdrClockTolerance) * t;
        const double down = (1.0 - cdrClockTolerance) * t;
        for (std::int32_t k = 1; k <= maxDemodClockDivide; ++k) {
            if (!(w / k <= demodClockLimit)) continue;
            const double m = std::fmax(std::floor(w / (k * t)), 1.0);
            for (double mm : {std::fmin(m, maxCdrClockDivide), std::fmin(m + 1.0, maxCdrClockDivide)}) {
                double hiRef = mm * k * up;
                double loRef = mm * k * down;
                // An edge whose demod clock passes the limit is set to a value that can never
                // update above or below.
                if (hiRef / k > demodClockLimit) hiRef = PLAN_NOT_FOUND;
                if (loRef / k > demodClockLimit) loRef = 0.0;
                if (loRef > w) above = std::min(above, loRef);
                if (hiRef < w) below = std::max(below, hiRef);
            }
        }
        if (above > maxReferenceFrequency) above = PLAN_NOT_FOUND;
        // No pair at all leaves the sentinel, not a reference of 0.
        if (above == PLAN_NOT_FOUND && below == 0.0) return 0;
        // On equal distances the lower edge is taken.
        referenceFrequency = std::fabs(above - w) < std::fabs(below - w) ? above : below;
    }
    return PickHighestPDFrequency() ? 1 : 0;
}

// Only demod divides 1 .. maxDemodClockDivide − 1 are tried. The demod clock w/k is clamped into
// the 2–15 MHz window; CDR divides m and m+1 then bracket it. The lower one is checked against the
// window minimum, the upper one against the maximum. At 9600 bit/s and w = 10 MHz, k = 1: m = 32
// gives 9.8304 MHz, and 33 gives 10.1376 MHz, which is nearer. A reference is taken only if
// FindHighestPDFrequency succeeds for it with 0.
int ChipConfig::PlanFromDataRate3687(double w) {
    const double rate = dataRate;
    const double t = 32.0 * rate;
    referenceFrequency = PLAN_NOT_FOUND;
    pdFrequency = 0.0;
    int result = 0;
    double bestDistance = kInf;
    for (std::int32_t k = 1; k < maxDemodClockDivide; ++k) {
        double d = w / k;
        if (d > k3687MaxDemodClock) d = k3687MaxDemodClock;
        if (d <= k3687MinDemodClock) d = k3687MinDemodClock;
        const std::int32_t m =
            ClampToInt32(std::floor(d / t), 0, std::numeric_limits<std::int32_t>::max() - 1);
        bool taken = false;
        for (std::int32_t cdr : {m, m + 1}) {
            const double c = 32.0 * cdr * rate;
            const double reference = k * c;
            const bool inWindow = cdr == m ? c >= k3687MinDemodClock : c <= k3687MaxDemodClock;
            if (!inWindow || !(reference <= maxReferenceFrequency)) continue;
            if (!FindHighestPDFrequency(nullptr, 0, reference)) continue;
            const double distance = std::fabs(reference - w);
            if (distance < bestDistance) {
                bestDistance = distance;
                referenceFrequency = reference;
                demodClockDivide = k;
                cdrClockDivide = cdr;
                result = 1;
                taken = true;
            }
        }
        // Repeats the PD call with 1 for the reference this k just took.
        if (taken) FindHighestPDFrequency(nullptr, 1, referenceFrequency);
    }
    return result;
}

int ChipConfig::PlanFromReference(double wantedRate, double reference) {
    planningMode = PLAN_FROM_REFERENCE;
    planValid = 1;
    if (!HasChip()) return RefuseWithoutChip();

    adviceText.clear();
    // A NaN reference fails isfinite.
    if (reference > maxReferenceFrequency || !std::isfinite(reference)) {
        statusText = kReferenceOutOfRange;
        planValid = 0;
        return 0;
    }
    const bool is3687 = chipTypeCode == CHIP_LXQ3687;
    // No reference at all cannot reach any band either.
    if (!is3687 && (reference * MaxTotalN() < lastChannelCentre || !(reference > 0.0))) {
        statusText = kReferenceTooLow;
        planValid = 0;
        return 0;
    }
    if (is3687 && !FindHighestPDFrequency(nullptr, 0, reference)) {
        statusText = kNoPDForReference;
        planValid = 0;
        return 0;
    }
    // Out-of-range wanted rates are clamped, not refused. A NaN wanted rate becomes minDataRate,
    // because fmax returns its other argument.
    const double w = std::fmin(std::fmax(wantedRate, minDataRate), maxDataRate);
    if (!(w > 0.0) || !std::isfinite(w)) {
        statusText = kRateOutOfRange;
        planValid = 0;
        return 0;
    }
    referenceFrequency = reference;
    dataRate = PLAN_NOT_FOUND;
    pdFrequency = 0.0;

    const int result = is3687 ? PlanFromReference3687(w, reference) : PlanFromReferenceGeneral(w, reference);
    SetClockDivides();
    BuildSettingsText();
    planValid = result ? 1 : 0;
    if (!result) statusText = kNoRateFound;
    return result;
}

// Here the rate is reference / (R × IC × df), and the PD frequency reference / R depends on R
// alone. Each PD condition is therefore monotone in R, which lets SpanWhere narrow R by bisection.
// For a 10 MHz reference, w = 9600, IC 16 and R 1: df 65 gives 9615.4 bit/s, 15.4 off.
int ChipConfig::PlanFromReferenceGeneral(double w, double reference) {
    const double nMaxTotal = MaxTotalN();
    int result = 0;

    if (IsGookOrGfsk()) {
        ChainChoice best;
        auto pdAt = [reference](std::int64_t R) { return reference / static_cast<double>(R); };
        // The conditions on the PD frequency alone.
        auto reaches = [&](std::int64_t R) { return lastChannelCentre <= pdAt(R) * nMaxTotal; };
        auto belowMax = [&](std::int64_t R) { return pdAt(R) <= maxPDFrequency; };
        auto nMinOk = [&](std::int64_t R) { return minN * pdAt(R) <= firstChannelCentre; };
        // 1 .. maxR − 1, the same R values the search from a wanted rate walks.
        RSpan span{1, static_cast<std::int64_t>(maxR) - 1};
        if (m_bounded) {
            span = Intersect(span, SpanWhere(span, reaches));
            span = Intersect(span, SpanWhere(span, belowMax));
            span = Intersect(span, SpanWhere(span, nMinOk));
        }
        // The lowest PD frequency over 32 x the rate at which some divider
        // pair can still meet the CDR tolerance.
        const double tolerance = cdrClockTolerance * 1.00001;
        const bool receiverPossible = maxDemodClockDivide > 0 && maxCdrClockDivide > 0;
        // The largest divide pair gives the slowest CDR clock. A rate below that clock over 32 ×
        // (1 + tolerance) can never be served. Without a pair it is infinite, so every transceiver
        // R breaks.
        const double lowestCdrRate =
            receiverPossible ? reference / (static_cast<double>(maxDemodClockDivide) * maxCdrClockDivide) /
                                   (32.0 * (1.0 + tolerance))
                             : kInf;
        for (std::int32_t ic : kIndexCounters) {
            for (std::int64_t R = span.lo; R <= span.hi; ++R) {
                const double pd = pdAt(R);
                if (m_bounded) {
                    // Every candidate rate of this and any larger R is at most reference / (R x IC).
                    const double largest = reference / static_cast<double>(R * ic);
                    if (largest < minDataRate) break;
                    if (w - largest >= best.distance && R * ic > best.product) break;
                    if (IsTransceiver() && (!receiverPossible || largest * (1.0 + 1e-9) < lowestCdrRate))
                        break;
                }
                const auto [xi, lo, hi] =
                    DividerFactorsAround(reference / (ic * static_cast<double>(R) * w), maxDividerFactor);
                for (std::int64_t df = lo; df < hi; ++df) {
                    const std::int64_t product = df * R * ic;
                    const double candidate = reference / static_cast<double>(product);
                    if (!(lastChannelCentre <= pd * nMaxTotal && pd <= maxPDFrequency &&
                          candidate >= minDataRate && candidate <= maxDataRate &&
                          minN * pd <= firstChannelCentre))
                        continue;
                    const double distance = std::fabs(candidate - w);
                    if (!best.IsBeatenBy(distance, product, ic, pd)) continue;
                    if (IsTransceiver() && !FindReceiverClockDivides(candidate, reference)) continue;
                    dataRate = candidate;
                    TakeChain(R, df, ic);
                    best.Take(distance, product, ic, pd);
                    result = 1;
                }
            }
        }
        // Set once after the search, from the reference over rDivider.
        if (result) pdFrequency = referenceFrequency / rDivider;
        return result;
    }

    // The mirror of the reference search. Each pair (k, mm) serves rates [a/((1+tol)·k·mm),
    // a/((1−tol)·k·mm)], and k runs only to maxDemodClockDivide − 1, without a demod-limit check.
    // For a 10 MHz reference, w = 9600 and 1% tolerance, k = 1: mm 32 gives 9668.9 above and mm 33
    // gives 9565.3 below, and the lower one is nearer.
    if (!IsTransceiver() || FindReceiverClockDivides(w, reference)) {
        dataRate = w;
    } else {
        // The rate nearest to w whose CDR clock some divider pair brings
        // within tolerance.
        const double a = reference / 32.0;
        const double up = a / (1.0 - cdrClockTolerance);
        const double down = a / (1.0 + cdrClockTolerance);
        double above = PLAN_NOT_FOUND;
        double below = 0.0;
        for (std::int32_t k = 1; k < maxDemodClockDivide; ++k) {
            const double m = std::fmax(std::floor(a / (w * k)), 1.0);
            for (double mm : {std::fmin(m, maxCdrClockDivide), std::fmin(m + 1.0, maxCdrClockDivide)}) {
                const double hiRate = up / (k * mm);
                const double loRate = down / (k * mm);
                if (loRate > w) above = std::min(above, loRate);
                if (hiRate < w) below = std::max(below, hiRate);
            }
        }
        if (above > maxDataRate) above = PLAN_NOT_FOUND;
        // No pair at all leaves the sentinel, not a rate of 0.
        if (above == PLAN_NOT_FOUND && below == 0.0) return 0;
        dataRate = std::fabs(above - w) < std::fabs(below - w) ? above : below;
    }
    return PickHighestPDFrequency() ? 1 : 0;
}

// Only demod divides whose clock reference / k lies in the window are used. The CDR divides are m
// (at least 1, at most maxCdrClockDivide − 1) and m + 1, and candidates get no PD check. For a 10
// MHz reference and w = 9600, k = 1: cdr 32 gives 9765.6 and cdr 33 gives 9469.7, which is nearer.
int ChipConfig::PlanFromReference3687(double w, double reference) {
    int result = 0;
    double bestDistance = kInf;
    for (std::int32_t k = 1; k < maxDemodClockDivide; ++k) {
        const double d = reference / k;
        if (d < k3687MinDemodClock || d > k3687MaxDemodClock) continue;
        const std::int32_t m =
            std::max(ClampToInt32(std::floor(d / (32.0 * w)), std::numeric_limits<std::int32_t>::min(),
                                  maxCdrClockDivide - 1),
                     1);
        for (std::int32_t cdr : {m, m + 1}) {
            const double candidate = d / (32.0 * cdr);
            const double distance = std::fabs(candidate - w);
            if (distance < bestDistance) {
                bestDistance = distance;
                dataRate = candidate;
                demodClockDivide = k;
                cdrClockDivide = cdr;
                result = 1;
            }
        }
        // Once any pair has been taken, this call runs after each later k as well, always for the
        // fixed reference.
        if (result) FindHighestPDFrequency(nullptr, 1, referenceFrequency);
    }
    return result;
}
