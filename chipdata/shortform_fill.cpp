// Filling the chip and VCO short forms from the full chip data.

#include "chipdata/chip_data.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/vco_context.h"
#include "core/exceptions.h"

#include <algorithm>

namespace {

// Only CP_NOT_GIVEN decides here; a parameter flagged just CP_UNDEFINED still counts as given.
bool Given(const ChipParam& p) {
    return !p.Has(CP_NOT_GIVEN);
}

// Entry i of a per-prescaler list; a list shorter than the prescaler list
// answers its value for the missing entries rather than reading past its end.
double Entry(const ChipParam& p, int i) {
    // With a two-entry list, Entry(p, 3) answers p.value.
    if (p.Has(CP_LIST) && i < p.list.count) return p.list[i];
    return p.value;
}

std::int32_t MinNOf(const ChipParam& p, int i, bool perPrescaler) {
    // A per-prescaler list gives entry i; otherwise a missing minimum becomes 1.
    if (perPrescaler && p.Has(CP_LIST)) return TruncateToInt32(Entry(p, i));
    return p.Has(CP_NOT_GIVEN) ? 1 : TruncateToInt32(p.value);
}

} // namespace

// Builds one row per listed prescaler, or a single row for a scalar prescaler, and returns the row
// count, which also becomes the vector's dimension.
int ChipData::FillPrescalerRows(Vector<PrescalerConfig>& rows) const {
    // Max N is taken from the N counter width only when maxN itself is undefined or not given.
    const bool maxNFromCounter = maxN.Has(CP_UNDEFINED) || maxN.Has(CP_NOT_GIVEN);
    if (prescaler.Has(CP_LIST)) {
        // Entries past the tenth are dropped: 12 listed prescalers yield 10 rows.
        const int count = std::min(prescaler.list.count, 10);
        rows.dimension(count);
        for (int i = 0; i < count; ++i) {
            PrescalerConfig& row = rows[i];
            row.prescaler = TruncateToInt32(prescaler.list[i]);
            row.minNA = MinNOf(minNA, i, true);
            row.minNB = MinNOf(minNB, i, true);
            // Max N comes first from a maxN list, then the scalar maxN, then CounterLimit on a
            // listed or scalar counter width with this row's prescaler; without any of them it is
            // 0.
            if (maxN.Has(CP_LIST))
                row.maxN = TruncateToInt32(Entry(maxN, i));
            else if (!maxNFromCounter)
                row.maxN = TruncateToInt32(maxN.value);
            else if (nCounterBits.Has(CP_LIST))
                row.maxN = TruncateToInt32(CounterLimit(Entry(nCounterBits, i), prescaler.list[i]));
            else if (nCounterBits.Has(CP_NOT_GIVEN))
                row.maxN = 0;
            else
                row.maxN = TruncateToInt32(CounterLimit(nCounterBits.value, prescaler.list[i]));
            // A listed limit fills each row's extra; a scalar limit is copied into every row, and
            // a limit that is not given gives 0.
            if (prescalerFreqLimit.Has(CP_LIST))
                row.extra = Entry(prescalerFreqLimit, i);
            else
                row.extra = prescalerFreqLimit.Has(CP_NOT_GIVEN) ? 0.0 : prescalerFreqLimit.value;
        }
        return count;
    }
    rows.dimension(1);
    PrescalerConfig& row = rows[0];
    // Clears the reused row so that no field keeps an earlier value.
    row = PrescalerConfig();
    // An undefined prescaler becomes 1, and that 1 also feeds CounterLimit below.
    row.prescaler = prescaler.Has(CP_UNDEFINED) ? 1 : TruncateToInt32(prescaler.value);
    row.minNA = MinNOf(minNA, 0, false);
    row.minNB = MinNOf(minNB, 0, false);
    if (!maxNFromCounter)
        row.maxN = TruncateToInt32(maxN.value);
    else if (nCounterBits.Has(CP_NOT_GIVEN))
        row.maxN = 0;
    else
        row.maxN = TruncateToInt32(CounterLimit(nCounterBits.value, row.prescaler));
    // Without a prescaler list, extra stays 0; the scalar limit reaches the short form only
    // through its own prescalerFreqLimit field.
    row.extra = 0.0;
    return 1;
}

// Copies the texts and values, raises one flag bit per given parameter, then fills the prescaler
// rows, the fixed channels and the VCO short form.
void ChipData::MakeShortform(PLLChipShortform& out) const {
    std::int32_t flags = 0;
    out.texts[0] = shortformTexts[0];
    out.texts[1] = chipName;
    out.texts[2] = shortformTexts[1];
    out.webPage = webPage;
    out.furtherText = shortformTexts[2];
    out.shortformWord = shortformWord;
    // The first two short-form values trade places; the last two are copied across unchanged.
    out.shortformValues[0] = shortformValues[1];
    out.shortformValues[1] = shortformValues[0];
    out.shortformValues[2] = shortformValues[2];
    out.shortformValues[3] = shortformValues[3];

    // Any nonzero fractionalN becomes 1; the value and modulus are written only for fractional-N
    // chips, and otherwise out keeps what it held.
    out.fractionalN = fractionalN != 0 ? 1 : 0;
    if (out.fractionalN) {
        out.fractionalValue = TruncateToInt32(fractionalValue.value);
        out.fracModulus = TruncateToInt32(fracModulus.value);
    }

    // Each entry ties a parameter to its output field and its given bit. The value is copied even
    // when not given, and only the flag shows whether it came from the data.
    const struct {
        const ChipParam& param;
        double& field;
        std::int32_t flag;
    } frequencies[] = {
        {minRFFrequency, out.minRFFrequency, SF_MIN_RF_GIVEN},
        {maxRFFrequency, out.maxRFFrequency, SF_MAX_RF_GIVEN},
        {maxRefFrequency, out.maxRefFrequency, SF_MAX_REF_GIVEN},
        {prescalerFreqLimit, out.prescalerFreqLimit, SF_PRESCALER_LIMIT_GIVEN},
        {maxPDFrequency, out.maxPDFrequency, SF_MAX_PD_GIVEN},
    };
    for (const auto& f : frequencies) {
        f.field = f.param.value;
        if (Given(f.param)) flags |= f.flag;
    }
    out.phaseNoiseFOM = phaseNoiseFOM.Min();
    if (Given(phaseNoiseFOM)) flags |= SF_FOM_GIVEN;
    out.nCounterBits = TruncateToInt32(nCounterBits.value);
    if (Given(nCounterBits)) flags |= SF_N_BITS_GIVEN;

    // With no R counter width, no max R and no fixed-R flag, max R is the largest int32,
    // 2147483647, and SF_MAX_R_GIVEN stays clear.
    if (rCounterBits.Has(CP_NOT_GIVEN) && (maxR.Has(CP_UNDEFINED) || maxR.Has(CP_NOT_GIVEN)) &&
        !(chipFlags & CHIP_FIXED_R)) {
        out.maxR = 2147483647;
    } else {
        out.maxR = TruncateToInt32(MaxRCounter());
        flags |= SF_MAX_R_GIVEN;
    }

    // A missing minimum R is 1 without the given bit; for example, minR 0.5 gives 1 with the
    // doubler bit set.
    if (minR.Has(CP_NOT_GIVEN)) {
        out.minR = 1;
    } else if (minR.value < 1) {
        // A minimum R below 1 is how the data says that the reference can be doubled.
        out.minR = 1;
        flags |= SF_REFERENCE_DOUBLER | SF_MIN_R_GIVEN;
    } else {
        out.minR = TruncateToInt32(minR.value);
        flags |= SF_MIN_R_GIVEN;
    }

    if (Given(prescaler)) flags |= SF_PRESCALER_GIVEN;
    if (Given(minNB)) flags |= SF_MIN_NB_GIVEN;
    if (Given(minNA)) flags |= SF_MIN_NA_GIVEN;

    // The row count is not kept here; the dimension of out.prescalers carries it.
    FillPrescalerRows(out.prescalers);

    // An undefined parameter gives no channels, a list gives every entry, and a scalar gives one
    // channel.
    if (fixedChannels.Has(CP_UNDEFINED)) {
        out.fixedChannels.dimension(0);
    } else if (fixedChannels.Has(CP_LIST)) {
        fixedChannels.ToIntVector(out.fixedChannels);
    } else {
        out.fixedChannels.dimension(1);
        out.fixedChannels[0] = TruncateToInt32(fixedChannels.value);
    }

    // Only chip flags inside CHIP_SHORTFORM_FLAG_MASK join the bits collected above.
    flags |= chipFlags & CHIP_SHORTFORM_FLAG_MASK;
    out.flags = flags;

    // An existing VCO short form is reused and overwritten; a chip without a VCO drops it, so no
    // earlier VCO data stays behind.
    if (vco) {
        if (!out.vco) out.vco = std::make_unique<VCOShortform>();
        vco->MakeShortform(*out.vco);
        out.hasVCO = 1;
    } else {
        out.vco.reset();
        out.hasVCO = 0;
    }
}

// Fills the VCO short form: the range from the tuning law, one sensitivity figure, the carried
// values, inductor and resonator data, dividers, the Lext table and the per-band tuning ranges.
void VCOContext::MakeShortform(VCOShortform& out) const {
    // Only the low 13 bits of vcoFlags pass; bit 0x4 is added below when a phase-noise model
    // exists.
    out.flags = vcoFlags & 0x1fff;
    out.name = name;
    // The first short-form text is shown; the second and third are the
    // VCO's two web links.
    out.texts[0] = shortformTexts[0];
    out.webPage = shortformTexts[1];
    out.texts[1] = shortformTexts[2];
    out.minFrequency = MinFrequency();
    out.maxFrequency = MaxFrequency();
    out.minVoltage = MinVoltage();
    out.maxVoltage = MaxVoltage();

    // The other laws keep the sensitivity parameter; end points give the slope, so V1 0, V2 5, F1
    // 100e6 and F2 150e6 yield 10e6, and equal voltages yield 0.
    double kv = sensitivity.value;
    if (tuningLaw == VCO_LAW_END_POINTS) {
        kv = V2.value != V1.value ? (F2.value - F1.value) / (V2.value - V1.value) : 0.0;
    } else if (tuningLaw == VCO_LAW_TABLE) {
        // The slope runs from the first pair to the last of the first band's table, or of the
        // single table: {0, 100e6, 5, 150e6} gives 50e6 / 5 = 10e6. Fewer than 4 entries give 0.
        const Vector<double>& t = bands.count > 0 ? bands[0].table : tuningTable;
        kv = 0.0;
        if (t.count >= 4) {
            const double dv = t[t.count - 2] - t[0];
            if (dv != 0) kv = (t[t.count - 1] - t[1]) / dv;
        }
    } else if (tuningLaw == VCO_LAW_MULTIBAND) {
        // The first entry of the multiband table, or 0 when it is empty.
        kv = multibandTable.count > 0 ? multibandTable[0] : 0.0;
    }
    out.sensitivity = kv;

    // Nine carried values: the six short-form values, the tuning-port
    // capacitance and the phase noise at 10 kHz offset.
    for (int i = 0; i < 9; ++i)
        out.values[i] = 0.0;
    // Entry 8 stays 0, and entry 7 stays 0 unless a phase-noise model fills it.
    for (int i = 0; i < 6; ++i)
        out.values[i] = shortformValues[i];
    out.values[6] = inputCapacitance.value;
    // If the model cannot be evaluated (XRecalc), entry 7 becomes PHASE_NOISE_NONE, but flag 0x4
    // stays set.
    if (phaseNoise.kind != VCOPhaseNoiseModel::None) {
        out.flags |= 0x4;
        try {
            out.values[7] = phaseNoise.PhaseNoiseAt(10000.0);
        } catch (const XRecalc&) {
            out.values[7] = PHASE_NOISE_NONE;
        }
    }
    out.text = shortformText;
    out.value = shortformCount;

    out.inductorMode = inductorMode;
    out.internalInductance = internalInductance;
    out.nominalInductance = nominalExtInductance.value;
    out.minExtInductance = minExtInductance;
    out.maxExtInductance = maxExtInductance;

    // Resonator data: the band option value is the kind; the third further
    // value the pulling range (ppm); the band values follow.
    out.kind = bandOption;
    // Entries 0 and 1 stay 0.
    for (double& v : out.resonator)
        v = 0.0;
    out.resonator[2] = furtherValues[2].value;
    for (int i = 0; i < 3; ++i)
        out.resonator[3 + i] = bandValues[i];

    if (outputDivider.Has(CP_LIST))
        outputDivider.ToIntVector(out.dividers);
    else
        out.dividers.dimension(0);

    // Columns are cleared first; in table mode only the parameters held as lists refill theirs.
    for (auto& column : out.lextTable)
        column.dimension(0);
    if ((inductorMode & VCO_INDUCTOR_KIND_MASK) == VSF_LEXT_TABLE) {
        const ChipParam* columns[4] = {&nominalExtInductance, &lowerFreqLimit, &upperFreqLimit, &sensitivity};
        for (int c = 0; c < 4; ++c)
            if (columns[c]->Has(CP_LIST)) out.lextTable[c] = columns[c]->list;
    }

    out.tuningRanges.dimension(0);
    // A band gives its limit pair when upperLimit is positive, otherwise its table's first and
    // last frequency when it has more than 3 entries. Other bands are skipped, so n can be smaller
    // than bands.count.
    if (tuningLaw == VCO_LAW_TABLE && bands.count > 0) {
        int n = 0;
        Vector<VCOShortform::TuningRange> ranges(bands.count);
        for (const VCOTuningBand& band : bands) {
            if (band.upperLimit > 0) {
                ranges[n++] = {band.lowerLimit, band.upperLimit};
            } else if (band.table.count > 3) {
                ranges[n++] = {band.table[1], band.table[band.table.count - 1]};
            }
        }
        out.tuningRanges.dimension(n);
        for (int i = 0; i < n; ++i)
            out.tuningRanges[i] = ranges[i];
    }
}
