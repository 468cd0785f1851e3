// A VCO's record (VCOContext), then its short form made and both stored again.

#include "chipdata/chip_shortform.h"
#include "chipdata/vco_context.h"
#include "core/exceptions.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VCOContext vco;
    if (!fuzz::ReadRecord(vco, data, size)) return 0;
    VCOShortform shortform;
    vco.MakeShortform(shortform);
    Archive out;
    vco.Serialize(out);
    shortform.Serialize(out);
    return 0;
}
