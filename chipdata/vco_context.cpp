/*
 * Writes a VCO record to an archive and reads back older versions too, checking each quantity as
 * it is read and filling defaults for fields that older versions lack. It also answers tuning
 * questions: the frequency and voltage range by tuning law, which band covers a range and with
 * what margin, and which output divider lets a band reach that range. Band answers use each band's
 * limits when the first band has them, and its (voltage, frequency) table otherwise.
 * BandCoversRange leaves the divider it settled on in chosenDivider.
 */
#include "chipdata/vco_context.h"
#include "chipdata/chip_shortform.h"
#include "core/numbers/curve_helpers.h"
#include "platform/format.h"

#include <algorithm>

namespace {

// The smallest record of a tuning band: an empty name, two limits and an empty table.
constexpr std::size_t kMinBandRecordBytes = 1 + 8 + 8 + 4;

// Frequencies of a (voltage, frequency) pair table; callers check the count.
double FirstFrequency(const Vector<double>& t) {
    // Tables hold (voltage, frequency) pairs: even indices are voltages, odd ones frequencies.
    return t[1];
}
double LastFrequency(const Vector<double>& t) {
    // An odd count ignores the trailing value: with 5 entries, (5 / 2) * 2 - 1 = 3, the frequency
    // of the last whole pair.
    return t[(t.count / 2) * 2 - 1];
}
double FirstVoltage(const Vector<double>& t) {
    return t[0];
}
double LastVoltage(const Vector<double>& t) {
    // With 5 entries this is index 2, the voltage of the last whole pair.
    return t[(t.count / 2) * 2 - 2];
}

bool IsSet(const ChipParam& p) {
    // Only CP_UNDEFINED counts; a parameter that is not given is still set here.
    return !(p.flags & CP_UNDEFINED);
}

// The way an external tank inductor is chosen (none, by formula, by table),
// and whether the band list holds two sets of bands: no other bit is written.
void ReadInductorMode(Archive& ar, std::int32_t& mode) {
    // The position is taken before the read, so an error points at the start of the field.
    const std::size_t byte = ar.Position();
    std::int32_t read = 0;
    ar >> read;
    const std::int32_t kind = read & VCO_INDUCTOR_KIND_MASK;
    // Any bit besides the kind and the two-band-set flag, or a kind above VSF_LEXT_TABLE, throws.
    if ((read & ~(VCO_INDUCTOR_KIND_MASK | VCO_INDUCTOR_TWO_BAND_SETS)) != 0 || kind > VSF_LEXT_TABLE)
        ar.ThrowCorruptAt(Format("\"inductor mode\" 0x%x is not a kind the program knows (0 to 2, with 0x100 "
                                 "for two band sets)",
                                 static_cast<unsigned>(read)),
                          byte);
    mode = read;
}

// Records of versions 4 to 6 held rows of three values; the current rows lead
// with three further values, which those chips did not have.
void WidenMultibandRows(Vector<double>& t) {
    // Each value i moves to (i / 3) * 6 + 3 + i % 3. With n = 7 the new size is 2 * 6 + 4 = 16,
    // and value 6 lands at 15.
    const int n = t.count;
    if (n <= 0) return;
    const int full = n / 3;
    const int rest = n % 3;
    Vector<double> wide(full * 6 + (rest ? 3 + rest : 0));
    for (int i = 0; i < n; ++i)
        wide[(i / 3) * 6 + 3 + i % 3] = t[i];
    t = wide;
}

} // namespace

// Every parameter starts not given, except the output divider and the second further value, which
// start undefined. An undefined divider is what makes BandCoversRange try the divider 1.
VCOContext::VCOContext()
    : sensitivity(1e7, CP_NOT_GIVEN), nominalFrequency(1e8, CP_NOT_GIVEN), V1(0.0, CP_NOT_GIVEN),
      V2(5.0, CP_NOT_GIVEN), F1(1e8, CP_NOT_GIVEN), F2(1.5e8, CP_NOT_GIVEN),
      inputCapacitance(0.0, CP_NOT_GIVEN), lowerFreqLimit(0.0, CP_NOT_GIVEN),
      upperFreqLimit(0.0, CP_NOT_GIVEN), outputDivider(0.0, CP_UNDEFINED),
      nominalExtInductance(1e-9, CP_NOT_GIVEN), furtherValues{ChipParam(0.0, CP_NOT_GIVEN),
                                                              ChipParam(0.0, CP_UNDEFINED),
                                                              ChipParam(0.0, CP_NOT_GIVEN),
                                                              ChipParam(0.0, CP_NOT_GIVEN),
                                                              ChipParam(0.0, CP_NOT_GIVEN)} {}

void VCOContext::VCOTuningBand::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << name << lowerLimit << upperLimit;
        table.Serialize(ar);
    } else {
        ar >> name;
        ReadQuantity(ar, lowerLimit, "band lower limit", QuantitySign::kNotNegative);
        // The upper limit's position is kept so that a misordered pair is reported there.
        const std::size_t upperByte = ar.Position();
        ReadQuantity(ar, upperLimit, "band upper limit", QuantitySign::kNotNegative);
        CheckLimitOrder(ar, lowerLimit, "band lower limit", upperLimit, "band upper limit", upperByte);
        table.Serialize(ar);
        CheckQuantities(ar, table.items, static_cast<std::size_t>(table.count), "band tuning table");
    }
}

void VCOContext::Serialize(Archive& ar, const char* recordName) {
    Archive::RecordScope scope(ar, recordName);
    const bool storing = ar.IsStoring();
    // Records are always stored as version 7; loading overwrites this with the stored version.
    WORD version = 7;
    if (storing) {
        ar << version << name << description << setting << tuningLaw << thirdText;
        ar << vcoFlags;
        for (auto& t : shortformTexts)
            ar << t;
        for (double v : shortformValues)
            ar << v;
        ar << shortformText << shortformCount << spareValue;
        ar << inductorMode << internalInductance << minExtInductance << maxExtInductance;
        // Only the count is written here; the bands themselves follow the parameters near the end
        // of the record, which is also where loading reads them.
        ar << static_cast<std::int32_t>(bands.count);
        ar << bandOption;
        for (double v : bandValues)
            ar << v;
        ar << spareCount;
    } else {
        // The version is read first because every later step depends on it.
        ar >> version >> name >> description >> setting;
        // The laws the VCO object designs with.
        ar.ReadKind(tuningLaw, "tuning law", VCO_LAW_CONSTANT_KV, VCO_LAW_MULTIBAND);
        if (version >= 2) ar >> thirdText;
        if (version >= 4) {
            ar >> vcoFlags;
            for (auto& t : shortformTexts)
                ar >> t;
            for (double& v : shortformValues)
                ar >> v;
            CheckQuantities(ar, std::data(shortformValues), std::size(shortformValues), "short-form values");
            ar >> shortformText >> shortformCount >> spareValue;
        }
        if (version >= 5) {
            ReadInductorMode(ar, inductorMode);
            ReadQuantity(ar, internalInductance, "internal inductance", QuantitySign::kNotNegative);
            ReadQuantity(ar, minExtInductance, "minimum external inductance", QuantitySign::kNotNegative);
            const std::size_t maxByte = ar.Position();
            ReadQuantity(ar, maxExtInductance, "maximum external inductance", QuantitySign::kNotNegative);
            CheckLimitOrder(ar, minExtInductance, "minimum external inductance", maxExtInductance,
                            "maximum external inductance", maxByte);
        } else {
            inductorMode = 0;
        }
        std::int32_t bandCount = 0;
        if (version >= 6) {
            const std::size_t countByte = ar.Position();
            ar >> bandCount;
            // A negative count throws, and the count is checked against the smallest band record
            // before bands is dimensioned.
            if (bandCount < 0)
                ar.ThrowCorruptAt(Format("\"band count\" %d is negative", bandCount), countByte);
            ar.CheckAvailable(static_cast<std::size_t>(bandCount), kMinBandRecordBytes);
        }
        // Versions before 6 leave bands empty.
        bands.dimension(bandCount);
        if (version >= 7) {
            ar >> bandOption;
            for (double& v : bandValues)
                ar >> v;
            CheckQuantities(ar, std::data(bandValues), std::size(bandValues), "band values");
            ar >> spareCount;
        } else {
            bandOption = 0;
            for (double& v : bandValues)
                v = 0.0;
            spareCount = 0;
        }
    }

    // The tuning law the VCO object designs with: numbers a chip holds, the
    // frequencies, capacitance and inductances not below 0.
    constexpr QuantitySign kNotNegative = QuantitySign::kNotNegative;
    // From here on, storing and loading share one path, so the order of these calls is the record
    // layout for both.
    sensitivity.Serialize(ar, "sensitivity");
    nominalFrequency.Serialize(ar, "nominal frequency", kNotNegative);
    V1.Serialize(ar, "V1");
    V2.Serialize(ar, "V2");
    F1.Serialize(ar, "F1", kNotNegative);
    F2.Serialize(ar, "F2", kNotNegative);
    // Records before version 3 lack the capacitance, which becomes 0 and not given.
    if (storing || version >= 3) {
        inputCapacitance.Serialize(ar, "input capacitance", kNotNegative);
    } else {
        inputCapacitance.value = 0.0;
        inputCapacitance.flags = CP_NOT_GIVEN;
    }
    tuningTable.Serialize(ar);
    if (!storing)
        CheckQuantities(ar, tuningTable.items, static_cast<std::size_t>(tuningTable.count), "tuning table");
    phaseNoise.Serialize(ar);
    if (storing || version >= 4) {
        multibandTable.Serialize(ar);
        if (!storing)
            CheckQuantities(ar, multibandTable.items, static_cast<std::size_t>(multibandTable.count),
                            "multiband table");
        // Only versions 4 to 6 hold the old three-value rows.
        if (!storing && version < 7) WidenMultibandRows(multibandTable);
    } else {
        multibandTable.dimension(0);
    }
    if (storing || version >= 5) {
        lowerFreqLimit.Serialize(ar, "lower frequency limit", kNotNegative);
        // The position of the upper limit's value is kept for the order check below.
        const std::size_t upperByte = storing ? 0 : ChipParam::ValueByte(ar.Position());
        upperFreqLimit.Serialize(ar, "upper frequency limit", kNotNegative);
        // A limit of 0 is none.
        if (!storing && IsSet(lowerFreqLimit) && IsSet(upperFreqLimit) && upperFreqLimit.value > 0)
            CheckLimitOrder(ar, lowerFreqLimit.value, "lower frequency limit", upperFreqLimit.value,
                            "upper frequency limit", upperByte);
        // The VCO's frequency is divided by it.
        outputDivider.Serialize(ar, "output divider", QuantitySign::kPositive);
        nominalExtInductance.Serialize(ar, "nominal external inductance", kNotNegative);
    } else {
        // Records before version 5 have no limits; marking them undefined makes the range methods
        // ignore them.
        lowerFreqLimit.flags |= CP_UNDEFINED;
        upperFreqLimit.flags |= CP_UNDEFINED;
    }
    // The bands, dimensioned from the count read earlier, come after the parameters.
    if (storing || version >= 6)
        for (auto& b : bands)
            b.Serialize(ar);
    if (storing || version >= 7)
        for (auto& p : furtherValues)
            p.Serialize(ar, "further value");
}

// Exact name match; -1 when no band has that name.
int VCOContext::FindBandByName(const char* bandName) const {
    for (int i = 0; i < bands.count; ++i)
        if (bands[i].name == bandName) return i;
    return -1;
}

// A positive lowerLimit means the band's limits are used; otherwise the table's first and last
// frequency, which takes at least two pairs.
bool VCOContext::BandCovers(int band, double f) const {
    const VCOTuningBand& b = bands[band];
    if (b.lowerLimit > 0) return b.lowerLimit <= f && f <= b.upperLimit;
    if (b.table.count < 4) return false;
    return FirstFrequency(b.table) <= f && f <= LastFrequency(b.table);
}

double VCOContext::VoltageMargin(int band, double fLow, double fHigh) const {
    const Vector<double>& t = bands[band].table;
    // The margin is the smaller voltage headroom at either end. On a 0 to 5 V table, fLow at 1 V
    // and fHigh at 4.5 V give min(0.5, 1) = 0.5. It is -1 when either frequency cannot be placed
    // on the table.
    if (t.count < 4) return -1.0;
    double vLow = 0.0;
    double vHigh = 0.0;
    if (!FindXAtY(fLow, vLow, t) || !FindXAtY(fHigh, vHigh, t)) return -1.0;
    return std::min(LastVoltage(t) - vHigh, vLow - FirstVoltage(t));
}

int VCOContext::FindBestBand(double fLow, double fHigh) const {
    if (bands.count == 0) return -1;
    // The first band alone decides whether every band is judged by its limits or by its table.
    const bool byLimits = bands[0].lowerLimit > 0 && bands[0].upperLimit > 0;
    int best = -1;
    double bestMargin = 0.0;
    for (int i = 0; i < bands.count; ++i) {
        const VCOTuningBand& b = bands[i];
        const double margin =
            byLimits ? std::min(b.upperLimit - fHigh, fLow - b.lowerLimit) : VoltageMargin(i, fLow, fHigh);
        // Only a strictly larger margin replaces the best: of equal bands the first stays.
        if (best < 0 || margin > bestMargin) {
            best = i;
            bestMargin = margin;
        }
    }
    // Bands of 100 to 200 and 150 to 300 MHz with a range of 160 to 180 give margins 20 and 10
    // MHz, so band 0 wins. A negative best margin answers -1.
    return bestMargin >= 0.0 ? best : -1;
}

int VCOContext::BandCoversRange(double fLow, double fHigh, int band) {
    // With no divider given, the band is tried at the undivided frequencies first.
    if ((outputDivider.flags & CP_UNDEFINED) && BandCovers(band, fLow) && BandCovers(band, fHigh)) {
        chosenDivider = 1.0;
        return 1;
    }
    // Listed dividers are tried in order and the first that fits wins; on failure chosenDivider
    // holds the last one tried.
    if (outputDivider.flags & CP_LIST) {
        for (double d : outputDivider.list) {
            chosenDivider = d;
            if (BandCovers(band, d * fHigh) && BandCovers(band, d * fLow)) return 1;
        }
        return 0;
    }
    const double d = outputDivider.value;
    chosenDivider = d;
    return BandCovers(band, d * fHigh) && BandCovers(band, d * fLow) ? 1 : 0;
}

// A nonzero option keeps the second half of the bands, takes the limits from F1 and F2 and clears
// the inductor mode. Option 0 with two band sets keeps the first half and keeps only the kind
// bits.
void VCOContext::ApplyBandOption(int option) {
    const int n = bands.count;
    if (option != 0) {
        if (n > 0) {
            // The second set of bands; an odd count leaves the last band out.
            Vector<VCOTuningBand> second(n / 2);
            for (int i = 0; i < n / 2; ++i)
                second[i] = bands[n / 2 + i];
            bands = second;
        }
        lowerFreqLimit = F1;
        upperFreqLimit = F2;
        inductorMode = 0;
    } else if (inductorMode & VCO_INDUCTOR_TWO_BAND_SETS) {
        // With 5 bands only bands 0 and 1 remain.
        Vector<VCOTuningBand> first(n / 2);
        for (int i = 0; i < n / 2; ++i)
            first[i] = bands[i];
        bands = first;
        inductorMode &= VCO_INDUCTOR_KIND_MASK;
    }
}

// The lowest frequency the VCO tunes to, by tuning law; a set lower limit raises the law's own
// minimum.
double VCOContext::MinFrequency() const {
    const ChipParam& L = lowerFreqLimit;
    switch (tuningLaw) {
    case VCO_LAW_CONSTANT_KV:
        return IsSet(L) ? L.value : 0.0;
    case VCO_LAW_END_POINTS:
    case VCO_LAW_KV_OVER_RANGE:
        return IsSet(L) ? std::max(F1.value, L.value) : F1.value;
    case VCO_LAW_TABLE:
        if (bands.count > 0) {
            if (IsSet(L)) return L.value;
            // With limits, each band's lowerLimit counts; with tables, bands holding fewer than 2
            // entries are skipped. With none left, the answer is 0.
            const bool byLimits = bands[0].lowerLimit > 0;
            double lowest = 0.0;
            bool found = false;
            for (const auto& b : bands) {
                if (!byLimits && b.table.count < 2) continue;
                const double f = byLimits ? b.lowerLimit : FirstFrequency(b.table);
                if (!found || f < lowest) lowest = f;
                found = true;
            }
            return lowest;
        }
        // A single table with fewer than 2 entries has no frequencies, so only the limit can
        // answer.
        if (tuningTable.count < 2) return IsSet(L) ? L.value : 0.0;
        return IsSet(L) ? std::max(FirstFrequency(tuningTable), L.value) : FirstFrequency(tuningTable);
    case VCO_LAW_MULTIBAND:
        // The multiband law answers the limit's value even when it is not set.
        return L.value;
    default:
        return 0.0;
    }
}

double VCOContext::MaxFrequency() const {
    const ChipParam& U = upperFreqLimit;
    switch (tuningLaw) {
    case VCO_LAW_CONSTANT_KV:
        // Without an upper limit, a constant-Kv VCO answers 1e12.
        return IsSet(U) ? U.value : 1e12;
    case VCO_LAW_END_POINTS:
    case VCO_LAW_KV_OVER_RANGE:
        return IsSet(U) ? std::min(F2.value, U.value) : F2.value;
    case VCO_LAW_TABLE:
        if (bands.count > 0) {
            if (IsSet(U)) return U.value;
            // The same choice as in MinFrequency, on each band's upper end.
            const bool byLimits = bands[0].upperLimit > 0;
            double highest = 0.0;
            bool found = false;
            for (const auto& b : bands) {
                if (!byLimits && b.table.count < 2) continue;
                const double f = byLimits ? b.upperLimit : LastFrequency(b.table);
                if (!found || f > highest) highest = f;
                found = true;
            }
            return highest;
        }
        if (tuningTable.count < 2) return IsSet(U) ? U.value : 0.0;
        return IsSet(U) ? std::min(LastFrequency(tuningTable), U.value) : LastFrequency(tuningTable);
    case VCO_LAW_MULTIBAND:
        return U.value;
    default:
        return 0.0;
    }
}

// Laws without voltage data answer 0.
double VCOContext::MinVoltage() const {
    switch (tuningLaw) {
    case VCO_LAW_END_POINTS:
    case VCO_LAW_KV_OVER_RANGE:
        return V1.value;
    case VCO_LAW_TABLE: {
        const Vector<double>& t = bands.count > 0 ? bands[0].table : tuningTable;
        return t.count >= 2 ? FirstVoltage(t) : 0.0;
    }
    default:
        return 0.0;
    }
}

double VCOContext::MaxVoltage() const {
    switch (tuningLaw) {
    case VCO_LAW_END_POINTS:
    case VCO_LAW_KV_OVER_RANGE:
        return V2.value;
    case VCO_LAW_TABLE: {
        const Vector<double>& t = bands.count > 0 ? bands[0].table : tuningTable;
        return t.count >= 2 ? LastVoltage(t) : 0.0;
    }
    case VCO_LAW_MULTIBAND:
        // The last entry of the multiband table, or 0 when it is empty.
        return multibandTable.count > 0 ? multibandTable[multibandTable.count - 1] : 0.0;
    default:
        return 0.0;
    }
}
