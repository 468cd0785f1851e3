#pragma once
// The readable sources of the schematic symbol libraries: YAML drawings under
// data/schematics/. Each file holds one drawing (name and members) or a list
// of drawings; members are listed in drawing order. They are turned into the
// same drawing objects the program reads, and written by their own record
// code, so the sources and the shipped libraries cannot drift apart. Nothing
// here touches a font or a window: the builder runs during the build.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class NQSchematicLib;
class NQSubSchematic;

class SchematicSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Adds the drawings of one source text to the library, in source order. A
// drawing name met twice is an error.
void ReadSchematicSource(const std::string& yamlText, const std::string& sourceName, NQSchematicLib& lib);

// The library's bytes built from the source files, read in the given order.
std::vector<std::uint8_t> BuildSchematicLibrary(const std::vector<std::string>& sourceFiles);

// Every drawing of the library in table order, as one source text that
// builds the same bytes again.
std::string DumpSchematicLibrary(const NQSchematicLib& lib);
