#include "linksim/specan/random.h"

#include <cmath>

R250Generator::R250Generator(std::uint32_t seed) {
    // The register is filled from a linear congruential sequence; then one
    // word per bit position gets that bit set and the bits above it cleared,
    // which makes 32 of the words linearly independent so that the register
    // spans the full 32-bit space.
    std::uint32_t x = seed;
    for (std::uint32_t& w : m_words) {
        x = x * 1664525u + 1013904223u;
        std::uint32_t hi = x & 0xFFFF0000u;
        x = x * 1664525u + 1013904223u;
        w = hi | (x >> 16);
    }
    std::uint32_t mask = 0xFFFFFFFFu;
    std::uint32_t bit = 0x80000000u;
    for (int k = 0; k < 32; ++k) {
        const int i = 7 * k + 3;
        m_words[i] = (m_words[i] & mask) | bit;
        mask >>= 1;
        bit >>= 1;
    }
}

std::uint32_t R250Generator::NextWord() {
    const int j = m_index >= 147 ? m_index - 147 : m_index + 103;
    const std::uint32_t w = m_words[m_index] ^ m_words[j];
    m_words[m_index] = w;
    m_index = m_index == 249 ? 0 : m_index + 1;
    return w;
}

double R250Generator::NextUniform() {
    return (static_cast<double>(NextWord()) + 0.5) / 4294967296.0;
}

void GaussianStream::Fill(float* out, int count, float sigma) {
    const double twoPi = 8.0 * std::atan(1.0);
    for (int i = 0; i < count; i += 2) {
        const double u1 = m_uniform.NextUniform();
        const double u2 = m_uniform.NextUniform();
        const double r = std::sqrt(-2.0 * std::log(u1)) * sigma;
        out[i] = static_cast<float>(r * std::cos(twoPi * u2));
        if (i + 1 < count) out[i + 1] = static_cast<float>(r * std::sin(twoPi * u2));
    }
}
