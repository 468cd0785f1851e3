/*
 * Deciphers and enciphers the chip library's record bodies block by block under the filter's
 * 128-bit key. Each 16-byte block is read as four little-endian words. The block's first three
 * words carry plain bytes, and the fourth is a check word XORed with the block's index. Decode
 * checks that word after deciphering each block and gives up on the first mismatch. Encode pads
 * the last block with zero bytes and writes the check word before enciphering, so the two calls
 * must agree on block size, word order and check value.
 */
#include "chipdata/dec_filter.h"

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kWords = 4;
// 6 + 52 / n rounds for n words, as the published algorithm prescribes.
constexpr std::uint32_t kRounds = 6 + 52 / kWords;
// Expected fourth word of block i, XORed with i.
constexpr std::uint32_t kBlockCheck = 0x5AC3E1D7u;

// The round function shared by both directions; the key word is picked by (p & 3) ^ e, so it
// depends on the word's position and on the round's sum.
std::uint32_t Mix(std::uint32_t y, std::uint32_t z, std::uint32_t sum, unsigned p, unsigned e,
                  const std::uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// Each round adds kDelta to sum and then updates every word in turn from its right-hand neighbour
// and the word updated just before it, wrapping v[0] in for the last word; with kWords 4 this runs
// 19 rounds.
void EncipherBlock(std::uint32_t v[kWords], const std::uint32_t key[4]) {
    std::uint32_t sum = 0;
    std::uint32_t z = v[kWords - 1];
    for (std::uint32_t round = 0; round < kRounds; ++round) {
        sum += kDelta;
        const unsigned e = (sum >> 2) & 3;
        unsigned p = 0;
        for (; p < kWords - 1; ++p) {
            const std::uint32_t y = v[p + 1];
            z = v[p] += Mix(y, z, sum, p, e, key);
        }
        const std::uint32_t y = v[0];
        z = v[kWords - 1] += Mix(y, z, sum, p, e, key);
    }
}

// Runs the rounds of EncipherBlock backwards: sum starts at its final value, the words are undone
// from the last to the first, and sum is stepped down only after a round, so each Mix sees the
// same sum, p and e as when enciphering.
void DecipherBlock(std::uint32_t v[kWords], const std::uint32_t key[4]) {
    std::uint32_t sum = kRounds * kDelta;
    std::uint32_t y = v[0];
    for (std::uint32_t round = 0; round < kRounds; ++round) {
        const unsigned e = (sum >> 2) & 3;
        unsigned p = kWords - 1;
        for (; p > 0; --p) {
            const std::uint32_t z = v[p - 1];
            y = v[p] -= Mix(y, z, sum, p, e, key);
        }
        const std::uint32_t z = v[kWords - 1];
        // After the inner loop p is 0, which is the position v[0] had when it was enciphered.
        y = v[0] -= Mix(y, z, sum, p, e, key);
        sum -= kDelta;
    }
}

std::uint32_t LoadLE(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

void StoreLE(std::uint32_t v, std::uint8_t* p) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace

int DecFilter::SetKey(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3) {
    m_key[0] = k0;
    m_key[1] = k1;
    m_key[2] = k2;
    m_key[3] = k3;
    m_keyed = (k0 | k1 | k2 | k3) != 0;
    return m_keyed ? 1 : 0;
}

// Example: inLength 48 is three blocks and gives 36 plain bytes; inLength 40 is not a whole number
// of blocks and gives 0. An empty body also gives 0, the same value as a failure.
int DecFilter::Decode(const std::uint8_t* in, int inLength, std::uint8_t* out, int outCapacity) const {
    if (inLength < 0 || inLength % kCipherBlockBytes != 0) return 0;
    const int blocks = inLength / kCipherBlockBytes;
    const int plainSize = blocks * kPlainBlockBytes;
    // Sizing works even on an unkeyed filter, since the key is checked only after this return.
    if (!in) return plainSize;
    if (!m_keyed || !out || outCapacity < plainSize) return 0;
    for (int b = 0; b < blocks; ++b) {
        std::uint32_t v[kWords];
        for (int w = 0; w < kWords; ++w)
            v[w] = LoadLE(in + b * kCipherBlockBytes + 4 * w);
        DecipherBlock(v, m_key);
        // The check word binds the block to its index b, so a block moved to another position
        // fails here. Blocks before the failing one have already been written to out when 0 is
        // returned.
        if (v[3] != (kBlockCheck ^ static_cast<std::uint32_t>(b))) return 0;
        for (int w = 0; w < 3; ++w)
            StoreLE(v[w], out + b * kPlainBlockBytes + 4 * w);
    }
    return plainSize;
}

std::vector<std::uint8_t> DecFilter::Encode(const std::uint8_t* plain, std::size_t length) const {
    std::vector<std::uint8_t> body;
    if (!m_keyed) return body;
    // Rounds up to whole blocks: length 13 gives two blocks and a 32-byte body, with the second
    // block holding one plain byte followed by eleven zero bytes.
    const std::size_t blocks = (length + kPlainBlockBytes - 1) / kPlainBlockBytes;
    body.resize(blocks * kCipherBlockBytes);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint8_t chunk[kPlainBlockBytes] = {};
        for (std::size_t i = 0; i < kPlainBlockBytes && b * kPlainBlockBytes + i < length; ++i)
            chunk[i] = plain[b * kPlainBlockBytes + i];
        std::uint32_t v[kWords] = {LoadLE(chunk), LoadLE(chunk + 4), LoadLE(chunk + 8),
                                   kBlockCheck ^ static_cast<std::uint32_t>(b)};
        EncipherBlock(v, m_key);
        for (int w = 0; w < kWords; ++w)
            StoreLE(v[w], body.data() + b * kCipherBlockBytes + 4 * w);
    }
    return body;
}
