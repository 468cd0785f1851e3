#pragma once
// The settings that make a chip library file ours: the marker that opens every
// record and the 128-bit key its bodies are enciphered with. The library
// builder and the reader take them from here, so a shipped library and the
// program that reads it cannot disagree. A caller may key a manager or the
// builder with another key (a library made for a different key is then read as
// corrupted, never as different data).

#include <cstdint>

struct ChipLibraryKey {
    std::uint32_t words[4];
};

// The default key of the shipped library: the first four words of the
// fractional parts of the square roots of 2, 3, 5 and 7 (nothing hidden in them).
inline constexpr ChipLibraryKey kDefaultChipLibraryKey = {
    {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au}};

// Marker at the start of every record; the bytes "QLIB" read as a little-endian word.
inline constexpr std::uint32_t kChipLibraryMarker = 0x42494C51u;
