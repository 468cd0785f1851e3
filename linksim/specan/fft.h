#pragma once
// The spectrum analyser's one FFT layer: single-precision complex transforms
// in place over FFTW. Plans are made once per length and direction with
// FFTW_ESTIMATE (measuring would take seconds at 2^20 points and overwrite the
// buffer) and kept for the life of the process; every planner call runs under
// one mutex, because FFTW's planner is not thread-safe while executing a plan
// is. Buffers come from fftwf_malloc, so every buffer has the alignment the
// plans were made for.

#include <complex>
#include <cstddef>

// A block of complex samples for the transforms, aligned as FFTW wants.
// Elements start at zero.
class FftBuffer {
public:
    FftBuffer() = default;
    explicit FftBuffer(int n) { Resize(n); }
    FftBuffer(const FftBuffer& other);
    FftBuffer& operator=(const FftBuffer& other);
    FftBuffer(FftBuffer&& other) noexcept;
    FftBuffer& operator=(FftBuffer&& other) noexcept;
    ~FftBuffer();

    // Resizes to n points; the contents are kept when the size is unchanged,
    // else every point is zero. n <= 0 releases the buffer. Throws XMemError.
    void Resize(int n);
    // Resizes to n points and sets every point to zero.
    void Zero(int n);
    void Release();

    int Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    std::complex<float>* Data() { return m_data; }
    const std::complex<float>* Data() const { return m_data; }
    // The same samples as interleaved (re, im) floats, for the plain loops.
    float* Floats() { return reinterpret_cast<float*>(m_data); }
    const float* Floats() const { return reinterpret_cast<const float*>(m_data); }
    std::complex<float>& operator[](int i) { return m_data[i]; }
    const std::complex<float>& operator[](int i) const { return m_data[i]; }

private:
    std::complex<float>* m_data = nullptr;
    int m_count = 0;
};

// One transform length. The forward transform is X[k] = scale·Σ x[n]·e^(−2πi·kn/N),
// the backward one Σ X[k]·e^(+2πi·kn/N) without a scale.
class FftTransform {
public:
    FftTransform() = default;
    // Plans (or takes the cached plans of) length n. False for n < 1.
    bool Prepare(int n, float forwardScale);
    bool IsReady() const { return m_length > 0; }
    int Length() const { return m_length; }
    float ForwardScale() const { return m_forwardScale; }

    // In place over the buffer's first Length() points; the buffer must hold
    // at least that many.
    void Forward(FftBuffer& data) const;
    void Backward(FftBuffer& data) const;
    // The forward transform without the scale, for callers that fold the
    // scale into their own pass over the data.
    void ForwardUnscaled(FftBuffer& data) const;

private:
    void* m_forward = nullptr; // fftwf_plan, owned by the process-wide cache
    void* m_backward = nullptr;
    int m_length = 0;
    float m_forwardScale = 1.0f;
};
