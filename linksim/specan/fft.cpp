/*
 * Runs single-precision complex FFTs in place over FFTW. FftBuffer owns a zero-filled block from
 * fftwf_malloc with value copy and move semantics; FftTransform holds a forward and a backward
 * plan taken from a process-wide cache keyed by length and direction. Prepare must succeed before
 * Forward, ForwardUnscaled or Backward, and every transform of the same length shares the same
 * cached plans, which are never destroyed.
 */
#include "linksim/specan/fft.h"

#include "core/exceptions.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The planner's mutex and the plans of the process, by (length,
// direction), kept to the process's end: the spectrum analyser's worker may
// still run a trace while the program exits, and nothing is left to free.
std::mutex& PlannerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Planned on a scratch buffer of fftwf_malloc's alignment and executed with
// fftwf_execute_dft on the caller's buffers, which share that alignment.
fftwf_plan CachedPlan(int n, int sign) {
    // Lookup and planning both run under the lock, so two threads asking for a new length get a
    // single plan.
    static auto* plans = new std::map<std::pair<int, int>, fftwf_plan>;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    auto found = plans->find({n, sign});
    if (found != plans->end()) return found->second;
    auto* scratch =
        static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(n)));
    if (!scratch) throw XMemError("FFT plan");
    // The plan is made in place (input and output the same array), so every execution must also
    // pass one buffer as both input and output, as the transform methods do.
    fftwf_plan plan = fftwf_plan_dft_1d(n, scratch, scratch, sign, FFTW_ESTIMATE);
    // The scratch block only serves the planner; FFTW_ESTIMATE leaves its contents alone and
    // execution is given the caller's arrays.
    fftwf_free(scratch);
    if (!plan) throw XMemError("FFT plan");
    plans->emplace(std::make_pair(n, sign), plan);
    return plan;
}

} // namespace

// Copies through Resize, so an empty source gives an empty copy and nothing is copied.
FftBuffer::FftBuffer(const FftBuffer& other) {
    Resize(other.m_count);
    if (m_count > 0)
        std::memcpy(m_data, other.m_data, sizeof(std::complex<float>) * static_cast<std::size_t>(m_count));
}

FftBuffer& FftBuffer::operator=(const FftBuffer& other) {
    if (this == &other) return *this;
    Resize(other.m_count);
    if (m_count > 0)
        std::memcpy(m_data, other.m_data, sizeof(std::complex<float>) * static_cast<std::size_t>(m_count));
    return *this;
}

// The source is left empty with a null pointer, so its destructor frees nothing.
FftBuffer::FftBuffer(FftBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0)) {}

FftBuffer& FftBuffer::operator=(FftBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_count = std::exchange(other.m_count, 0);
    }
    return *this;
}

FftBuffer::~FftBuffer() {
    Release();
}

void FftBuffer::Release() {
    if (m_data) fftwf_free(m_data);
    m_data = nullptr;
    m_count = 0;
}

void FftBuffer::Resize(int n) {
    // Only an unchanged size keeps the data; any other size frees the block and allocates a fresh
    // zeroed one, with no partial preservation.
    if (n == m_count) return;
    Release();
    if (n <= 0) return;
    m_data = static_cast<std::complex<float>*>(
        fftwf_malloc(sizeof(std::complex<float>) * static_cast<std::size_t>(n)));
    // After Release the count is already 0, so a failed allocation leaves an empty buffer behind.
    if (!m_data) throw XMemError("Vector<T>::dimension");
    m_count = n;
    std::memset(static_cast<void*>(m_data), 0, sizeof(std::complex<float>) * static_cast<std::size_t>(n));
}

void FftBuffer::Zero(int n) {
    // Resize keeps the contents when the size is unchanged, so only that case needs the explicit
    // clear; every other size arrives zeroed.
    const bool same = n == m_count;
    Resize(n);
    if (same && m_count > 0)
        std::memset(static_cast<void*>(m_data), 0,
                    sizeof(std::complex<float>) * static_cast<std::size_t>(m_count));
}

bool FftTransform::Prepare(int n, float forwardScale) {
    if (n < 1) return false;
    // Both directions are fetched even when a caller uses only one, so one Prepare serves all
    // three transform methods.
    m_forward = CachedPlan(n, FFTW_FORWARD);
    m_backward = CachedPlan(n, FFTW_BACKWARD);
    m_length = n;
    m_forwardScale = forwardScale;
    return true;
}

void FftTransform::ForwardUnscaled(FftBuffer& data) const {
    auto* p = reinterpret_cast<fftwf_complex*>(data.Data());
    fftwf_execute_dft(static_cast<fftwf_plan>(m_forward), p, p);
}

void FftTransform::Forward(FftBuffer& data) const {
    ForwardUnscaled(data);
    // A scale of exactly 1 skips the pass; otherwise every float, real and imaginary, of the first
    // Length() points is scaled.
    if (m_forwardScale == 1.0f) return;
    float* f = data.Floats();
    const float s = m_forwardScale;
    const std::size_t n = 2 * static_cast<std::size_t>(m_length);
    for (std::size_t i = 0; i < n; ++i)
        f[i] *= s;
}

void FftTransform::Backward(FftBuffer& data) const {
    auto* p = reinterpret_cast<fftwf_complex*>(data.Data());
    fftwf_execute_dft(static_cast<fftwf_plan>(m_backward), p, p);
}
