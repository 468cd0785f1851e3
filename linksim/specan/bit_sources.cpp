/*
 * Builds whole maximal-length bit sequences in a shift register and hands them out bit by bit or
 * packed into symbols. Generate fills the table once at construction; NextBit then walks it in a
 * cycle that Reset restarts, and NextSymbol packs the next bits with the first in the lowest
 * position.
 */
#include "linksim/specan/bit_sources.h"

#include <vector>

namespace {

// Feedback taps (register stage indices from 0) of maximal-length sequences.
std::vector<int> TapsOfOrder(int r) {
    // Orders not listed here, 2 to 4 and 21 to 30, take a single tap at stage r - 2.
    switch (r) {
    case 5:
        return {2};
    case 6:
        return {4};
    case 7:
        return {5};
    case 8:
        return {6, 2, 1};
    case 9:
        return {4};
    case 10:
        return {6};
    case 11:
        return {8};
    case 12:
        return {10, 7, 5};
    case 13:
        return {11, 9, 8};
    case 14:
        return {12, 7, 3};
    case 15:
        return {13};
    case 16:
        return {14, 12, 3};
    case 17:
        return {13};
    case 18:
        return {10};
    case 19:
        return {17, 16, 13};
    case 20:
        return {16};
    default:
        return {r - 2};
    }
}

} // namespace

// Output is the last stage; the feedback is that bit XORed with each tap, and it enters stage 0
// after the shift. For r = 5 with tap 2 from all ones, the first output is 1 and the new stage 0
// is 1 ^ 1 = 0.
void prbsDataSource::Generate(Vector<char>& bits, int r) {
    // Orders beyond 30 would need 2^31 bits; below 2 there is no register.
    if (r < 2 || r > 30) {
        bits.dimension(0);
        return;
    }
    // With r capped at 30 this fits an int: order 30 gives 1073741823 bits.
    const int length = (1 << r) - 1;
    bits.dimension(length);
    const std::vector<int> taps = TapsOfOrder(r);
    std::vector<char> s(static_cast<std::size_t>(r), 1);
    for (int i = 0; i < length; ++i) {
        const char out = s[static_cast<std::size_t>(r - 1)];
        char feedback = out;
        for (int t : taps)
            feedback ^= s[static_cast<std::size_t>(t)];
        for (int k = r - 1; k >= 1; --k)
            s[static_cast<std::size_t>(k)] = s[static_cast<std::size_t>(k - 1)];
        s[0] = feedback;
        bits[i] = out;
    }
}

prbsDataSource::prbsDataSource(int order) {
    Generate(m_bits, order);
    m_length = m_bits.count;
}

int prbsDataSource::NextBit() {
    // A source built with an out-of-range order has no bits and yields 0 forever.
    if (m_length <= 0) return 0;
    const int bit = m_bits[m_position];
    if (++m_position >= m_length) m_position = 0;
    return bit;
}

int prbsDataSource::NextSymbol() {
    if (m_bitsPerSymbol <= 0) return 0;
    int value = 0;
    for (int j = 0; j < m_bitsPerSymbol; ++j) {
        const int bit = NextBit();
        // Bits past the 31st are still consumed but not packed, so the shift never reaches the
        // sign bit; with 2 bits per symbol, bits 1 then 0 give 1.
        if (j < 31) value |= bit << j;
    }
    return value;
}
