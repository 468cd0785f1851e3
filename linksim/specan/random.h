#pragma once
// Deterministic random numbers for the analyser's phase noise: an R250
// shift-register generator (x[n] = x[n−250] XOR x[n−103] over 32-bit words)
// seeded from a fixed value, and Gaussian numbers by the Box-Muller method.
// The same seed gives the same sequence on every run and every platform.

#include <cstdint>

class R250Generator {
public:
    explicit R250Generator(std::uint32_t seed = 1);
    std::uint32_t NextWord();
    // Uniform in the open interval (0, 1).
    double NextUniform();

private:
    std::uint32_t m_words[250];
    int m_index = 0;
};

class GaussianStream {
public:
    explicit GaussianStream(std::uint32_t seed = 1) : m_uniform(seed) {}
    // count numbers of mean 0 and the given standard deviation. Numbers come
    // in Box-Muller pairs; an odd count drops the pair's second number.
    void Fill(float* out, int count, float sigma);

private:
    R250Generator m_uniform;
};
