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

// What a stored quantity may be beyond a number of a size a quantity has.
enum class QuantitySign {
    kAny,
    // A frequency, a current, an inductance, a resistance, a count: 0 or more.
    kNotNegative,
    // A divisor as well: above 0.
    kPositive,
    // A value a row takes as typed (a design's data rate, modulation depth,
    // deviation): 0 or more, of any size the row took, since a design the
    // program saved opens again.
    kTypedNotNegative,
};

// Loading: a float64 of a chip's record or of the design settings that the
// program computes with. It is a finite number, 0 or of a magnitude from
// 1e-100 to 1e100 (far past any quantity a chip or a design holds: a number
// outside is a damaged one), and of the sign asked for. Anything else is
// damage, refused naming the field, the value and the byte where it starts.
void ReadQuantity(Archive& ar, double& v, const std::string& field, QuantitySign sign = QuantitySign::kAny);
// The same for the last `count` float64 values just read (a list's entries,
// which end at the read position); an entry is named "\"<field>\" entry <n>".
void CheckQuantities(const Archive& ar, const double* values, std::size_t count, const std::string& field,
                     QuantitySign sign = QuantitySign::kAny);
// The same for a value read earlier, which starts at the given byte.
void CheckQuantityAt(const Archive& ar, double v, const std::string& field, QuantitySign sign,
                     std::size_t byte);
// Loading: a lower and a higher limit, the one read last starting at the
// given byte; limits out of order are damage, named by the lower:
// "\"minimum data rate\" is 2e+04, above \"maximum data rate\" (1e+04)".
void CheckLimitOrder(const Archive& ar, double low, const std::string& lowField, double high,
                     const std::string& highField, std::size_t byte);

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
    // quantities of the sign asked for (ReadQuantity: a record the program
    // computes with; a value the chip does not have divides nothing);
    // without one (a value stored only) they are taken as stored.
    void Serialize(Archive& ar, const char* checkedField = nullptr, QuantitySign sign = QuantitySign::kAny);
    // The byte where the value of a record that starts at recordByte starts.
    static std::size_t ValueByte(std::size_t recordByte) { return recordByte + sizeof(WORD); }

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
