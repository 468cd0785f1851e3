// A chip's short form as the .sfm cache holds it, then matched against the
// requirements of a few designs as the chip-selection page does.

#include "chipdata/chip_shortform.h"
#include "chipdata/pll_context.h"
#include "core/exceptions.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PLLChipShortform shortform;
    if (!fuzz::ReadRecord(shortform, data, size)) return 0;
    struct Design {
        std::int32_t flags;
        double first, last, crystal;
    };
    const Design designs[] = {{0, 433.05e6, 434.79e6, 10e6},
                              {0, 868e6, 870e6, 26e6},
                              {0, 2.4e9, 2.48e9, 16e6},
                              {-1, 1e3, 1e12, 1e3}};
    for (const Design& d : designs) {
        for (const bool forChipList : {false, true}) {
            PLLContext req;
            req.FillFromSettings(d.flags, d.first, d.last, d.crystal, forChipList);
            shortform.MeetsRequirements(req);
            ShortformMatch match;
            shortform.MatchPrescaler(req, match);
        }
        shortform.ReachablePDFrequency(d.crystal, 1e9);
    }
    Archive out;
    shortform.Serialize(out);
    return 0;
}
