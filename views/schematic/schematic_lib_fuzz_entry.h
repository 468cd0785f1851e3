#pragma once
// The entry a fuzzer wraps: arbitrary bytes read as a library file. Damage
// must end in a refused library, never a crash.

#include <cstddef>
#include <cstdint>

int FuzzSchematicLibrary(const std::uint8_t* data, std::size_t size);
