#pragma once
// Shared pieces of the targets that show what they read: the application on
// Qt's offscreen platform and the sheet fonts, made in LLVMFuzzerInitialize
// (so in every process libFuzzer's -fork and -jobs start).
//
// The system's font library (fontconfig) keeps what it learns about a font
// family until the process ends, in blocks the leak checker counts as lost.
// Texts, pages and drawings name their fonts, so a fuzzed name is a family
// asked for the first time, and the run would stop on it as a leak. The leak
// checker leaves those blocks alone, and only those.

#include "views/drawing/font_manager.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <locale>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace fuzz {

// The widgets' application (which also serves the targets that only paint),
// with numbers in the "C" locale as the program keeps them, and the fonts.
inline void StartApplication(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept to the end of the process and never destroyed: its destructor at
    // exit would run Qt's clean-up routines after the help engine's database
    // layer (Qt SQL) has gone.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale::classic());
    static NQFontManager fonts;
}

} // namespace fuzz
