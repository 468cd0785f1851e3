#pragma once
// The staged symbol and chip libraries, read from the installation and
// installed as the program's schematic libraries while the object lives.

#include "platform/file_io.h"
#include "views/schematic/schematic_lib.h"

struct StagedLibraries {
    StagedLibraries()
        : symbols(InstallFolder() + "res/" + NQSchematicLib::kSymbolLibraryFile),
          chips(InstallFolder() + "res/" + NQSchematicLib::kChipLibraryFile), scope(&libs) {
        libs.symbols = &symbols;
        libs.chips = &chips;
    }
    NQSchematicLib symbols, chips;
    SchematicLibraries libs;
    ScopedSchematicLibraries scope;
};
