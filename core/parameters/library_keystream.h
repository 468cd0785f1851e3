#pragma once
// The keystream with which the model-text libraries (.ldr) are stored. It
// keeps the files from being read or edited as plain text; it is not meant
// to protect them against a determined reader.
//
// Stream: s(0) = kLibraryKeystreamSeed; for the byte at offset i,
// s(i+1) = 1664525 * s(i) + 1013904223 (mod 2^32) and the byte is XORed with
// the top eight bits of s(i+1). The stream restarts at the first byte of every
// file, so scrambling and unscrambling are the same operation.

#include <cstddef>
#include <cstdint>

// The one key of every shipped library file. Changing it makes every
// existing .ldr file unreadable; the build rescrambles its own.
inline constexpr std::uint32_t kLibraryKeystreamSeed = 0x51454C4Du; // "QELM"

// Scrambles or unscrambles a whole file's bytes in place.
void ApplyLibraryKeystream(char* bytes, std::size_t count);
