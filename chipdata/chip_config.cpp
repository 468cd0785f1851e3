/*
 * Implements the reference-path and modem-clock planner: SetChip copies a chip's limits and its
 * model's register limits, SetBandAndModulation adds the band and the modulation's data-rate row,
 * and the PD, divider, deviation and clock routines read those fields and write the stored part.
 * SetChip starts with ResetDerived, which also clears the band and the modulation, so
 * SetBandAndModulation must follow it; it also reads the demodulator clock limits that SetChip
 * stores. The PD searches over R either run every R or, when bounded, narrow R to spans with
 * SpanWhere and Intersect. ChoosePDFrequency and ChoosePDByDividers report refusals in the advice
 * text and rebuild the settings text after a change.
 */
#include "chipdata/chip_config.h"

#include "chipdata/chip_data.h"
#include "chipdata/chip_tables.h"
#include "chipdata/design_settings.h"
#include "chipdata/plan_search.h"
#include "core/numbers/eng_numbers.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

using plan_search::ClampToInt32;
using plan_search::Intersect;
using plan_search::kIndexCounters;
using plan_search::RSpan;
using plan_search::SpanWhere;

namespace {

// Frequencies of the settings text: SI prefix, automatic digits, "Hz".
constexpr int kDeviationDigits = 0x33; // three significant digits
constexpr int kClockDigits = 0x53;     // three to five

// Formats a frequency with an SI prefix and automatically chosen digits; digits is one of the
// constants above.
std::string Hz(double value, int digits) {
    std::string out;
    FormatEngineering(out, "Hz", FE_SI_PREFIX | FE_AUTO_DIGITS, value, digits);
    return out;
}

std::string WithUnit(double value) {
    ValueWithUnit v(value);
    return v.Format();
}

} // namespace

// ResetDerived sets the modulation to -1, so a new object differs from a reset one only in its
// modulation index, which is 0 here.
ChipConfig::ChipConfig() {
    ResetDerived();
    modulationIndex = 0;
}

ChipConfig::~ChipConfig() = default;

void ChipConfig::ResetDerived() {
    firstChannelCentre = 0.0;
    lastChannelCentre = 0.0;
    vcoDivider = 1;
    modulationIndex = -1;
    modulationBit = 0;
    chipName.clear();
    chipTypeCode = 0;
    chipData = nullptr;
    chipFlags = 0;
    maxReferenceFrequency = 0.0;
    maxPDFrequency = 0.0;
    maxR = 0;
    minN = 0;
    maxN = 0;
    nModulus = 0;
    linearDeviationDivisor = 0;
    gfskDeviationDivisor = 0;
    maxDeviationWord = 0;
    maxGfskExponent = 0;
    maxDividerFactor = 0;
    deviationWord = 0;
    gfskExponent = 0;
    minDataRate = 0.0;
    maxDataRate = 0.0;
    maxDemodClockDivide = 0;
    maxCdrClockDivide = 0;
    askDemodClockLimit = 0.0;
    fskDemodClockLimit = 0.0;
    cdrClockTolerance = 0.0;
    demodClockLimit = 0.0;
}

// The load must read the fields in the same order and with the same types as the store writes
// them; a field added to one side must be added to the other and to BackupSettings.
void ChipConfig::Serialize(Archive& ar) {
    Archive::RecordScope scope(ar, "chip configuration record");
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(1) << referenceFrequency << dataRate << pdFrequency;
        ar << rDivider << referenceDoubler << dividerFactor << indexCounter << bbosClockDivide
           << demodClockDivide << cdrClockDivide << sequencerClockDivide << planValid;
        ar << statusText << settingsText << adviceText << planningMode;
        return;
    }
    // Read into a scratch object, so that a refused load changes nothing here.
    ChipConfig in;
    WORD version = 0;
    ar >> version;
    // The plan's frequencies are computed with (1e20 marks a plan not
    // found): one that is no finite number is damage.
    ar.ReadFinite(in.referenceFrequency, "reference frequency");
    ar.ReadFinite(in.dataRate, "data rate");
    ar.ReadFinite(in.pdFrequency, "PD frequency");
    ar >> in.rDivider >> in.referenceDoubler >> in.dividerFactor >> in.indexCounter >> in.bbosClockDivide >>
        in.demodClockDivide >> in.cdrClockDivide >> in.sequencerClockDivide >> in.planValid;
    ar >> in.statusText >> in.settingsText >> in.adviceText >> in.planningMode;
    // Nothing is copied until every field has been read, so a throw from ReadFinite or a stream
    // read leaves this object unchanged.
    RestoreSettings(in);
    // The derived part of a loaded object is empty until the owner calls SetChip and then
    // SetBandAndModulation again.
    ResetDerived();
}

// Copies exactly the fields that Serialize stores, and no chip-derived field.
void ChipConfig::BackupSettings(ChipConfig& copy) const {
    copy.referenceFrequency = referenceFrequency;
    copy.dataRate = dataRate;
    copy.pdFrequency = pdFrequency;
    copy.rDivider = rDivider;
    copy.referenceDoubler = referenceDoubler;
    copy.dividerFactor = dividerFactor;
    copy.indexCounter = indexCounter;
    copy.bbosClockDivide = bbosClockDivide;
    copy.demodClockDivide = demodClockDivide;
    copy.cdrClockDivide = cdrClockDivide;
    copy.sequencerClockDivide = sequencerClockDivide;
    copy.planValid = planValid;
    copy.statusText = statusText;
    copy.settingsText = settingsText;
    copy.adviceText = adviceText;
    copy.planningMode = planningMode;
}

void ChipConfig::RestoreSettings(const ChipConfig& copy) {
    // The copy runs in the other direction: copy writes its stored part into this object.
    copy.BackupSettings(*this);
}

int ChipConfig::SetChip(const ChipData* chip, int code) {
    // Clears every value of a previous chip first, including the band and modulation, so a chip
    // without a ModType row or without tables cannot keep stale limits.
    ResetDerived();
    chipTypeCode = code;
    chipData = chip;
    if (chip) {
        chipName = chip->chipName;
        if (chip->transceiver) chipFlags |= CC_TRANSCEIVER;
        if (chip->chipFlags & CHIP_REFERENCE_DOUBLER) chipFlags |= CC_REFERENCE_DOUBLER;
        maxReferenceFrequency = chip->maxRefFrequency.value;
        maxPDFrequency = chip->maxPDFrequency.value;
        maxR = TruncateToInt32(chip->MaxRCounter());
        minN = TruncateToInt32(chip->minNB.Min());
        maxN = TruncateToInt32(chip->MaxNCounter());
        nModulus = TruncateToInt32(chip->nModulus.value);
    }
    // A model without tables has none of these registers.
    const ChipTables* tables = FindChipTablesByCode(code);
    const ChipRegisterLimits l = tables ? tables->limits : ChipRegisterLimits{};
    linearDeviationDivisor = l.linearDeviationDivisor;
    gfskDeviationDivisor = l.gfskDeviationDivisor;
    maxDeviationWord = l.maxDeviationWord;
    maxGfskExponent = l.maxGfskExponent;
    maxDividerFactor = l.maxDividerFactor;
    maxDemodClockDivide = l.maxDemodClockDivide;
    maxCdrClockDivide = l.maxCdrClockDivide;
    askDemodClockLimit = l.askDemodClockLimit;
    fskDemodClockLimit = l.fskDemodClockLimit;
    cdrClockTolerance = l.cdrClockTolerance;
    return 1;
}

// Must run after SetChip, whose ResetDerived would clear these values and which stores the ASK and
// FSK demodulator clock limits read below.
void ChipConfig::SetBandAndModulation(double firstCentre, double lastCentre, int divider, int index) {
    firstChannelCentre = firstCentre;
    lastChannelCentre = lastCentre;
    vcoDivider = divider;
    modulationIndex = index;
    // One bit per modulation index, e.g. index 3 gives 8; indexes outside 0 to 30 give 0 instead
    // of an out-of-range shift.
    modulationBit = (index >= 0 && index < 31) ? (1 << index) : 0;
    // Without a row for the modulation the chip offers no data rate for it:
    // the rates stay 0, and planning refuses every rate as out of range.
    minDataRate = 0.0;
    maxDataRate = 0.0;
    demodClockLimit = 0.0;
    if (chipData) {
        // The first row whose index matches supplies the rate limits and a demodulator clock
        // limit.
        for (const ModType& m : chipData->modTypes) {
            if (m.modulationIndex == index) {
                maxDataRate = m.maxDataRate;
                minDataRate = m.minDataRate;
                demodClockLimit = m.demodClockLimit;
                break;
            }
        }
    }
    // The amplitude kinds and the other FSK kinds replace the row's clock limit with the chip
    // model's limit; 3GFSK and 4GFSK keep the row's, and an index outside the known range keeps
    // whatever the loop found.
    switch (index) {
    case MOD_ASK:
    case MOD_OOK:
    case MOD_GOOK:
        demodClockLimit = askDemodClockLimit;
        break;
    case MOD_3GFSK:
    case MOD_4GFSK:
        break;
    default:
        if (index >= MOD_FSK && index < kModulationCount) demodClockLimit = fskDemodClockLimit;
        break;
    }
}

// Example: maximum N 255 with modulus 4 gives 255 + 3/4 = 255.75; a modulus of 0 gives 255.
double ChipConfig::MaxTotalN() const {
    // A modulus below 1 has no fractional part.
    const double fraction = nModulus >= 1 ? (nModulus - 1.0) / nModulus : 0.0;
    return maxN + fraction;
}

bool ChipConfig::IsGookOrGfsk() const {
    return modulationIndex == MOD_GOOK || modulationIndex == MOD_GFSK;
}

// True only when both the chip data and its model's tables are present.
bool ChipConfig::HasChip() const {
    return chipData != nullptr && FindChipTablesByCode(chipTypeCode) != nullptr;
}

// Example: a 10 MHz reference at 9600 bit/s targets 307200 Hz; with k = 1, m = round(32.55) = 33
// gives 303030 Hz, about 1.36 % off, kept only if the tolerance allows it.
bool ChipConfig::FindReceiverClockDivides(double rate, double reference) {
    const double t = 32.0 * rate;
    // The tiny factor keeps a pair lying exactly on the tolerance from failing through rounding.
    const double tol = t * cdrClockTolerance * 1.00001;
    double bestError = std::numeric_limits<double>::infinity();
    bool found = false;
    for (std::int32_t k = 1; k <= maxDemodClockDivide; ++k) {
        // Written as a negated test so that a NaN clock also skips this divide.
        if (!(reference / k <= demodClockLimit)) continue;
        // An m of 0 divides by zero below, giving an infinite error that fails any finite
        // tolerance.
        const double m = std::fmin(std::floor(reference / k / t + 0.5), maxCdrClockDivide);
        const double e = std::fabs(reference / (k * m) - t);
        // The strict comparison keeps the smaller demodulator divide on equal errors; when nothing
        // passes, the stored divides stay unchanged.
        if (e <= tol && e < bestError) {
            bestError = e;
            demodClockDivide = k;
            cdrClockDivide = ClampToInt32(m);
            found = true;
        }
    }
    return found;
}

// A PD is usable when it is at most the chip's maximum, reach times it reaches the last channel
// centre, and minimum N times it stays at or below the first. Example: 10 MHz, maximum PD 2 MHz,
// reach 255.75 and last centre 430 MHz need R at least 5 and at most 5, giving 2 MHz at R 5.
bool ChipConfig::HighestPD(double reference, double reach, double* pd, std::int32_t* r,
                           std::int32_t* doubled) const {
    const double first = firstChannelCentre;
    const double last = lastChannelCentre;
    const double maxPD = maxPDFrequency;
    const double nMin = minN;
    double best = 0.0;
    std::int32_t bestR = 0;
    std::int32_t bestDoubled = 0;
    const int passes = HasReferenceDoubler() ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // The second pass, run only on chips with the doubler, divides twice the reference; the
        // pass number becomes the doubler setting.
        const double f = pass == 0 ? reference : 2.0 * reference;
        auto pdAt = [f](std::int64_t R) { return f / static_cast<double>(R); };
        auto usable = [&](double p) { return p <= maxPD && reach * p >= last && nMin * p <= first; };
        if (!m_bounded) {
            // R runs from 1 through maxR - 1; because p > best is strict, an equal PD from the
            // doubled pass never replaces the undoubled one.
            for (std::int32_t R = 1; R < maxR; ++R) {
                const double p = pdAt(R);
                if (usable(p) && p > best) {
                    best = p;
                    bestR = R;
                    bestDoubled = pass;
                }
            }
            continue;
        }
        // Each condition switches at most once as R grows: the usable R form
        // one span, and the PD, monotone over it, is highest at one end.
        RSpan s{1, static_cast<std::int64_t>(maxR) - 1};
        s = Intersect(s, SpanWhere(s, [&](std::int64_t R) { return pdAt(R) <= maxPD; }));
        s = Intersect(s, SpanWhere(s, [&](std::int64_t R) { return reach * pdAt(R) >= last; }));
        s = Intersect(s, SpanWhere(s, [&](std::int64_t R) { return nMin * pdAt(R) <= first; }));
        if (s.Empty()) continue;
        std::int64_t R = s.lo;
        // When the high end of the span gives the larger PD, the first R reaching that PD is taken
        // instead of the low end.
        if (pdAt(s.hi) > pdAt(s.lo)) {
            const double top = pdAt(s.hi);
            R = SpanWhere(s, [&](std::int64_t x) { return pdAt(x) >= top; }).lo;
        }
        const double p = pdAt(R);
        // The pick is tested against all three conditions again before it can replace the best.
        if (usable(p) && p > best) {
            best = p;
            bestR = static_cast<std::int32_t>(R);
            bestDoubled = pass;
        }
    }
    *pd = best;
    *r = bestR;
    *doubled = bestDoubled;
    // The outputs are written even when nothing is found, as 0, 0 and 0.
    return bestR > 0;
}

// Uses the fractional reach; out receives 0 on failure, and nothing is stored unless commit is
// nonzero and a PD was found.
bool ChipConfig::FindHighestPDFrequency(double* out, int commit, double reference) {
    double pd = 0.0;
    std::int32_t r = 0;
    std::int32_t doubled = 0;
    const bool found = HighestPD(reference, MaxTotalN(), &pd, &r, &doubled);
    if (out) *out = pd;
    if (found && commit) {
        pdFrequency = pd;
        rDivider = r;
        referenceDoubler = doubled;
    }
    return found;
}

bool ChipConfig::PickHighestPDFrequency() {
    double pd = 0.0;
    std::int32_t r = 0;
    std::int32_t doubled = 0;
    // The integer-N reach: the planner's plan must also hold without the
    // fractional part.
    const bool found = HighestPD(referenceFrequency, maxN + 1.0, &pd, &r, &doubled);
    if (found) {
        pdFrequency = pd;
        rDivider = r;
        referenceDoubler = doubled;
    }
    return found;
}

// Example: 10 MHz lies in 8 to 16 MHz, so the BBOS divide is 8; a boundary value such as exactly 8
// MHz takes the upper band's divide.
void ChipConfig::SetClockDivides() {
    const double f = referenceFrequency;
    bbosClockDivide = f < 8e6 ? 4 : f < 16e6 ? 8 : f < 32e6 ? 16 : 32;
    // The sequencer ticks at about 100 kHz for the frequency kinds and 40 kHz
    // for the amplitude kinds.
    const double tick = (modulationIndex >= 0 && modulationIndex <= MOD_GOOK) ? 40e3 : 100e3;
    // Example: 10 MHz over a 40 kHz tick gives 250, over 100 kHz gives 100.
    sequencerClockDivide = ClampToInt32(std::floor(f / tick + 0.5), 0);
}

// Starts from an empty text, so every call reflects only the current fields.
void ChipConfig::BuildSettingsText() {
    settingsText.clear();
    if (HasReferenceDoubler())
        settingsText += referenceDoubler == 1 ? "Enable Reference Doubler\n" : "Disable Reference Doubler\n";
    const bool is3687 = chipTypeCode == CHIP_LXQ3687;
    // The linear step is the PD over the linear divisor; the maximum shown is the largest register
    // word times that step.
    if (modulationIndex == MOD_FSK || (modulationIndex == MOD_GFSK && is3687)) {
        const double step = pdFrequency / linearDeviationDivisor;
        settingsText +=
            Format("%s Deviation in multiples of %s to a maximum of %s\n",
                   modulationIndex == MOD_FSK ? "FSK" : "GFSK", Hz(step, kDeviationDigits).c_str(),
                   Hz(maxDeviationWord * step, kDeviationDigits).c_str());
    } else if (modulationIndex == MOD_GFSK) {
        const double step = pdFrequency / gfskDeviationDivisor;
        settingsText += "GFSK Deviations {";
        // Lists the steps 2^0 through 2^(maximum exponent - 1); e.g. a 1 kHz step and maximum
        // exponent 3 list 1, 2 and 4 kHz.
        for (int i = 0; i < maxGfskExponent; ++i) {
            if (i > 0) settingsText += ", ";
            settingsText += Hz(step * std::ldexp(1.0, i), kDeviationDigits);
        }
        settingsText += "}\n";
    }
    if ((modulationIndex == MOD_GFSK && !is3687) || modulationIndex == MOD_GOOK)
        settingsText += Format("INDEX_COUNTER = %d \t\tDIVIDER_VALUE = %d\n", indexCounter, dividerFactor);
    if (IsTransceiver()) {
        // Recomputed with the current data rate; when no pair is found, the previously stored
        // divides are shown.
        FindReceiverClockDivides(dataRate, referenceFrequency);
        const double t = 32.0 * dataRate;
        // A divide of 0 (no pair found yet) shows a clock of 0.
        const double demodClock = demodClockDivide != 0 ? referenceFrequency / demodClockDivide : 0.0;
        const double cdrClock = cdrClockDivide != 0 ? demodClock / cdrClockDivide : 0.0;
        settingsText += Format("DMOD_CLK_DIVIDE = %d \t\tDMOD_CLK = %s\n", demodClockDivide,
                               Hz(demodClock, kClockDigits).c_str());
        settingsText += Format("CDR_CLK_DIVIDE = %d \t\tCDR_CLK = %s\n", cdrClockDivide,
                               Hz(cdrClock, kClockDigits).c_str());
        settingsText +=
            Format("CDR_CLK difference from 32*DataRate = %3.1f%%\n", std::fabs(cdrClock - t) / t * 100.0);
    }
}

// The step is the PD over the divisor and the VCO divider; GFSK on chips other than the 3687 uses
// power-of-two multiples of it, all others whole multiples.
double ChipConfig::RoundDeviation(double deviation, int mode) {
    const bool gfsk = modulationIndex == MOD_GFSK;
    const bool powerOfTwo = gfsk && chipTypeCode != CHIP_LXQ3687;
    const std::int32_t divisor = gfsk ? gfskDeviationDivisor : linearDeviationDivisor;
    const double step = pdFrequency / (static_cast<double>(divisor) * vcoDivider);
    // Without a divisor, PD frequency or VCO divider there is no deviation step.
    if (divisor == 0 || vcoDivider == 0 || !(step > 0.0) || !std::isfinite(step)) {
        // Only the register word of the mode in use is cleared.
        if (powerOfTwo)
            gfskExponent = 0;
        else
            deviationWord = 0;
        return 0.0;
    }
    const double steps = deviation / step;
    if (!powerOfTwo) {
        double w;
        // The 0.01 margin moves a value lying on a word past it: 5.0 steps give 4 down, 6 up and 5
        // nearest.
        if (mode == DEVIATION_ROUND_DOWN)
            w = std::floor(steps - 0.01);
        else if (mode == DEVIATION_ROUND_UP)
            w = std::ceil(steps + 0.01);
        else
            w = std::floor(steps + 0.5);
        // The word is kept within 0 and the largest word; a chip without a largest word allows
        // only 0.
        deviationWord = ClampToInt32(w, 0, maxDeviationWord > 0 ? maxDeviationWord : 0);
        return deviationWord * step;
    }
    std::int32_t e = 0;
    const std::int32_t eMax = maxGfskExponent > 0 ? maxGfskExponent : 0;
    // No deviation at all rounds to the smallest step, 2^0.
    if (steps > 0.0) {
        // Compares in steps, not in log2: 3 steps give t = 1.585 between exponents 1 and 2,
        // equally far from 2 and 4 steps, so the tie takes exponent 1; 3.1 steps are nearer 4 and
        // take exponent 2.
        const double t = std::log2(steps);
        if (mode == DEVIATION_ROUND_DOWN) {
            e = ClampToInt32(std::floor(t - 0.01), 0, eMax);
        } else if (mode == DEVIATION_ROUND_UP) {
            e = ClampToInt32(std::ceil(t + 0.01), 0, eMax);
        } else {
            const double u = std::floor(t + 0.5);
            double low;
            double high;
            // The small margins make low and high differ when t is a whole number.
            if (t <= u) {
                low = std::floor(t - 0.000001);
                high = u;
            } else {
                low = u;
                high = std::ceil(t + 0.000001);
            }
            const std::int32_t lo = ClampToInt32(low, 0, eMax);
            const std::int32_t hi = ClampToInt32(high, 0, eMax);
            // A tie goes to the lower exponent.
            e = (std::ldexp(1.0, hi) - steps < steps - std::ldexp(1.0, lo)) ? hi : lo;
        }
    }
    gfskExponent = e;
    return std::ldexp(1.0, e) * step;
}

// Returns 0 for an unknown request before doing anything else; the advice text was cleared first,
// so it holds only this call's reasons.
int ChipConfig::ChoosePDFrequency(int how, double target) {
    adviceText.clear();
    if (how < PD_NEXT_LARGER || how > PD_NEAREST) return 0;
    // For GOOK and GFSK the chain of index counter, R and divider factor sets the data rate, so R
    // can change only together with the others.
    if (IsGookOrGfsk()) return ChoosePDByDividers(how, target);

    const double reference = referenceFrequency;
    // The highest PD frequency that the minimum N allows.
    const double p = firstChannelCentre / minN;
    bool changed = false;
    if (how == PD_NEXT_LARGER) {
        if (rDivider <= 1) {
            adviceText += "R divider already at minimum\n";
        } else {
            // One step down in R raises the PD; it must stay within the chip's maximum and below
            // the minimum-N limit.
            const double pd = reference / (rDivider - 1);
            if (pd > maxPDFrequency) {
                adviceText += Format("Maximum PD frequency is %s\n", WithUnit(maxPDFrequency).c_str());
            } else if (pd > p) {
                adviceText += Format("Due to Nmin, PD frequency cannot exceed %s\n", WithUnit(p).c_str());
            } else {
                rDivider -= 1;
                pdFrequency = pd;
                changed = true;
            }
        }
    } else if (how == PD_NEXT_SMALLER) {
        if (rDivider >= maxR) {
            adviceText += "R divider already at maximum\n";
        } else {
            const double pd = reference / (rDivider + 1.0);
            // One step up in R lowers the PD; the integer reach, maximum N + 1, must still reach
            // the last channel centre.
            if (pd * (maxN + 1.0) < lastChannelCentre) {
                adviceText += Format("Cannot reduce PD frequency and still achieve %s\n",
                                     WithUnit(lastChannelCentre).c_str());
            } else {
                rDivider += 1;
                pdFrequency = pd;
                changed = true;
            }
        }
    } else {
        // The larger of the smallest R keeping the PD within the minimum-N limit and the R nearest
        // the target. Example: 10 MHz, target 1.3 MHz, limit 17.39 MHz give max(1, 8) = 8 and 1.25
        // MHz.
        const double r = std::fmax(std::ceil(reference / p), std::floor(reference / target + 0.5));
        // At least 1 also when the target or p is 0 or the reference is not a number.
        rDivider = ClampToInt32(std::fmin(r, maxR), 1);
        pdFrequency = reference / rDivider;
        changed = true;
    }
    if (changed) {
        // The PD frequency is now the reference over R: undoubled.
        referenceDoubler = 0;
        BuildSettingsText();
    }
    return 1;
}

// Keeps the product k of index counter, R and divider factor, so only pairs of counter and R that
// divide k are candidates, with the factor k / (counter x R). Example: counter 32, R 5 and factor
// 10 give k 1600; the next larger PD takes R 4 with counter 16 and factor 25.
int ChipConfig::ChoosePDByDividers(int how, double target) {
    const double reference = referenceFrequency;
    const double first = firstChannelCentre;
    const double last = lastChannelCentre;
    const double nMin = minN;
    const double reach = maxN + 1.0;
    const std::int64_t current = rDivider;
    // The product index counter x R x divider factor sets the data rate and
    // stays; a stored value beyond what three int32 fields can give sensibly
    // (or a negative one) admits no candidate.
    std::int64_t k = -1;
    if (indexCounter > 0 && rDivider > 0 && dividerFactor >= 0) {
        std::int64_t ir = 0;
        std::int64_t product = 0;
        if (!__builtin_mul_overflow(static_cast<std::int64_t>(indexCounter), current, &ir) &&
            !__builtin_mul_overflow(ir, static_cast<std::int64_t>(dividerFactor), &product))
            k = product;
    }
    auto pdAt = [reference](std::int64_t R) { return reference / static_cast<double>(R); };
    // A factor of 0 (k 0) admits any pair; k -1 admits none.
    auto divides = [k](std::int64_t ic, std::int64_t R) { return k == 0 || (k > 0 && k % (ic * R) == 0); };
    // The conditions that depend on R alone.
    auto belowMax = [&](std::int64_t R) { return pdAt(R) < maxPDFrequency; };
    auto nMinOk = [&](std::int64_t R) { return nMin * pdAt(R) <= first; };
    auto reaches = [&](std::int64_t R) { return pdAt(R) * reach >= last; };

    std::int64_t bestR = 0;
    std::int32_t bestIC = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The rule of the search, applied to each candidate in the order of the
    // full search (index counters rising, R rising).
    auto consider = [&](std::int32_t ic, std::int64_t R) {
        const double pd = pdAt(R);
        bool take = false;
        if (how == PD_NEXT_LARGER)
            take = R < current && (R > bestR || (R == bestR && ic > bestIC)) && belowMax(R) && nMinOk(R);
        else if (how == PD_NEXT_SMALLER)
            take = R > current && (bestR == 0 || R < bestR || (R == bestR && ic > bestIC)) && reaches(R) &&
                   nMinOk(R);
        else
            take = (std::fabs(pd - target) < bestDistance || (R == bestR && ic > bestIC)) && belowMax(R) &&
                   nMinOk(R);
        if (take) {
            bestR = R;
            bestIC = ic;
            bestDistance = std::fabs(pd - target);
        }
    };

    if (k >= 0) {
        for (std::int32_t ic : kIndexCounters) {
            if (!m_bounded) {
                for (std::int64_t R = 1; R < maxR; ++R)
                    if (divides(ic, R)) consider(ic, R);
                continue;
            }
            // A divider factor of at least 1 bounds R by k / IC.
            RSpan s{1, static_cast<std::int64_t>(maxR) - 1};
            // A factor of at least 1 needs counter x R at most k.
            if (k > 0) s.hi = std::min(s.hi, k / ic);
            s = Intersect(s, SpanWhere(s, nMinOk));
            if (how == PD_NEXT_SMALLER) {
                s.lo = std::max(s.lo, current + 1);
                s = Intersect(s, SpanWhere(s, reaches));
                // The smallest candidate R is this counter's best.
                for (std::int64_t R = s.lo; R <= s.hi; ++R) {
                    // An R beyond the best found for an earlier counter cannot win, so the scan
                    // stops.
                    if (bestR != 0 && R > bestR) break;
                    if (divides(ic, R)) {
                        consider(ic, R);
                        break;
                    }
                }
                continue;
            }
            s = Intersect(s, SpanWhere(s, belowMax));
            if (how == PD_NEXT_LARGER) {
                s.hi = std::min(s.hi, current - 1);
                // The largest candidate R is this counter's best.
                for (std::int64_t R = s.hi; R >= s.lo; --R) {
                    // An R below the best found so far cannot win, so the scan stops.
                    if (R < bestR) break;
                    if (divides(ic, R)) {
                        consider(ic, R);
                        break;
                    }
                }
                continue;
            }
            if (s.Empty()) continue;
            if (k == 0) {
                // Every R is a candidate: the nearest PD lies next to where
                // the PD crosses the target, or at an end of the span.
                const RSpan above = SpanWhere(s, [&](std::int64_t R) { return pdAt(R) > target; });
                // The candidates are the span's ends and the R on each side of where the PD
                // crosses the target; sorting groups duplicates, which the loop skips.
                std::int64_t picks[] = {s.lo, above.Empty() ? s.lo : above.hi,
                                        above.Empty() ? s.lo : above.hi + 1,
                                        above.Empty() ? s.hi : above.lo - 1, s.hi};
                std::sort(std::begin(picks), std::end(picks));
                std::int64_t previous = 0;
                for (std::int64_t R : picks) {
                    if (R < s.lo || R > s.hi || R == previous) continue;
                    previous = R;
                    consider(ic, R);
                }
                continue;
            }
            for (std::int64_t R = s.lo; R <= s.hi; ++R) {
                // Below the target the PD only falls further away as R grows.
                const double pd = pdAt(R);
                // PD falls as R grows, so once it is below the target and no nearer than the best,
                // no later R can be nearer.
                if (R > bestR && pd <= target && target - pd >= bestDistance) break;
                if (divides(ic, R)) consider(ic, R);
            }
        }
    }

    // The request is 1 to 3 here, checked by ChoosePDFrequency, so the index is in range; the plan
    // stays unchanged.
    if (bestR == 0) {
        static const char* const kNone[] = {"No larger compatible PD Frequency available\n",
                                            "No smaller compatible PD Frequency available\n",
                                            "No suitable PD Frequency available\n"};
        adviceText += kNone[how - 1];
        return 0;
    }
    // With k 0 the factor stays 0, which keeps admitting every R in later searches.
    TakeChain(bestR, k == 0 ? 0 : k / (bestIC * bestR), bestIC);
    pdFrequency = reference / static_cast<double>(bestR);
    BuildSettingsText();
    return 1;
}

// Clears the doubler, because the PD of a chain is always the reference over R.
void ChipConfig::TakeChain(std::int64_t r, std::int64_t factor, std::int32_t ic) {
    rDivider = static_cast<std::int32_t>(r);
    dividerFactor = static_cast<std::int32_t>(factor);
    indexCounter = ic;
    referenceDoubler = 0;
}
