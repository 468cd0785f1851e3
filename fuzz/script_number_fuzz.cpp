// A number a script gives (a batch run's --set, a study's values, amounts
// and limits): the first byte chooses the unit, the rest is the text. What
// reads is a finite number, which its shortest text reads back to exactly;
// what does not is refused in words that hold no control or reordering
// character and never repeat the whole of a long text.

#include "core/numbers/eng_numbers.h"
#include "core/numbers/trace_table.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kUnits[] = {"",  "Hz", "dB",  "dBm",  "s",    "A", "m",   "F",
                                         "H", "V",  "Ohm", "Hz/V", "bits", "W", "ppm", "deg"};
    const char* unit = kUnits[data[0] & 0x0F];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    double value = 0;
    std::string why;
    if (ReadScriptNumber(text, unit, value, why)) {
        if (!std::isfinite(value)) std::abort();
        double again = 0;
        if (!ReadScriptNumber(ShortestNumber(value), unit, again, why) || again != value) std::abort();
        return 0;
    }
    if (why.empty() || why.find('\x1B') != std::string::npos || why.find("\xE2\x80\xAE") != std::string::npos)
        std::abort();
    // Each quoted piece is cut after 80 characters, each shown as at most
    // a six-character code.
    if (why.size() > 3 * 6 * 83 + 200) std::abort();
    return 0;
}
