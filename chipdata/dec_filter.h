#pragma once
// The cipher of the chip library's record bodies.
//
// A body is a sequence of 16-byte blocks, each enciphered with XXTEA (Wheeler
// and Needham's corrected block TEA) over four 32-bit little-endian words
// under a 128-bit key. A block carries 12 plain bytes in its first three words;
// the fourth is a check word bound to the block's position in the body, so a
// damaged, truncated or reordered body, or one enciphered under another key,
// fails to decipher instead of yielding plausible garbage.

#include "chipdata/chip_library_key.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DecFilter {
public:
    static constexpr int kCipherBlockBytes = 16;
    static constexpr int kPlainBlockBytes = 12;

    DecFilter() = default;

    // Keys the filter; nonzero when the key is usable (an all-zero key is not).
    int SetKey(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3);
    int SetKey(const ChipLibraryKey& key) {
        return SetKey(key.words[0], key.words[1], key.words[2], key.words[3]);
    }

    // Deciphers a body of inLength bytes into out. Returns the plain size
    // (12 bytes per 16-byte block), or 0 when inLength is not a whole number of
    // blocks, out is too small, the filter is not keyed or a block does not
    // decipher. With in absent it only returns the plain size.
    int Decode(const std::uint8_t* in, int inLength, std::uint8_t* out, int outCapacity) const;

    // Enciphers plain bytes into a body, the last block padded with zero bytes.
    // Used by the library builder; an unkeyed filter gives an empty body.
    std::vector<std::uint8_t> Encode(const std::uint8_t* plain, std::size_t length) const;

private:
    std::uint32_t m_key[4] = {};
    bool m_keyed = false;
};
