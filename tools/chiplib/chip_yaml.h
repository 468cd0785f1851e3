#pragma once
// The readable chip sources under data/chips/: one YAML file per chip and a
// library file that lists the chips in library order. They are read into the
// same ChipData records that the program loads from the shipped library, so
// the two cannot drift apart.

#include "chipdata/chip_library_key.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class ChipData;

// A source that cannot be read: the message names the file and the key.
class ChipSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChipLibrarySource {
    std::string libraryName;
    // Chip source files in library order, as paths.
    std::vector<std::string> chipFiles;
};

// Reads one chip description over a freshly constructed record.
void ReadChipSource(const std::string& yamlText, const std::string& sourceName, ChipData& chip);
void ReadChipSourceFile(const std::string& path, ChipData& chip);

// Reads the library list; chip files are resolved beside it.
ChipLibrarySource ReadLibrarySourceFile(const std::string& path);

// The chip's record in the readable form, for review and round trips.
std::string DumpChipSource(const ChipData& chip);

// Builds the enciphered library from a library list.
std::vector<std::uint8_t> BuildLibraryFromSources(const std::string& libraryListPath,
                                                  const ChipLibraryKey& key = kDefaultChipLibraryKey);
