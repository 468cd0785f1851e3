// A table of traces loaded into a plot (a measured trace, an export), read
// as Load Trace reads it: what reads keeps within the reader's bounds, the
// writer takes it, and what it writes reads back to the same traces, names
// and units included (a name that starts with U+FEFF too).

#include "core/numbers/trace_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool Same(const TraceData& a, const TraceData& b) {
    return a.name == b.name && a.unit == b.unit && a.xName == b.xName && a.xUnit == b.xUnit &&
           SameBits(a.x, b.x) && SameBits(a.y, b.y);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<TraceData> traces;
    TraceTableError error;
    if (!ParseTraceTable(std::string_view(reinterpret_cast<const char*>(data), size), traces, error))
        return 0;
    if (traces.size() >= kMaxTraceTableColumns || !TraceTableOverflow(traces).empty()) std::abort();
    std::vector<TraceData> again;
    if (!ParseTraceTable(FormatTraceTable(traces, ','), again, error) || again.size() != traces.size())
        std::abort();
    // The writer puts the traces of one x grid together, so a trace may come
    // back in another place: each must come back once, bit for bit.
    std::vector<bool> found(traces.size(), false);
    for (const TraceData& t : again) {
        std::size_t i = 0;
        while (i < traces.size() && (found[i] || !Same(t, traces[i])))
            ++i;
        if (i == traces.size()) std::abort();
        found[i] = true;
    }
    return 0;
}
