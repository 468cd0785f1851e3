#include "chipdata/chip_param.h"

#include "chipdata/design_settings.h"

#include <cmath>
#include <limits>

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

void ChipParam::Serialize(Archive& ar, const char* checkedField) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(2) << value << flags;
        if (flags & CP_LIST) list.Serialize(ar);
    } else {
        WORD version = 0;
        ar >> version;
        if (checkedField)
            ar.ReadFinite(value, checkedField);
        else
            ar >> value;
        ar >> flags;
        // Version 1 had no list; such a record keeps whatever list the object held.
        if ((flags & CP_LIST) && version >= 2) {
            list.Serialize(ar);
            if (checkedField)
                ar.CheckFiniteEntries(list.items, static_cast<std::size_t>(list.count), checkedField);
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
        // The row of the modulation table it offers.
        ar.ReadKind(modulationIndex, "modulation index", 0, kModulationCount - 1);
        // The chip configuration plans the data rate and the receiver's
        // clocks within these.
        ar.ReadFinite(maxDataRate, "maximum data rate");
        ar.ReadFinite(minDataRate, "minimum data rate");
        ar.ReadFinite(demodClockLimit, "demodulator clock limit");
        ar >> attribute1 >> attribute2;
    }
}
