#include "chipdata/vco_context.h"
#include "core/exceptions.h"
#include "core/numbers/curve_helpers.h"
#include "platform/format.h"
#include "res/string_table.h"

#include <cmath>

VCOPhaseNoiseModel::VCOPhaseNoiseModel()
    : floor(-160.0, CP_NOT_GIVEN), corner(1e8, CP_NOT_GIVEN), flickerCorner(1000.0, CP_NOT_GIVEN),
      level(-100.0, CP_NOT_GIVEN), levelOffset(10000.0, CP_NOT_GIVEN), resonatorPower(0.0, CP_NOT_GIVEN),
      loadedQ(20.0, CP_NOT_GIVEN), noiseFigure(3.0, CP_NOT_GIVEN), carrierFrequency(1e8, CP_NOT_GIVEN) {}

void VCOPhaseNoiseModel::Serialize(Archive& ar) {
    WORD version = 3;
    if (ar.IsStoring()) {
        ar << version << kind << adjustment;
    } else {
        ar >> version;
        ar.ReadKind(kind, "phase-noise kind", None, Table);
        if (version >= 2)
            ReadQuantity(ar, adjustment, "phase-noise adjustment");
        else
            adjustment = 0.0;
    }
    // The model the phase noise is computed from: numbers a chip holds, the
    // frequencies and the Q not below 0, and above 0 where the model's kind
    // divides by them.
    constexpr QuantitySign kNotNegative = QuantitySign::kNotNegative;
    const auto divisor = [this](Kind k) {
        return kind == k ? QuantitySign::kPositive : QuantitySign::kNotNegative;
    };
    floor.Serialize(ar, "phase-noise floor");
    corner.Serialize(ar, "phase-noise corner", kNotNegative);
    flickerCorner.Serialize(ar, "flicker corner", kNotNegative);
    level.Serialize(ar, "phase-noise level");
    levelOffset.Serialize(ar, "phase-noise level offset", divisor(LevelAtOffset));
    resonatorPower.Serialize(ar, "resonator power");
    loadedQ.Serialize(ar, "loaded Q", divisor(Leeson));
    noiseFigure.Serialize(ar, "noise figure");
    carrierFrequency.Serialize(ar, "phase-noise carrier frequency", kNotNegative);
    table.Serialize(ar);
    if (!ar.IsStoring())
        CheckQuantities(ar, table.items, static_cast<std::size_t>(table.count), "phase-noise table");
    if (ar.IsStoring() || version >= 3) {
        columnKeys.Serialize(ar);
        if (!ar.IsStoring())
            CheckQuantities(ar, columnKeys.items, static_cast<std::size_t>(columnKeys.count),
                            "phase-noise column keys");
    } else {
        columnKeys.dimension(0);
    }
}

namespace {

// The thermal floor of the Leeson model, dBm/Hz: kT at room temperature (-174)
// less the 3 dB that leaves the single sideband.
constexpr double kLeesonThermalFloor = -177.0;

} // namespace

double VCOPhaseNoiseModel::LevelExcessOverFloor() const {
    const double ff = flickerCorner.value;
    const double e = levelOffset.value;
    double d = level.value - floor.value;
    if (ff > 0) d -= 10.0 * std::log10(1.0 + ff / e);
    return d;
}

std::string VCOPhaseNoiseModel::DataError() const {
    // The corner follows from how far the level stands above the floor at its
    // offset; a level on or below the floor has no corner.
    if (kind == LevelAtOffset && !(LevelExcessOverFloor() > 0.0))
        return Format("Phase Noise: PN Level (%g dBc/Hz at %g Hz) must be above the noise floor (PN Floor %g "
                      "dBc/Hz with the flicker noise at that offset)",
                      level.value, levelOffset.value, floor.value);
    return {};
}

double VCOPhaseNoiseModel::PhaseNoiseAt(double offset) const {
    double p0 = 0.0;
    double fc = 0.0;
    switch (kind) {
    case FloorAndCorner:
        p0 = floor.value;
        fc = corner.value;
        break;
    case LevelAtOffset: {
        const std::string error = DataError();
        if (!error.empty()) throw XRecalc(IDS_BAD_VCO_TUNING_LAW, error);
        p0 = floor.value;
        fc = levelOffset.value * std::sqrt(std::pow(10.0, LevelExcessOverFloor() / 10.0) - 1.0);
        break;
    }
    case Leeson:
        p0 = noiseFigure.value + kLeesonThermalFloor - resonatorPower.value;
        // Half the resonator's bandwidth: f0 / (2 QL).
        fc = carrierFrequency.value / (2.0 * loadedQ.value);
        break;
    case Table:
        return TableLevelAt(offset);
    default:
        return PHASE_NOISE_NONE;
    }
    const double ff = flickerCorner.value;
    double l = p0 + 10.0 * std::log10(1.0 + (fc / offset) * (fc / offset));
    if (ff != 0.0) l += 10.0 * std::log10(1.0 + ff / offset);
    return l - adjustment;
}

double VCOPhaseNoiseModel::TableLevelAt(double offset) const {
    double l = PHASE_NOISE_NONE;
    const int n = columnKeys.count;
    if (n > 0) {
        // The middle column stands for the chip's whole band.
        InterpolateTableColumns(table, l, n, offset, static_cast<double>((n - 1) / 2));
    } else {
        FindYForX(offset, l, table);
    }
    return l;
}
