#pragma once
// The keystream with which the model-text libraries (.ldr) and the welcome
// pages (wel.dat) are stored. It keeps the files from being read or edited as
// plain text; it is not meant to protect them against a determined reader.
//
// Stream: s(0) = seed; for the byte at offset i,
// s(i+1) = 1664525 * s(i) + 1013904223 (mod 2^32) and the byte is XORed with
// the top eight bits of s(i+1). The stream restarts at the first byte of every
// file (of every page record in wel.dat), so scrambling and unscrambling are
// the same operation.

#include <cstddef>
#include <cstdint>

// The one key of every shipped library file. Changing it makes every
// existing .ldr file unreadable; the build rescrambles its own.
inline constexpr std::uint32_t kLibraryKeystreamSeed = 0x51454C4Du; // "QELM"

// The key of the welcome pages' payloads, apart from the libraries' so that
// the two kinds of file never read as each other.
inline constexpr std::uint32_t kWelcomeKeystreamSeed = 0x51454C57u; // "QELW"

// Scrambles or unscrambles bytes in place with the stream of the given seed.
void ApplyKeystream(char* bytes, std::size_t count, std::uint32_t seed);

// Scrambles or unscrambles a whole library file's bytes in place.
inline void ApplyLibraryKeystream(char* bytes, std::size_t count) {
    ApplyKeystream(bytes, count, kLibraryKeystreamSeed);
}
