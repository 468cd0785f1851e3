// A worksheet record (and a group and a plot record) read, painted and
// stored again.

#include "views/drawing/font_manager.h"
#include "views/workbook/worksheet_fuzz_entry.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Text objects measure and draw with the sheet fonts.
    static QGuiApplication app(*argc, *argv);
    static NQFontManager fonts;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzWorksheetRecord(data, size);
}
