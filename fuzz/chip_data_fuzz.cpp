// One chip's record (ChipData) as a chip library holds it, then its short
// form made and both stored again.

#include "chipdata/chip_data.h"
#include "chipdata/chip_shortform.h"
#include "core/exceptions.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ChipData chip;
    if (!fuzz::ReadRecord(chip, data, size)) return 0;
    PLLChipShortform shortform;
    chip.MakeShortform(shortform);
    Archive out;
    chip.Serialize(out);
    shortform.Serialize(out);
    return 0;
}
