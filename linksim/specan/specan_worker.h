#pragma once
// The spectrum analyser's trace worker: one thread, owned by the analyser,
// that adds traces to the accumulation of the current run until its target
// is reached, each cut from the signal period at a random start offset. The
// analyser computes the first trace itself inside its recalculation; the
// worker adds the rest while the user interface stays responsive, and asks
// for a refresh of the shown spectrum at most about twice a second and once
// more when the last trace is done.
//
// Nothing waits for a trace. A trace is computed without the lock, from the
// run's source (one signal, never changed while a trace reads it) into the
// worker's own buffers, and makes a new accumulation from the one it started
// from; the lock is taken for moments only: to take the next trace's start,
// and to add the finished trace. A trace is added only while the
// accumulation it started from is still the run's: a new run (a new signal,
// or the traces started afresh) drops a trace of the old one when it ends.
//
// Hand-shake (user-interface thread):
//   Stop()     asks the worker to start no further trace (a trace that runs
//              is still added if its run stands) and returns at once;
//   SetRun/SetTarget: a new signal's traces, or a new target;
//   Resume()   lets the worker run again, from the run it finds.
// Closing the analyser (Shutdown) does not wait for a trace either: the
// thread owns what it reads and ends after its trace, adding nothing.

#include "linksim/specan/specan_traces.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The C run-time library's pseudo-random numbers (0..32767), which the trace
// offsets have always been drawn from: the same sequence from the same
// default seed on every platform.
class RunTimeRandom {
public:
    static constexpr int kMax = 32767;
    explicit RunTimeRandom(std::uint32_t seed = 1) : m_state(seed) {}
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_state;
};

// Start offset of a trace in a period of P points for the random number r
// (0..32767): r·P/32767 formed exactly, rounded to single precision and
// truncated; the end of the period wraps to its start.
int TraceOffset(int r, int P);

class SpecAnWorker {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::int64_t()>;
    using Random = std::function<int()>;
    // Asks the user-interface thread for a refresh; called on the thread
    // that added the traces, without the lock held, never after Shutdown.
    using Refresh = std::function<void()>;

    enum class State { kNotStarted, kIdle, kRunning, kExited };

    // A run: one signal's traces and the accumulation they add to.
    struct Run {
        std::shared_ptr<const ISpecAnTraceSource> source;
        std::shared_ptr<const SpecAnTraceSum> traces;
    };
    // The run's traces as one look sees them.
    struct Traces {
        std::shared_ptr<const SpecAnTraceSum> sum; // null before the run's first trace
        int done = 0;
        int target = 0;
    };

    // Least time between two refreshes during a run.
    static constexpr std::int64_t kRefreshIntervalMs = 500;
    // The longest a recalculation waits for the lock before it says so.
    static constexpr std::chrono::milliseconds kStopTimeout{2000};

    explicit SpecAnWorker(Refresh refresh);
    // Shutdown.
    ~SpecAnWorker();
    SpecAnWorker(const SpecAnWorker&) = delete;
    SpecAnWorker& operator=(const SpecAnWorker&) = delete;

    // Replace the steady clock and the run-time generator; before Start only.
    void SetClock(Clock clock);
    void SetRandom(Random random);

    // Starts the thread (below normal priority where the system allows) when
    // it does not exist yet. The new thread waits for Resume.
    void Start();
    bool HasThread() const { return m_thread.joinable(); }

    // Asks the worker to start no further trace and returns at once, without
    // waiting for a trace that runs. False when even the lock was not had
    // within the time-out (it is only ever held for moments); the worker is
    // then asked all the same.
    bool Stop(std::chrono::milliseconds timeout = kStopTimeout);
    // Lets the worker run from the run it finds.
    void Resume();
    // Ends the thread without waiting for it: it ends after its current
    // trace, adds nothing and calls nothing of the owner's any more. Nothing
    // when no thread exists.
    void Shutdown();

    // Adds the run's missing traces on the calling thread, in buffers of its
    // own, as the thread does (its refresh included); true when the target
    // is reached or the run has no source to trace, false when a trace was
    // refused first. Needs no thread.
    bool TraceHere();

    // The run, each call holding the lock for a moment. SetRun replaces the
    // run and its traces (a trace of the one replaced is dropped) and drops
    // a job not yet taken up; the target stands until SetTarget changes it.
    void SetRun(Run run);
    void SetTarget(int target);
    Traces GetTraces() const;
    int TracesDone() const { return GetTraces().done; }
    int TraceTarget() const { return GetTraces().target; }
    // True while traces are missing and the run has a source that has not
    // refused one.
    bool RunPending() const;

    // Work for the worker's next run, before its traces (the analyser's
    // signal built there): work runs on the worker thread without the lock
    // and touches only what it owns; the run it answers becomes the worker's
    // unless a later job or run came first. done then runs there (to post
    // the news), unless the worker was shut down. A later job replaces one
    // not yet taken up.
    void SetPendingJob(std::function<Run()> work, std::function<void()> done);
    void DropPendingJob();
    bool JobPending() const;

    State GetState() const;
    // Runs of traces ended since the thread started (a run that found the
    // target reached counts too); waits at most the time-out for n of them.
    int CompletedRuns() const;
    bool WaitForRuns(int n, std::chrono::milliseconds timeout) const;

private:
    // Everything the thread touches, owned with it, so that the thread may
    // outlive the worker's owner.
    struct Shared;
    // One run of traces, on the thread (honouring stops) or on a caller.
    static bool RunTraces(Shared& s, SpecAnTraceScratch& scratch, bool onThread);
    static void RunJob(Shared& s);
    static void Loop(const std::shared_ptr<Shared>& s);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
