#pragma once
// A run of the spectrum analyser's traces as the threads that compute them
// see it. The accumulation is a value: each trace makes a new one from the
// last, so whoever holds one reads it while another thread adds the next.
// A trace is computed in buffers of the thread that computes it, from a
// source that is made once for one signal and never changed afterwards; a
// new signal is a new source.

#include "core/containers.h"
#include "linksim/specan/fft.h"
#include "linksim/specan/random.h"

#include <memory>

// The traces accumulated so far, per bin of the transform, for the
// detectors the run was made for (an empty vector for one it does not use).
struct SpecAnTraceSum {
    int traces = 0;
    Vector<float> maxHold; // the largest power seen in each bin
    Vector<float> average; // the sum of the powers, divided by `traces` when shown
};

// The buffers one thread computes its traces in: the transform's block and
// the phase noise's draws, with the stream they come from (seeded as the
// engine's own, on its first use).
struct SpecAnTraceScratch {
    FftBuffer block;
    Vector<float> draws;
    std::unique_ptr<GaussianStream> noise;
};

// One signal's traces.
class ISpecAnTraceSource {
public:
    virtual ~ISpecAnTraceSource() = default;
    // Points of the signal period the traces are cut from.
    virtual int GetPeriodLength() const = 0;
    // `sum` and one more trace, cut from the period at `offset`: a new sum,
    // computed in `scratch` (which only the calling thread uses) from what
    // the source was made with; null when the trace is refused. Any thread.
    virtual std::shared_ptr<const SpecAnTraceSum> AddTrace(const SpecAnTraceSum& sum, int offset,
                                                           SpecAnTraceScratch& scratch) const = 0;
};
