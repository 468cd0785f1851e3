#pragma once
// One property of a chip as its data sheet gives it: a value that may be
// missing, not apply, be dictated by the chip, or be one of a short list of
// allowed values (prescaler moduli, charge-pump currents, VCO dividers).

#include "core/containers.h"
#include "platform/archive.h"

#include <cstdint>
#include <string>

// The chip has no such value.
constexpr std::int32_t CP_UNDEFINED = 0x1;
// A default of this system, not taken from the chip's data.
constexpr std::int32_t CP_NOT_GIVEN = 0x2;
// The chip dictates the value; a parameter loaded from it is not freely editable.
constexpr std::int32_t CP_FIXED = 0x4;
// Cleared by every assignment of a value; nothing tests it.
constexpr std::int32_t CP_RESERVED = 0x8;
// The property takes one of the values of the list.
constexpr std::int32_t CP_LIST = 0x10;
// `selected` holds the chosen list entry.
constexpr std::int32_t CP_HAS_SELECTION = 0x20;

// Truncates toward zero as a C cast would, but saturates at the int32 range and
// maps NaN to 0: chip values come from files and must not make a conversion
// undefined.
std::int32_t TruncateToInt32(double v);

class ELDouble;

class ChipParam {
public:
    ChipParam() = default;
    ChipParam(double value, std::int32_t flags) : value(value), flags(flags) {}

    // Takes a numeric parameter's current value, its unused state as
    // CP_UNDEFINED and its choices as the list (chipdata/chip_param_conversion.cpp).
    void AssignFromELDouble(const ELDouble& d);

    void ToIntVector(Vector<int>& out) const;

    // Largest and smallest list entry; an empty list answers the value.
    double ListMax() const;
    double ListMin() const;
    // The list's extreme with CP_LIST, otherwise the value.
    double Max() const { return (flags & CP_LIST) ? ListMax() : value; }
    double Min() const { return (flags & CP_LIST) ? ListMin() : value; }

    bool Has(std::int32_t flag) const { return (flags & flag) != 0; }

    // Loading with a field name, the value and every list entry must be
    // finite numbers (a record the program computes with); without one
    // (a value stored only) they are taken as stored.
    void Serialize(Archive& ar, const char* checkedField = nullptr);

    double value = 0.0;
    std::int32_t flags = 0;
    Vector<double> list;
    double selected = 0.0;
};

// One modulation a chip offers, with its data-rate and demodulator-clock limits.
class ModType {
public:
    void Serialize(Archive& ar);

    std::string name;
    // Position in the fixed modulation table ("ASK", "OOK", "GOOK", "FSK", ...).
    std::int32_t modulationIndex = -1;
    double maxDataRate = 0.0;     // bit/s
    double minDataRate = 0.0;     // bit/s
    double demodClockLimit = 0.0; // Hz
    std::int32_t attribute1 = 0;
    std::int32_t attribute2 = 0;
};
