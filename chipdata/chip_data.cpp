/*
 * Implements the chip record: its defaults, a deep-copying clone, counter limits from counter
 * widths and the prescaler, and versioned archive reading and writing. The constructor calls
 * Reset, and the header describes Reset as the step before a record is loaded. Serialize then
 * writes a full version 11 record, or reads only the field groups that the stored version
 * contains. Many fields are only carried through this round trip, while MaxNCounter and
 * MaxRCounter turn explicit limits or counter widths into the divide ranges the program computes
 * with.
 */
#include "chipdata/chip_data.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

namespace {

// Shorthands for the ChipParam flag bits in Reset's defaults; UN sets both bits at once.
constexpr std::int32_t U = CP_UNDEFINED;
constexpr std::int32_t N = CP_NOT_GIVEN;
constexpr std::int32_t UN = CP_UNDEFINED | CP_NOT_GIVEN;

// The smallest modulation-type record: version, empty name, index, three rates, two attributes.
constexpr std::size_t kMinModTypeRecordBytes = 2 + 1 + 4 + 3 * 8 + 2 * 4;

} // namespace

// A new object starts from the same defaults that Reset restores before a load.
ChipData::ChipData() {
    Reset();
}

ChipData::~ChipData() = default;

// Goes through the private copy constructor, where OwnedCopy gives the clone its own VCO rather
// than sharing one.
std::unique_ptr<ChipData> ChipData::Clone() const {
    return std::unique_ptr<ChipData>(new ChipData(*this));
}

void ChipData::Reset() {
    textA.clear();
    textB.clear();
    webPage.clear();
    textC.clear();
    textD.clear();
    textE.clear();
    // Same values as the member initializers in the header.
    const std::int32_t words[5] = {0, 0, 0, 1, 1};
    std::copy(std::begin(words), std::end(words), words1To5);
    word6 = 0;
    fractionalN = 0;
    lockDetectKinds = 0;
    std::fill(std::begin(words7To10), std::end(words7To10), 0);
    chipFlags = 0;
    for (auto& t : shortformTexts)
        t.clear();
    extraTexts.clear();
    textF.clear();
    word11 = 0;
    transceiver = 0;
    maxDataRate = 0.0;
    words12To13[0] = words12To13[1] = 4096;

    prescaler = ChipParam(1, UN);
    minNA = ChipParam(1, UN);
    nCounterBits = ChipParam(30, UN);
    minNB = ChipParam(1, UN);
    maxRFFrequency = ChipParam(1e10, UN);
    minRFFrequency = ChipParam(0, UN);
    prescalerFreqLimit = ChipParam(5e9, UN);
    value1 = ChipParam(5000, N);
    icpScale = ChipParam(26, N);
    icpResistanceOffset = ChipParam(0, N);
    value2 = ChipParam(0, N);
    value3 = ChipParam(1e5, N);
    setResistance = ChipParam(5000, N);
    fractionalValue = ChipParam(1, UN);
    fracModulus = ChipParam(1, UN);
    values4To8[0] = ChipParam(0, N);
    values4To8[1] = ChipParam(-310, U);
    values4To8[2] = ChipParam(0, UN);
    values4To8[3] = ChipParam(1, N);
    values4To8[4] = ChipParam(0, N);
    // Explicit limits only mark themselves absent; their values stay for a
    // record that carries none.
    maxN.flags |= U;
    value9 = ChipParam(1, UN);
    nModulus = ChipParam(1, UN);
    value10 = ChipParam(0, N);
    value11 = ChipParam(0, N);
    value12 = ChipParam(0, N);
    fixedChannels.flags |= U;
    value13 = ChipParam(0, N);
    maxR.flags |= U;
    rCounterBits = ChipParam(32, UN);
    minR = ChipParam(1, UN);
    maxRefFrequency = ChipParam(1e9, UN);
    values14To17[0] = ChipParam(0, UN);
    values14To17[1] = ChipParam(5, UN);
    values14To17[2] = ChipParam(0, UN);
    values14To17[3] = ChipParam(5, UN);
    maxPDFrequency = ChipParam(1e8, UN);
    icp = ChipParam(0.001, N);
    // Flags 0: unlike most defaults here, this one carries neither the undefined nor the not-given
    // bit.
    value18 = ChipParam(0, 0);
    phaseNoiseFOM = ChipParam(-210, N);
    values19To26[0] = ChipParam(5, N);
    values19To26[1] = ChipParam(0, N);
    values19To26[2] = ChipParam(2e-8, N);
    values19To26[3] = ChipParam(1e-7, N);
    values19To26[4] = ChipParam(5, N);
    values19To26[5] = ChipParam(63, 0);
    values19To26[6] = ChipParam(0.001, 0);
    values19To26[7] = ChipParam(0.01, N);

    // Empties the three lists and drops the VCO; a later load creates a VCO again only for a
    // record whose flag says it has one.
    list1.dimension(0);
    list2.dimension(0);
    list3.dimension(0);
    vco.reset();
}

double ChipData::CounterLimit(double bits, double prescaler) {
    // A 32-bit shift or product overflows for wide counters behind a prescaler;
    // bits beyond 31 saturate anyway, so the product fits in 64 bits.
    const std::int64_t b = std::clamp<std::int32_t>(TruncateToInt32(bits), 0, 31);
    const std::int64_t p = TruncateToInt32(prescaler);
    // Example: 30 bits behind a prescaler of 8 give 2^30 x 8 - 1 = 8589934591, which needs the
    // 64-bit product; 12 bits with prescaler 1 give 4095.
    const std::int64_t limit = (std::int64_t{1} << b) * p - 1;
    // Keeps the result within int32: the 8589934591 above comes back as 2147483647.
    return static_cast<double>(std::clamp<std::int64_t>(limit, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// An explicit maximum N wins; otherwise the N counter width decides, multiplied by the largest
// prescaler, or by 1 when no prescaler is defined.
double ChipData::MaxNCounter() const {
    if (!maxN.Has(CP_UNDEFINED)) return maxN.Max();
    if (prescaler.Has(CP_UNDEFINED)) return CounterLimit(nCounterBits.value, 1);
    return CounterLimit(nCounterBits.value, prescaler.Max());
}

// A fixed R divider answers minR itself, which may be below 1. Otherwise an explicit maximum R
// wins, then the R counter width. The default width of 32 clamps to 31 bits, giving 2^31 - 1 =
// 2147483647.
double ChipData::MaxRCounter() const {
    if (chipFlags & CHIP_FIXED_R) return minR.value;
    if (maxR.Has(CP_UNDEFINED | CP_NOT_GIVEN)) {
        // A width that was never given leaves R without a limit of its own.
        if (rCounterBits.Has(CP_NOT_GIVEN)) return CHIP_UNLIMITED_R;
        return CounterLimit(rCounterBits.value, 1);
    }
    return maxR.value;
}

void ChipData::Serialize(Archive& ar) {
    Archive::RecordScope scope(ar, "chip record");
    const bool storing = ar.IsStoring();
    // Stored records always carry version 11; on loading, the stored version overwrites this value
    // and gates every optional field read below.
    WORD version = 11;
    // When storing, hasVCO and modCount come from the members; when loading, they are overwritten
    // from the archive.
    std::int32_t hasVCO = vco ? 1 : 0;
    std::int32_t modCount = modTypes.count;

    if (storing) {
        ar << version << schematicPartName << chipName << textA;
        ar << textB << webPage << textC << textD << textE;
        for (auto w : words1To5)
            ar << w;
        ar << word6 << fractionalN;
        ar << lockDetectKinds;
        for (auto w : words7To10)
            ar << w;
        ar << shortformWord << chipFlags;
        for (auto& t : shortformTexts)
            ar << t;
        for (double v : shortformValues)
            ar << v;
        ar << hasVCO;
        ar << static_cast<std::int32_t>(extraTexts.size());
        for (auto& t : extraTexts)
            ar << t;
        ar << textF << word11;
        ar << transceiver << maxDataRate << words12To13[0] << words12To13[1] << modCount;
    } else {
        ar >> version >> schematicPartName >> chipName >> textA;
        if (version >= 4) ar >> textB;
        if (version >= 5) ar >> webPage;
        ar >> textC;
        if (version >= 2) ar >> textD;
        if (version >= 6) ar >> textE;
        for (auto& w : words1To5)
            ar >> w;
        // Cleared before the version-gated reads so that an older record does not keep values from
        // a chip loaded earlier.
        word6 = 0;
        fractionalN = 0;
        if (version >= 3) ar >> word6;
        if (version >= 4) ar >> fractionalN;
        ar >> lockDetectKinds;
        for (auto& w : words7To10)
            ar >> w;
        if (version >= 6) {
            ar >> shortformWord >> chipFlags;
            for (auto& t : shortformTexts)
                ar >> t;
            for (std::size_t i = 0; i < std::size(shortformValues); ++i)
                ReadQuantity(ar, shortformValues[i], "short-form value " + std::to_string(i + 1));
        } else {
            shortformWord = 0;
            chipFlags = 0;
        }
        hasVCO = 0;
        if (version >= 8) ar >> hasVCO;
        extraTexts.clear();
        if (version >= 10) {
            std::int32_t n = 0;
            ar >> n;
            // A negative count is rejected, and the count is checked against the archive at one
            // byte per text before the vector is sized for it.
            if (n < 0) ar.ThrowCorrupt("negative count of chip texts");
            ar.CheckAvailable(static_cast<std::size_t>(n), 1);
            extraTexts.resize(static_cast<std::size_t>(n));
            for (auto& t : extraTexts)
                ar >> t;
            ar >> textF >> word11;
        } else {
            word11 = 0;
        }
        if (version >= 11) {
            ar >> transceiver;
            ReadQuantity(ar, maxDataRate, "maximum data rate", QuantitySign::kNotNegative);
            ar >> words12To13[0] >> words12To13[1] >> modCount;
        }
    }

    // While storing, every versioned group below is written, so the output is always a complete
    // version 11 record.
    const bool all = storing;
    // The values the program computes with must be numbers a chip holds:
    // counts, frequencies, currents and resistances are not below 0; the
    // numbered values and the three lists are stored only.
    constexpr QuantitySign kNotNegative = QuantitySign::kNotNegative;
    prescaler.Serialize(ar, "prescaler", kNotNegative);
    list1.Serialize(ar);
    minNA.Serialize(ar, "minimum N A", kNotNegative);
    nCounterBits.Serialize(ar, "N counter bits", kNotNegative);
    minNB.Serialize(ar, "minimum N B", kNotNegative);
    maxRFFrequency.Serialize(ar, "maximum RF frequency", kNotNegative);
    // The archive position is taken before the minimum is read, so that the order check can refer
    // to where the minimum came from.
    const std::size_t minRFByte = storing ? 0 : ChipParam::ValueByte(ar.Position());
    minRFFrequency.Serialize(ar, "minimum RF frequency", kNotNegative);
    // Checked only on loading and only when both limits are defined; a minimum of 2e9 Hz against a
    // maximum of 1e9 Hz is out of order.
    if (!storing && !minRFFrequency.Has(CP_UNDEFINED) && !maxRFFrequency.Has(CP_UNDEFINED))
        CheckLimitOrder(ar, minRFFrequency.Min(), "minimum RF frequency", maxRFFrequency.Max(),
                        "maximum RF frequency", minRFByte);
    // Each group appears from its version on: a version 5 record reads the groups of versions 3, 4
    // and 5 but not maximum N, which arrives with version 6.
    if (all || version >= 3) {
        prescalerFreqLimit.Serialize(ar, "prescaler frequency limit", kNotNegative);
        value1.Serialize(ar);
        icpScale.Serialize(ar, "Icp scale", kNotNegative);
        icpResistanceOffset.Serialize(ar, "Icp resistance offset");
        value2.Serialize(ar);
        value3.Serialize(ar);
        setResistance.Serialize(ar, "set resistance", kNotNegative);
    }
    if (all || version >= 4) {
        fractionalValue.Serialize(ar, "fractional value", kNotNegative);
        fracModulus.Serialize(ar, "FRAC modulus", QuantitySign::kPositive);
    }
    if (all || version >= 5)
        for (auto& p : values4To8)
            p.Serialize(ar);
    if (all || version >= 6) maxN.Serialize(ar, "maximum N", kNotNegative);
    if (all || version >= 7) {
        value9.Serialize(ar);
        nModulus.Serialize(ar, "N modulus", kNotNegative);
        value10.Serialize(ar);
    }
    if (all || version >= 9) {
        value11.Serialize(ar);
        value12.Serialize(ar);
    }
    if (all || version >= 10) {
        fixedChannels.Serialize(ar, "fixed channels", kNotNegative);
        value13.Serialize(ar);
        maxR.Serialize(ar, "maximum R", kNotNegative);
    }
    // These fields follow the gated groups in every version.
    rCounterBits.Serialize(ar, "R counter bits", kNotNegative);
    minR.Serialize(ar, "minimum R", QuantitySign::kPositive);
    maxRefFrequency.Serialize(ar, "maximum reference frequency", kNotNegative);
    for (auto& p : values14To17)
        p.Serialize(ar);
    maxPDFrequency.Serialize(ar, "maximum PD frequency", kNotNegative);
    icp.Serialize(ar, "Icp", kNotNegative);
    value18.Serialize(ar);
    phaseNoiseFOM.Serialize(ar, "phase-noise FOM");
    list2.Serialize(ar);
    list3.Serialize(ar);
    for (auto& p : values19To26)
        p.Serialize(ar);

    // The VCO record is present only when the flag is exactly 1; an existing VCO object is read
    // over, and one is created only when none is held.
    if (hasVCO == 1) {
        if (!vco) vco = std::make_unique<VCOContext>();
        vco->Serialize(ar);
    }
    if (all || version >= 11) {
        if (!storing) {
            if (modCount < 0) ar.ThrowCorrupt("negative count of modulation types");
            // The count is checked against the smallest possible modulation-type record size
            // before the table is dimensioned for it.
            ar.CheckAvailable(static_cast<std::size_t>(modCount), kMinModTypeRecordBytes);
            modTypes.dimension(modCount);
        }
        for (int i = 0; i < modTypes.count; ++i) {
            // Each row gets its own 1-based record scope, for example "modulation type 1" for
            // index 0.
            Archive::RecordScope row(ar, "modulation type " + std::to_string(i + 1));
            modTypes[i].Serialize(ar);
        }
    }
}
