#pragma once
// The "design" section of a chip source (data/chips/<model>.yaml): what the
// design objects know of the chip that its library record has no place for.
// qel_chiptables compiles the sections of the shipped chips into a source
// file of the program; a test reads the section of a fixture chip directly.

#include "chipdata/chip_tables.h"

#include <string>
#include <vector>

// Reads the section of one chip source; the row's model is the chip's
// "name" and its sleep current the last of its "shortform_values". Throws
// ChipSourceError on a source that cannot be read.
ChipTables ReadChipTablesSource(const std::string& yamlText, const std::string& sourceName);
ChipTables ReadChipTablesSourceFile(const std::string& path);

// The C++ source that defines ShippedChipTables() over the rows.
std::string ChipTablesSourceText(const std::vector<ChipTables>& rows);
