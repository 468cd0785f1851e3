// A stored interpolating table (a VCO's tuning table), then looked up
// forwards and backwards as a tuning sweep does.

#include "core/exceptions.h"
#include "core/network/interp_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NQInterpolatingTable table(nullptr);
    if (!fuzz::ReadRecord(table, data, size)) return 0;
    if (table.GetCount() > 0) {
        const double xs[] = {-1e300, -1.0, 0.0, 0.5, 1.0, 3.0, 1e9, 1e300};
        for (const double x : xs) {
            double slope = 0;
            table.ValueAt(x, &slope);
            table.ValueAtSweep(x);
            double back = 0;
            table.InverseValueAt(x, &back);
        }
    }
    Archive out;
    table.Serialize(out);
    return 0;
}
