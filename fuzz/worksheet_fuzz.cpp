// A worksheet record (and a group and a plot record) read, painted and
// stored again.

#include "fuzz/gui_support.h"
#include "views/workbook/worksheet_fuzz_entry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Text objects measure and draw with the sheet fonts.
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzWorksheetRecord(data, size);
}
