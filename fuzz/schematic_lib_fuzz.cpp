// A schematic symbol library file (schdat.lib, schChipDat.lib): its drawings
// copied, joined at their terminals, moved and their labels bound.

#include "views/schematic/schematic_lib.h"
#include "views/schematic/schematic_lib_fuzz_entry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzSchematicLibrary(data, size);
}
