// A number typed by the user: the first byte chooses the group the field
// shows and the unit, the rest is the text. What reads is written again.

#include "core/numbers/eng_numbers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kUnits[] = {"", "Hz", "dB", "dBm", "V", "F", "H", "Ohm"};
    const int groupHint = static_cast<int>(data[0] & 0x0F) - 8;
    const char* unit = kUnits[(data[0] >> 4) & 0x07];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    double value = 0;
    int errorPos = 0;
    if (ParseEngineering(groupHint, text, &value, unit, &errorPos)) {
        std::string out;
        FormatEngineering(out, unit, 0, value, 4);
        SIPrefixGroup(value, 4);
    }
    return 0;
}
