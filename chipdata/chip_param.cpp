#include "chipdata/chip_param.h"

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

void ChipParam::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(2) << value << flags;
        if (flags & CP_LIST) list.Serialize(ar);
    } else {
        WORD version = 0;
        ar >> version >> value >> flags;
        // Version 1 had no list; such a record keeps whatever list the object held.
        if ((flags & CP_LIST) && version >= 2) list.Serialize(ar);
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
        ar >> version >> name >> modulationIndex >> maxDataRate >> minDataRate >> demodClockLimit >>
            attribute1 >> attribute2;
    }
}
