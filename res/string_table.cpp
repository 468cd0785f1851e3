/*
 * Holds the program's numbered message texts in one array kept in ascending id order, finds a text
 * by binary search, lists the ids, and decides how a detail string is attached after a message's
 * text. LoadString and DetailAfterMessage read the same table, so an id it does not hold reads as
 * an empty text in both.
 */
#include "res/string_table.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

struct Entry {
    unsigned id;
    const char* text;
};

// Sorted by id.
constexpr Entry kStrings[] = {
    {100, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {200, "Error 300: Kv, F1 or TuningTable must be defined for VCO"},
    {201, "Error 301: Number of TuningTable entries must be >4 and even."},
    {202, "Error 302: Voltage entries in TuningTable must increase"},
    {203, "Error 303:  Number of entries in phase noise table must be >= 2 and even."},
    {204, "Error 304: Frequencies in phase noise table must be > 0 and increasing."},
    {205, "Error 305: Noise entries in phase noise table must be in range -300dBc/Hz to 0dBc/Hz."},
    {206, "Error 306: Number of entries in multiband tuning table must be >= 6 and a multiple of 3"},
    {207, "Error 307:  Must have at least one phase noise measurement frequency"},
    {208, "Error 110: Can't find file %s\nReinstall QEL Studio"},
    {209, "Error 111: File %s is corrupted.\nReinstall QEL Studio."},
    {210, "Error 201: Loop Filter Error - "},
    {211, "Error 202: Zero Loop Gain"},
    {212, "Error 112: Internal Error"},
    {213, "Warning 113: Internal Warning"},
    {214, "Error 210: Loop Filter Error - C3 would be negative: the VCO input capacitance exceeds the C3 the "
          "loop needs"},
    {215, "Error 203: Transient Simulation Failure - "},
    {217, "Error 204: Bad Data in Freq Domain"},
    {218, "Warning: Frequency range too small for residual FM calculation"},
    {219, "Warning: Frequency range too small for phase jitter calculation"},
    {220, "Warning: Frequency range too small for Carrier Recovery calculation"},
    {221, "Warning: Frequency range too small for ACI calculation"},
    {222, "Error 114: Internal error"},
    {223, "Error 115: Out of Memory - "},
    {224, "Error 208: Ead Phase Noise Model"},
    {225, "Error 209: Bad Data in VCO Tuning Law"},
    {226, "Warning 205: Incompatible distance specified for mask"},
    {227, "Warning 206: Cannot achieve ASK with current tx power setting"},
    {228, "Error 116: Cannot find Web Browser"},
    {229, "Warning 207: Modulation Index too low for Rx Sensitivity Calculations"},
    {230, "Warning 208: Receiver IF Bandwidth below recommended minimum"},
    {231, "Warning 209: Channel Width set greater than Channel Spacing for ACP calculation"},
    {232, "Alternating data pattern only works in binary modulation types, PRBS9 will be used."},
};

} // namespace

// std::lower_bound only finds the right entry because kStrings is sorted by id; an id between two
// entries, such as 216, lands on 217, fails the equality test and gives the empty text.
const char* LoadString(unsigned id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const Entry& e, unsigned key) { return e.id < key; });
    if (it != std::end(kStrings) && it->id == id) return it->text;
    return "";
}

// Copies the ids in table order, so the result is ascending only while kStrings stays sorted.
std::vector<unsigned> StringTableIds() {
    std::vector<unsigned> ids;
    for (const Entry& e : kStrings)
        ids.push_back(e.id);
    return ids;
}

std::string DetailAfterMessage(unsigned id, const char* detail) {
    // A null or empty detail adds nothing, whatever the id.
    if (!detail || !*detail) return {};
    const std::string_view text = LoadString(id);
    // An id the table does not hold gives an empty text, which is treated as ending in a blank, so
    // the detail is returned as it is.
    const char last = text.empty() ? ' ' : text.back();
    const char first = detail[0];
    // Example: id 225 ends in 'w' and the detail 'No external inductance' starts with a letter, so
    // the result is ': No external inductance'; id 210 ends in a blank after its dash, so the same
    // detail comes back unchanged.
    const bool joined = last == ' ' || last == '-' || last == ':' || first == ' ' || first == ':' ||
                        first == ',' || first == '.' || first == ';' || first == '\n' || first == '\t';
    return joined ? std::string(detail) : ": " + std::string(detail);
}
