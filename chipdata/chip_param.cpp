#include "chipdata/chip_param.h"

#include "chipdata/design_settings.h"
#include "platform/format.h"

#include <cmath>
#include <limits>

namespace {

// The magnitudes of the quantities a chip or a design holds lie far inside
// these: a femtofarad is 1e-15, a gigahertz 1e9.
constexpr double kSmallestMagnitude = 1e-100;
constexpr double kLargestMagnitude = 1e100;

// The check of one number; name is the field quoted, with its entry.
void CheckQuantityNamed(const Archive& ar, double v, const std::string& name, QuantitySign sign,
                        std::size_t byte) {
    const double a = std::fabs(v);
    if (sign != QuantitySign::kTypedNotNegative && a != 0.0 &&
        (a < kSmallestMagnitude || a > kLargestMagnitude))
        ar.ThrowCorruptAt(
            Format("%s is %g, far outside any quantity's size (1e-100 to 1e100)", name.c_str(), v), byte);
    if (sign != QuantitySign::kAny && v < 0.0)
        ar.ThrowCorruptAt(Format("%s is %g, below 0, which it cannot be", name.c_str(), v), byte);
    if (sign == QuantitySign::kPositive && v == 0.0)
        ar.ThrowCorruptAt(name + " is 0, which the program divides by", byte);
}

} // namespace

void CheckQuantityAt(const Archive& ar, double v, const std::string& field, QuantitySign sign,
                     std::size_t byte) {
    CheckQuantityNamed(ar, v, "\"" + field + "\"", sign, byte);
}

void ReadQuantity(Archive& ar, double& v, const std::string& field, QuantitySign sign) {
    const std::size_t byte = ar.Position();
    double read = 0.0;
    ar.ReadFinite(read, field);
    CheckQuantityAt(ar, read, field, sign, byte);
    v = read;
}

void CheckQuantities(const Archive& ar, const double* values, std::size_t count, const std::string& field,
                     QuantitySign sign) {
    ar.CheckFiniteEntries(values, count, field);
    for (std::size_t i = 0; i < count; ++i)
        CheckQuantityNamed(ar, values[i], "\"" + field + "\" entry " + std::to_string(i + 1), sign,
                           ar.Position() - sizeof(double) * (count - i));
}

void CheckLimitOrder(const Archive& ar, double low, const std::string& lowField, double high,
                     const std::string& highField, std::size_t byte) {
    if (low > high)
        ar.ThrowCorruptAt(
            Format("\"%s\" is %g, above \"%s\" (%g)", lowField.c_str(), low, highField.c_str(), high), byte);
}

std::int32_t TruncateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void ChipParam::ToIntVector(Vector<int>& out) const {
    out.dimension(list.count);
    for (int i = 0; i < list.count; ++i)
        out[i] = TruncateToInt32(list[i]);
}

double ChipParam::ListMax() const {
    if (list.count <= 0) return value;
    double m = list[0];
    for (int i = 1; i < list.count; ++i)
        if (list[i] > m) m = list[i];
    return m;
}

double ChipParam::ListMin() const {
    if (list.count <= 0) return value;
    double m = list[0];
    for (int i = 1; i < list.count; ++i)
        if (list[i] < m) m = list[i];
    return m;
}

void ChipParam::Serialize(Archive& ar, const char* checkedField, QuantitySign sign) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(2) << value << flags;
        if (flags & CP_LIST) list.Serialize(ar);
    } else {
        WORD version = 0;
        ar >> version;
        const std::size_t valueByte = ar.Position();
        if (checkedField)
            ar.ReadFinite(value, checkedField);
        else
            ar >> value;
        ar >> flags;
        // A value the chip does not have divides nothing.
        if (sign == QuantitySign::kPositive && (flags & CP_UNDEFINED)) sign = QuantitySign::kNotNegative;
        if (checkedField) CheckQuantityAt(ar, value, checkedField, sign, valueByte);
        // Version 1 had no list; such a record keeps whatever list the object held.
        if ((flags & CP_LIST) && version >= 2) {
            list.Serialize(ar);
            if (checkedField)
                CheckQuantities(ar, list.items, static_cast<std::size_t>(list.count), checkedField, sign);
        }
        // Every way of choosing a list entry makes it the value as well.
        selected = value;
    }
}

void ModType::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(1) << name << modulationIndex << maxDataRate << minDataRate << demodClockLimit
           << attribute1 << attribute2;
    } else {
        WORD version = 0;
        ar >> version >> name;
        // The row of the modulation table it offers; -1, as a row is made,
        // until a modulation is set.
        ar.ReadKind(modulationIndex, "modulation index", -1, kModulationCount - 1);
        // The chip configuration plans the data rate and the receiver's
        // clocks within these.
        ReadQuantity(ar, maxDataRate, "maximum data rate", QuantitySign::kNotNegative);
        const std::size_t minByte = ar.Position();
        ReadQuantity(ar, minDataRate, "minimum data rate", QuantitySign::kNotNegative);
        CheckLimitOrder(ar, minDataRate, "minimum data rate", maxDataRate, "maximum data rate", minByte);
        ReadQuantity(ar, demodClockLimit, "demodulator clock limit", QuantitySign::kNotNegative);
        ar >> attribute1 >> attribute2;
    }
}
