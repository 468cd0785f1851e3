// A table of traces loaded into a plot (a measured trace, an export). What
// reads is written again and must read back to the same traces.

#include "core/numbers/trace_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<TraceData> traces;
    TraceTableError error;
    if (!ParseTraceTable(std::string_view(reinterpret_cast<const char*>(data), size), traces, error))
        return 0;
    std::vector<TraceData> again;
    if (!ParseTraceTable(FormatTraceTable(traces, ','), again, error) || again.size() != traces.size())
        std::abort();
    for (std::size_t i = 0; i < traces.size(); ++i)
        if (again[i].x.size() != traces[i].x.size() || again[i].y.size() != traces[i].y.size() ||
            std::memcmp(again[i].y.data(), traces[i].y.data(), traces[i].y.size() * sizeof(double)) != 0)
            std::abort();
    return 0;
}
