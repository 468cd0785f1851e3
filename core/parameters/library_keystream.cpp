/*
 * Advances a 32-bit linear congruential state before each byte, the first included, and XORs the
 * byte with its top eight bits.
 */
#include "core/parameters/library_keystream.h"

void ApplyKeystream(char* bytes, std::size_t count, std::uint32_t seed) {
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        state = 1664525u * state + 1013904223u;
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ (state >> 24));
    }
}
