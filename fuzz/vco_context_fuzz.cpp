// A VCO's record (VCOContext), then its short form made and both stored again.

#include "chipdata/chip_shortform.h"
#include "chipdata/vco_context.h"
#include "core/exceptions.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VCOContext vco;
    try {
        Archive in(fuzz::Bytes(data, size));
        vco.Serialize(in);
    } catch (const ArchiveException&) {
        return 0;
    } catch (const XError&) {
        return 0;
    } catch (const XMemError&) {
        return 0;
    }
    VCOShortform shortform;
    vco.MakeShortform(shortform);
    Archive out;
    vco.Serialize(out);
    shortform.Serialize(out);
    return 0;
}
